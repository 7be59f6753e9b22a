// The cookie store: cookies that servers set with the SECURE attribute on answers
// to secure requests, kept by the agent for the client and added to its later
// secure requests. A cookie without an expiry belongs to the secure slot that
// received it. 1024 entries; a full table gives up the cookie stored longest ago.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct StoredCookie {
    std::string value;  // name=value as the server sent it
    std::string name;
    std::string domain;    // lower case, without a leading dot
    bool hostOnly = true;  // sent only to the host that set it
    std::string path = "/";
    std::optional<int64_t> expiresAt;  // seconds since 1970 UTC; none: a session cookie
    bool free = true;
    int64_t storedTime = 0;
    int32_t slotIndex = -1;
};

// The seconds since 1970 UTC that an "Expires=..." attribute names; nullopt when
// the date cannot be read.
std::optional<int64_t> ParseCookieExpiry(std::string_view attribute);

// The cookie that a Set-Cookie value (tokens[0] name=value, then its attributes)
// sets for a request to host. Its expiry lies before now when it deletes the
// stored cookie instead (past date, unreadable date, Max-Age of 0 or less).
std::optional<StoredCookie> ParseSetCookie(std::span<const std::string_view> tokens, std::string_view host,
                                           int64_t now);

// Domain and path rules of a stored cookie against a request.
bool CookieDomainMatches(const StoredCookie &cookie, std::string_view host);
bool CookiePathMatches(const StoredCookie &cookie, std::string_view path);

class CookieStore {
public:
    static constexpr std::size_t kSize = 1024;
    using Clock = int64_t (*)();

    explicit CookieStore(Clock clock = nullptr);

    // Stores (or replaces, or deletes) the cookie of one Set-Cookie value. 0.
    int Insert(std::span<const std::string_view> tokens, std::string_view host, int32_t slotIndex);
    // The values of the cookies for a request, "; " between them, in table order:
    // 0 with the text, -1 when none matches. Drops expired cookies on the way.
    int Get(int32_t slotIndex, std::string_view host, std::string_view path, std::string *out);
    // Empties every entry.
    void Clear();
    StoredCookie Entry(std::size_t index) const;

private:
    Clock clock_;
    mutable std::mutex lock_;
    std::array<StoredCookie, kSize> slots_;
};

// The process-wide store of the request conversion and the answer relay.
CookieStore &CookieSlots();
int initSlots();
int cookie_insert(std::span<const std::string_view> tokens, std::string_view host, int32_t slotIndex);
int cookie_get(int32_t slotIndex, std::string_view host, std::string_view path, std::string *out);
void ReleaseCookieValues();
