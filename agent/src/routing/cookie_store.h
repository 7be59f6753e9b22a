// The cookie store: cookies that servers set with the SECURE attribute on answers
// to secure requests, kept by the agent for the client and added to its later
// secure requests. A cookie without an expiry belongs to the secure slot that
// received it. 1024 entries. A cookie set again under its name, domain and path takes
// the old one's entry, and one set again with an expiry already past goes. A full table
// first reuses a dead entry (an expired cookie, then a session cookie whose slot has
// since been freed or taken by another client), then gives up the cookie stored longest
// ago; a site at its share of the table gives up its own cookies the same way, never
// another site's.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct StoredCookie {
    std::string value;    // name=value as the server sent it
    std::string expires;  // the expiry attribute as sent, or "CURRENT-SESSION"
    std::string domain;   // the domain attribute's value, or the setting host
    std::string path;     // the path attribute as sent, or "PATH=/"
    bool free = true;
    int64_t storedTime = 0;  // seconds since 1970 UTC
    int32_t slotIndex = -1;
    uint64_t session = 0;  // the slot's session mark when the cookie was stored
};

inline constexpr std::string_view kSessionExpiry = "CURRENT-SESSION";
// Attribute texts are cut to these lengths.
inline constexpr std::size_t kExpiresLimit = 63, kDomainLimit = 127, kPathLimit = 127;

// A calendar date and time as its fields, compared field by field.
struct CookieDate {
    int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    auto operator<=>(const CookieDate &) const = default;
};

// The date of an expiry attribute ("expires=Wed, 09-Jun-2021 10:18:14 GMT"): the
// attribute name and weekday, then day, month, year, hour, minute and second. nullopt
// when fewer than six pieces follow the weekday. Numbers read as written (a piece that
// is no number reads as 0), an unknown month as January; a year written with one or two
// digits is 1970 to 2069.
std::optional<CookieDate> ParseCookieExpiry(std::string_view expires);
// The UTC date of a count of seconds since 1970.
CookieDate UtcDate(int64_t seconds);

// Fills entry from a Set-Cookie value's tokens (name=value, then the attributes) as the
// answer of host on slotIndex sets it. A domain attribute that host does not belong to,
// a public suffix ("com", "co.kr"), or any domain set by a host that is an address counts
// as missing.
int cookie_fill(std::span<const std::string_view> tokens, StoredCookie *entry, std::string_view host, int32_t slotIndex,
                int64_t now);
// -1 when the entry's expiry lies before now or cannot be read, else 0.
int cookie_expired(const StoredCookie &entry, int64_t now);
// The host is the domain or lies under it ("a.bank.com" under "bank.com"); a domain
// written with a leading dot does not take the host without it. An address matches only
// itself.
bool CookieDomainMatches(const StoredCookie &entry, std::string_view host);
// The path begins with the path attribute's value, ignoring case.
bool CookiePathMatches(const StoredCookie &entry, std::string_view path);
// The site whose share of the table the entry counts against: its domain, lower case,
// without a leading dot.
std::string CookieSite(const StoredCookie &entry);
// The same cookie, which a new Set-Cookie replaces: the same name (blanks around it left
// out; none without an "="), the same site, and the same path value ignoring case, as paths
// are matched.
bool SameCookie(const StoredCookie &a, const StoredCookie &b);

// Names the client session that a secure slot holds now (0 when none): a value that
// changes whenever the slot is freed or taken by another client. A session cookie whose
// slot no longer gives the mark it gave when the cookie was stored has lost its session.
using SlotSessionMark = uint64_t (*)(int32_t slotIndex);

class CookieStore {
public:
    static constexpr std::size_t kSize = 1024;
    // One site's share of the table, and the longest name=value kept, as browsers do.
    static constexpr std::size_t kPerSite = 50;
    static constexpr std::size_t kLongestCookie = 4096;
    using Clock = int64_t (*)();

    explicit CookieStore(Clock clock = nullptr, SlotSessionMark sessionMark = nullptr);
    // How the store learns which session a slot holds; unset, no session cookie loses its
    // session. It is asked under the store's lock, so it never calls the store.
    void UseSessionMarks(SlotSessionMark sessionMark);

    // Stores the cookie of one Set-Cookie value. It takes the place of the same cookie that
    // requests of slotIndex carry (a persistent one, or the slot's own session cookie); an
    // expiry already past removes that cookie and stores nothing.
    void Insert(std::span<const std::string_view> tokens, std::string_view host, int32_t slotIndex);
    // The values of the cookies for a request, "; " between them, in table order:
    // true with the text, false when none matches. Frees on the way the expired cookies and
    // the session cookies whose client has left its slot.
    bool Get(int32_t slotIndex, std::string_view host, std::string_view path, std::string *out);
    // Empties every entry.
    void Clear();
    StoredCookie Entry(std::size_t index) const;
    Clock clock() const { return clock_; }

private:
    std::size_t EntryFor(std::string_view site, int64_t now) const;
    bool SessionGone(const StoredCookie &entry) const;

    Clock clock_;
    SlotSessionMark sessionMark_;
    mutable std::mutex lock_;
    std::array<StoredCookie, kSize> slots_;
};

// 0 when the entry goes with a request of slotIndex to host and path, else -1; an
// expired entry is freed.
int cookie_match(StoredCookie *entry, int32_t slotIndex, std::string_view host, std::string_view path, int64_t now);

// The process-wide store of the request conversion and the answer relay.
CookieStore &CookieSlots();
int initSlots();
int cookie_insert(std::span<const std::string_view> tokens, std::string_view host, int32_t slotIndex);
int cookie_get(int32_t slotIndex, std::string_view host, std::string_view path, std::string *out);
void ReleaseCookieValues();
