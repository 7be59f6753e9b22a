// The agent's own answers when a request cannot reach its server: an HTML page for
// browsers, a SOAP 1.1 fault for the web-service client. Both are complete HTTP
// answers with status 200 that close the connection; the fault code is an interface
// the web-service client maps to its own errors.
#pragma once

#include <string>
#include <string_view>

#include "server_link.h"

enum AgentErrorCode : int {
    kErrorConnectFailed = 40001,
    kErrorHostNotFound = 40002,
    kErrorCriticalCountMismatch = 40003,
    kErrorUserCancel = 39141,
};

// Texts the callers pass with each code.
inline constexpr char kDisconnectHostFormat[] = " Disconnect Host :%s";
inline constexpr char kHostNotFoundFormat[] = "Host not found -> %s";
// A request whose body has no one end (Content-Length with Transfer-Encoding, or
// lengths that differ) goes nowhere.
inline constexpr char kRefusedFramingText[] = "Bad request: the body length is not clear";
// A request header whose lines a server could read otherwise than the agent (a bare
// line end, a blank before a field's colon) goes nowhere either.
inline constexpr char kRefusedHeaderText[] = "Bad request: a header line is malformed";
// An answer whose body has no one end is not relayed.
inline constexpr char kRefusedAnswerText[] = "Bad answer: the body length is not clear";

// Requests the agent turns down before any answer reached the browser; each is answered
// with kErrorConnectFailed and its own text.
enum class Refusal {
    OtherScheme,          // a target with a scheme other than http://
    UnusablePort,         // a port that is no number from 1 to 65535
    HeaderTooLong,        // the browser's header grew past the header limit
    BodyChunksBroken,     // the browser's chunked body broke its framing (a size line too long...)
    AnswerHeaderTooLong,  // the server's answer header grew past the header limit
    EndlessInterim,       // the server sent interim answers past the limit, and no final one
};
// The text of a refusal; a port refusal names the host and port it was given.
std::string RefusalText(Refusal reason, std::string_view detail = {});
// Sends the refusal's error answer: true when it went out whole.
bool SendRefusal(ServerLink &browser, bool soap, Refusal reason, std::string_view detail = {});

// Longest "host not found" text; the host name it carries is cut to fit. Every other
// text goes out whole (within the body's limit).
constexpr std::size_t kHostNotFoundTextLimit = 99;
// The body fits a 4,096-byte area with its terminating zero.
constexpr std::size_t kErrorBodyLimit = 4095;

// Fills a caller's format that has one %s with text.
std::string FormatErrorText(const char *format, std::string_view text);
// kHostNotFoundFormat filled with host, cut to kHostNotFoundTextLimit bytes.
std::string HostNotFoundText(std::string_view host);

// Whole answers, head and body, ready to send. The text is escaped (&, <, >).
std::string BuildErrorPageAnswer(int code, std::string_view text);
std::string BuildSoapFaultAnswer(int code, std::string_view text);
// The SOAP form when soap is set, else the HTML form.
std::string BuildErrorAnswer(bool soap, int code, std::string_view text);

// Sends the error answer to the browser, in the SOAP form when soap is set: true when
// it went out whole.
bool SendErrorAnswer(ServerLink &browser, bool soap, int code, std::string_view text);
