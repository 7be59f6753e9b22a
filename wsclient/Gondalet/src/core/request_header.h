// The extra header lines of every request (PC_MAC, APP_PID, KORVANCRITICAL_ID and the kept
// cookies) and the cookies kept from each answer's header.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace gondalet {

inline constexpr std::string_view kSessionCookie = "KORVANPROXYSESSIONID";
inline constexpr std::string_view kCountCookie = "KORVANCRITICAL_COUNT";
inline constexpr std::string_view kServerCookie = "WMONID";

// Whole name=value texts, or empty.
struct KeptCookies {
    std::string session;
    std::string count;
    std::string server;
    void Clear() { *this = KeptCookies(); }
};

// The text from the cookie name up to (not including) the next ";" of the same header
// line; empty when the name is not there as a whole cookie name or no ";" ends it on that
// line.
std::string ExtractCookie(std::string_view header, std::string_view name, std::string_view terminator = ";");

// Updates the kept cookies from an answer header: the agent's two session cookies only when
// the agent runs on this PC, the server's cookie always. Trace lines go to trace.
void KeepResponseCookies(std::string_view responseHeader, bool agentOnThisPc, KeptCookies &cookies,
                         const std::function<void(const std::string &)> &trace);

struct RequestHeaderInput {
    std::string macAddress;  // empty: no PC_MAC line
    unsigned long processId = 0;
    const KeptCookies *cookies = nullptr;
    // The count's encrypted hexadecimal form (empty when the encryption is not available).
    std::function<std::string(std::string_view count)> encryptCount;
};

// The request header text; trace lines go to trace.
std::string BuildRequestHeader(const RequestHeaderInput &input, const std::function<void(const std::string &)> &trace);

}  // namespace gondalet
