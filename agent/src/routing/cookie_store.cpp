#include "cookie_store.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "public_suffix.h"
#include "routing_text.h"
#include "slot_replacement.h"
#include "system.h"

namespace {

int64_t SystemNow() {
    return static_cast<int64_t>(SystemUnixTime());
}

int64_t MonthNumber(std::string_view piece) {
    static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (StartsWithNoCase(piece, kMonths[i])) return i + 1;
    return 1;  // an unknown month reads as January
}

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// A host written as an IPv4 address: digits and dots only.
bool IsAddress(std::string_view host) {
    return !host.empty() && host.find_first_not_of("0123456789.") == host.npos;
}

// host ends with domain, ignoring case, at a label boundary: the two are equal, the
// domain begins with a dot, or the host has a dot just before the domain's text. An
// address is one machine, not a domain of names: it matches only itself ("127.0.1.1"
// does not lie under "1").
bool EndsWithDomain(std::string_view host, std::string_view domain) {
    if (domain.empty() || host.size() < domain.size()) return false;
    if (IsAddress(host) || IsAddress(domain)) return EqualNoCase(host, domain);
    const std::size_t start = host.size() - domain.size();
    if (!EqualNoCase(host.substr(start), domain)) return false;
    return start == 0 || domain.front() == '.' || host[start - 1] == '.';
}

// Whether the answer of host may set a cookie for domain: host is a name (an address
// keeps its cookies to itself), the domain is no public suffix ("com", "co.kr"), and host
// is the domain, with or without its leading dot, or lies under it.
bool HostBelongsTo(std::string_view host, std::string_view domain) {
    if (IsAddress(host) || IsPublicSuffix(domain)) return false;
    if (domain.starts_with('.')) domain.remove_prefix(1);
    return !domain.empty() && EndsWithDomain(host, domain);
}

std::string Cut(std::string_view text, std::size_t limit) {
    return std::string(text.substr(0, limit));
}

std::string_view WithoutLeadingDot(std::string_view domain) {
    if (domain.starts_with('.')) domain.remove_prefix(1);
    return domain;
}

// The text before the first "=" of name=value, without the blanks around it; empty when
// there is no "=" (the whole text is the value).
std::string_view CookieName(std::string_view value) {
    const std::size_t equals = value.find('=');
    if (equals == value.npos) return {};
    std::string_view name = value.substr(0, equals);
    const std::size_t first = name.find_first_not_of(" \t");
    if (first == name.npos) return {};
    return name.substr(first, name.find_last_not_of(" \t") + 1 - first);
}

// The path attribute's value: what follows "PATH=".
std::string_view PathValue(const StoredCookie &entry) {
    constexpr std::size_t kAttributeName = 5;
    return std::string_view(entry.path).substr(std::min(entry.path.size(), kAttributeName));
}

bool IsSessionCookie(const StoredCookie &entry) {
    return entry.expires == kSessionExpiry;
}

bool HasExpired(const StoredCookie &entry, int64_t now) {
    return !IsSessionCookie(entry) && cookie_expired(entry, now) == -1;
}

// The requests of slotIndex carry the entry when it matches them: a persistent cookie,
// or a session cookie of that slot.
bool GoesWithSlot(const StoredCookie &entry, int32_t slotIndex) {
    return !IsSessionCookie(entry) || entry.slotIndex == slotIndex;
}

// site is lower case, without a leading dot (CookieSite).
bool OfSite(const StoredCookie &entry, std::string_view site) {
    return EqualNoCase(WithoutLeadingDot(entry.domain), site);
}

}  // namespace

std::optional<CookieDate> ParseCookieExpiry(std::string_view expires) {
    std::vector<std::string_view> pieces = SplitPieces(expires, " ,=-:\r\n");
    // The attribute name and the weekday come first.
    if (pieces.size() < 8) return std::nullopt;
    CookieDate date;
    date.day = ReadDecimal(pieces[2]);
    date.month = MonthNumber(pieces[3]);
    date.year = ReadDecimal(pieces[4]);
    date.hour = ReadDecimal(pieces[5]);
    date.minute = ReadDecimal(pieces[6]);
    date.second = ReadDecimal(pieces[7]);
    // A two-digit year is of this era, never of the first century.
    if (date.year >= 70 && date.year <= 99)
        date.year += 1900;
    else if (date.year >= 0 && date.year <= 69)
        date.year += 2000;
    return date;
}

