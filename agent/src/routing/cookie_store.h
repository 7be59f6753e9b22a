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

#include "cookie_date.h"

struct StoredCookie {
    std::string value;    // name=value as the server sent it
    std::string expires;  // the expiry attribute as sent, or "CURRENT-SESSION"
    std::string domain;   // the domain attribute's value, or the setting host
    std::string path;     // the path attribute as sent, or "PATH=/"
    bool free = true;
    int64_t storedTime = 0;  // seconds since 1970 UTC
    int32_t slotIndex = -1;
    uint64_t session = 0;  // the slot's session mark when the request that got the cookie went out
};

inline constexpr std::string_view kSessionExpiry = "CURRENT-SESSION";
// Expiry and path texts are cut to these lengths; a domain longer than its field refuses
// its cookie.
inline constexpr std::size_t kExpiresLimit = 63, kDomainLimit = 127, kPathLimit = 127;

// Fills entry from a Set-Cookie value's tokens (name=value, then the attributes) as the
// answer of host on slotIndex sets it: 0, or -1 with entry left empty when the domain it
// would keep does not fit its field (cut at its end, it would name another site). A domain
// attribute is kept only when it is host or a parent of host no shorter than the host's
// registrable domain ("bank.co.uk" of "www.bank.co.uk", never "co.uk" nor "s3.amazonaws.com"
// nor "amazonaws.com" for "site.s3.amazonaws.com"); otherwise, and whenever host is an
// address, host or the domain has bytes beyond ASCII, or host is itself a public suffix, it
// counts as missing. An expiry whose date cannot be read is ignored: the cookie is a session
// cookie.
int cookie_fill(std::span<const std::string_view> tokens, StoredCookie *entry, std::string_view host, int32_t slotIndex,
                int64_t now);
// -1 when the entry's expiry lies before now or cannot be read, else 0.
int cookie_expired(const StoredCookie &entry, int64_t now);
// The host is the domain or lies under it ("a.bank.com" under "bank.com"); a domain
// written with a leading dot does not take the host without it. An address matches only
// itself, and so does a public suffix ("github.io", kept for the host of that name).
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
// changes whenever the slot is freed or taken by another client. A request takes its slot's
// mark as it goes out, and its answer's cookies carry it: a session cookie whose slot no
// longer gives that mark has lost its session.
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

    // Stores the cookie of one Set-Cookie value, from the answer to a request of slotIndex
    // that went out with the slot's session mark session. It takes the place of the same
    // cookie that the requests of that client carry (a persistent one, or the client's own
    // session cookie, or a dead session cookie of the slot); an expiry already past removes
    // that cookie and stores nothing. A session cookie whose client has left the slot since
    // the request went out is not stored.
    void Insert(std::span<const std::string_view> tokens, std::string_view host, int32_t slotIndex, uint64_t session);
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
    bool CarriedBy(const StoredCookie &entry, int32_t slotIndex, uint64_t session) const;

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
int cookie_insert(std::span<const std::string_view> tokens, std::string_view host, int32_t slotIndex,
                  uint64_t sessionMark);
int cookie_get(int32_t slotIndex, std::string_view host, std::string_view path, std::string *out);
void ReleaseCookieValues();