CookieDate UtcDate(int64_t seconds) {
    int64_t days = seconds / 86400, rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    CookieDate date;
    date.day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    date.month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    date.year = yearOfEra + era * 400 + (date.month <= 2);
    date.hour = rest / 3600;
    date.minute = rest / 60 % 60;
    date.second = rest % 60;
    return date;
}

int cookie_fill(std::span<const std::string_view> tokens, StoredCookie *entry, std::string_view host, int32_t slotIndex,
                int64_t now) {
    *entry = StoredCookie{};
    entry->free = false;
    entry->value = std::string(tokens[0]);
    entry->storedTime = now;
    entry->slotIndex = slotIndex;
    for (std::string_view token : tokens.subspan(1)) {
        if (StartsWithNoCase(token, "EXPIRES")) {
            entry->expires = Cut(token, kExpiresLimit);
        } else if (StartsWithNoCase(token, "DOMAIN")) {
            std::size_t equals = token.find('=');
            std::string_view domain = equals == token.npos ? std::string_view{} : token.substr(equals + 1);
            // Empty, a domain the setting host does not belong to, or one every site lies
            // under: as if missing, so one server never sets cookies that another receives.
            entry->domain = domain.empty() || !HostBelongsTo(host, domain) ? std::string() : Cut(domain, kDomainLimit);
        } else if (StartsWithNoCase(token, "PATH")) {
            entry->path = Cut(token, kPathLimit);
        }
    }
    if (entry->expires.empty()) entry->expires = std::string(kSessionExpiry);
    if (entry->path.empty()) entry->path = "PATH=/";
    if (entry->domain.empty()) entry->domain = Cut(host, kDomainLimit);
    return 0;
}

int cookie_expired(const StoredCookie &entry, int64_t now) {
    std::optional<CookieDate> date = ParseCookieExpiry(entry.expires);
    if (!date) return -1;
    return UtcDate(now) > *date ? -1 : 0;
}

bool CookieDomainMatches(const StoredCookie &entry, std::string_view host) {
    return EndsWithDomain(host, entry.domain);
}

bool CookiePathMatches(const StoredCookie &entry, std::string_view path) {
    return StartsWithNoCase(path, PathValue(entry));
}

std::string CookieSite(const StoredCookie &entry) {
    return LowerCase(WithoutLeadingDot(entry.domain));
}

bool SameCookie(const StoredCookie &a, const StoredCookie &b) {
    return CookieName(a.value) == CookieName(b.value) &&
           EqualNoCase(WithoutLeadingDot(a.domain), WithoutLeadingDot(b.domain)) &&
           EqualNoCase(PathValue(a), PathValue(b));
}

int cookie_match(StoredCookie *entry, int32_t slotIndex, std::string_view host, std::string_view path, int64_t now) {
    if (IsSessionCookie(*entry)) {
        if (entry->slotIndex != slotIndex) return -1;
    } else if (cookie_expired(*entry, now) == -1) {
        *entry = StoredCookie{};
        return -1;
    }
    if (!CookieDomainMatches(*entry, host) || !CookiePathMatches(*entry, path)) return -1;
    return 0;
}

CookieStore::CookieStore(Clock clock, SlotSessionMark sessionMark)
    : clock_(clock ? clock : SystemNow), sessionMark_(sessionMark) {}

void CookieStore::UseSessionMarks(SlotSessionMark sessionMark) {
    std::lock_guard guard(lock_);
    sessionMark_ = sessionMark;
}

bool CookieStore::SessionGone(const StoredCookie &entry) const {
    return IsSessionCookie(entry) && sessionMark_ && sessionMark_(entry.slotIndex) != entry.session;
}

std::size_t CookieStore::EntryFor(std::string_view site, int64_t now) const {
    std::size_t count = 0, oldest = 0;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const StoredCookie &entry = slots_[i];
        if (entry.free || !OfSite(entry, site)) continue;
        if (count == 0 || entry.storedTime < slots_[oldest].storedTime) oldest = i;
        ++count;
    }
    // A site at its share gives up one of its own entries; any other takes an empty one.
    const bool atShare = count >= kPerSite;
    if (!atShare)
        for (std::size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].free) return i;
    // Dead cookies first: an expired one, then a session cookie whose slot has since been
    // freed or taken by another client (the session that set it is gone).
    std::optional<std::size_t> sessionGone;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const StoredCookie &entry = slots_[i];
        if (atShare && !OfSite(entry, site)) continue;
        if (HasExpired(entry, now)) return i;
        if (!sessionGone && SessionGone(entry)) sessionGone = i;
    }
    if (sessionGone) return *sessionGone;
    // Then the live cookie stored longest ago.
    if (atShare) return oldest;
    return SlotToReplace(
        slots_, now, [](const StoredCookie &c) { return c.free; }, [](const StoredCookie &c) { return c.storedTime; });
}

void CookieStore::Insert(std::span<const std::string_view> tokens, std::string_view host, int32_t slotIndex) {
    if (tokens.empty() || tokens[0].empty()) return;
    // Larger than a browser keeps: every later request of the site would carry it.
    if (tokens[0].size() > kLongestCookie) return;
    std::lock_guard guard(lock_);
    const int64_t now = clock_();
    StoredCookie cookie;
    cookie_fill(tokens, &cookie, host, slotIndex, now);
    // An expiry already past (or unreadable, which counts as past) deletes the cookie.
    const bool deletes = HasExpired(cookie, now);
    // The cookie that the slot's requests carry under this name, domain and path: the new
    // value takes its entry, so its place in the header; any second one goes.
    std::optional<std::size_t> renewed;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        StoredCookie &entry = slots_[i];
        if (entry.free || !GoesWithSlot(entry, slotIndex) || !SameCookie(entry, cookie)) continue;
        if (!deletes && !renewed)
            renewed = i;
        else
            entry = StoredCookie{};
    }
    if (deletes) return;
    if (sessionMark_) cookie.session = sessionMark_(slotIndex);
    slots_[renewed ? *renewed : EntryFor(CookieSite(cookie), now)] = std::move(cookie);
}

bool CookieStore::Get(int32_t slotIndex, std::string_view host, std::string_view path, std::string *out) {
    std::lock_guard guard(lock_);
    const int64_t now = clock_();
    std::string joined;
    bool any = false;
    for (StoredCookie &entry : slots_) {
        if (entry.free) continue;
        // The client that got it is gone: the slot's new client must not carry its session.
        if (SessionGone(entry)) {
            entry = StoredCookie{};
            continue;
        }
        if (cookie_match(&entry, slotIndex, host, path, now) != 0) continue;
        if (any) joined.append("; ");
        joined.append(entry.value);
        any = true;
    }
    if (!any) return false;
    *out = std::move(joined);
    return true;
}

void CookieStore::Clear() {
    std::lock_guard guard(lock_);
    slots_.fill(StoredCookie{});
}

StoredCookie CookieStore::Entry(std::size_t index) const {
    std::lock_guard guard(lock_);
    return slots_.at(index);
}

CookieStore &CookieSlots() {
    static CookieStore store;
    return store;
}

int initSlots() {
    CookieSlots().Clear();
    return 0;
}

int cookie_insert(std::span<const std::string_view> tokens, std::string_view host, int32_t slotIndex) {
    CookieSlots().Insert(tokens, host, slotIndex);
    return 0;
}

int cookie_get(int32_t slotIndex, std::string_view host, std::string_view path, std::string *out) {
    return CookieSlots().Get(slotIndex, host, path, out) ? 0 : -1;
}

void ReleaseCookieValues() {
    CookieSlots().Clear();
}
