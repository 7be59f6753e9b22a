#include "cookie_store.h"

#include <algorithm>
#include <ctime>
#include <limits>
#include <vector>

#include "routing_text.h"
#include "slot_replacement.h"

namespace {

constexpr int64_t kLongAgo = std::numeric_limits<int64_t>::min();

int64_t SystemNow() {
    return static_cast<int64_t>(std::time(nullptr));
}

// Days from 1 January 1970 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

int MonthNumber(std::string_view piece) {
    static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (StartsWithNoCase(piece, kMonths[i])) return i + 1;
    return 1;  // an unknown month reads as January
}

std::string_view AttributeValue(std::string_view attribute) {
    std::size_t equals = attribute.find('=');
    return equals == attribute.npos ? std::string_view{} : TrimBlanks(attribute.substr(equals + 1));
}

// Max-Age: an optional "-" and digits; nullopt for anything else (then ignored).
std::optional<int64_t> MaxAgeSeconds(std::string_view value) {
    std::string_view digits = value.starts_with('-') ? value.substr(1) : value;
    if (digits.empty() || Is_Number(digits) != 1) return std::nullopt;
    return ReadDecimal(value);
}

bool IsAddressLiteral(std::string_view host) {
    return !host.empty() && host.find_first_not_of("0123456789.") == host.npos;
}

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// host equals domain, or ends with "." and domain (never for an address).
bool DomainMatch(std::string_view host, std::string_view domain) {
    if (EqualNoCase(host, domain)) return true;
    if (IsAddressLiteral(host) || host.size() <= domain.size() + 1) return false;
    std::string_view tail = host.substr(host.size() - domain.size() - 1);
    return tail.front() == '.' && EqualNoCase(tail.substr(1), domain);
}

bool SameCookie(const StoredCookie &a, const StoredCookie &b) {
    return a.name == b.name && a.hostOnly == b.hostOnly && EqualNoCase(a.domain, b.domain) && a.path == b.path;
}

bool Expired(const StoredCookie &cookie, int64_t now) {
    return cookie.expiresAt && now > *cookie.expiresAt;
}

}  // namespace

std::optional<int64_t> ParseCookieExpiry(std::string_view attribute) {
    std::vector<std::string_view> pieces = SplitPieces(attribute, " ,=-:\r\n");
    // The attribute name and the weekday come first.
    if (pieces.size() < 8) return std::nullopt;
    int64_t day = ReadDecimal(pieces[2]);
    int64_t month = MonthNumber(pieces[3]);
    int64_t year = ReadDecimal(pieces[4]);
    int64_t hour = ReadDecimal(pieces[5]);
    int64_t minute = ReadDecimal(pieces[6]);
    int64_t second = ReadDecimal(pieces[7]);
    // Two-digit years: 70 to 99 are 1970 to 1999, 0 to 69 are 2000 to 2069.
    if (year >= 70 && year <= 99)
        year += 1900;
    else if (year >= 0 && year <= 69)
        year += 2000;
    // Fields far out of range cannot be a date; they would only overflow below.
    constexpr int64_t kFieldLimit = 1'000'000;
    for (int64_t field : {day, year, hour, minute, second})
        if (field < -kFieldLimit || field > kFieldLimit) return std::nullopt;
    return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

std::optional<StoredCookie> ParseSetCookie(std::span<const std::string_view> tokens, std::string_view host,
                                           int64_t now) {
    if (tokens.empty() || tokens[0].empty()) return std::nullopt;
    StoredCookie cookie;
    cookie.value = std::string(tokens[0]);
    cookie.name = std::string(TrimBlanks(tokens[0].substr(0, tokens[0].find('='))));
    cookie.domain = LowerCase(host);
    std::optional<int64_t> expires, maxAge;
    bool expiresSeen = false;
    for (std::string_view token : tokens.subspan(1)) {
        if (StartsWithNoCase(token, "EXPIRES")) {
            expiresSeen = true;
            expires = ParseCookieExpiry(token);
        } else if (StartsWithNoCase(token, "MAX-AGE")) {
            if (auto seconds = MaxAgeSeconds(AttributeValue(token))) maxAge = seconds;
        } else if (StartsWithNoCase(token, "DOMAIN")) {
            std::string_view domain = AttributeValue(token);
            if (domain.starts_with('.')) domain.remove_prefix(1);
            // A domain the setting host does not belong to leaves the cookie host-only.
            if (!domain.empty() && DomainMatch(host, domain)) {
                cookie.domain = LowerCase(domain);
                cookie.hostOnly = false;
            } else {
                cookie.domain = LowerCase(host);
                cookie.hostOnly = true;
            }
        } else if (StartsWithNoCase(token, "PATH")) {
            std::string_view path = AttributeValue(token);
            cookie.path = path.empty() ? "/" : std::string(path);
        }
    }
    if (maxAge) {
        cookie.expiresAt =
            *maxAge <= 0 ? kLongAgo
                         : (*maxAge > std::numeric_limits<int64_t>::max() - now ? std::numeric_limits<int64_t>::max()
                                                                                : now + *maxAge);
    } else if (expiresSeen) {
        // An unreadable date counts as expired.
        cookie.expiresAt = expires ? *expires : kLongAgo;
    }
    return cookie;
}

bool CookieDomainMatches(const StoredCookie &cookie, std::string_view host) {
    return cookie.hostOnly ? EqualNoCase(host, cookie.domain) : DomainMatch(host, cookie.domain);
}

bool CookiePathMatches(const StoredCookie &cookie, std::string_view path) {
    return StartsWithNoCase(path, cookie.path);
}

CookieStore::CookieStore(Clock clock) : clock_(clock ? clock : SystemNow) {}

int CookieStore::Insert(std::span<const std::string_view> tokens, std::string_view host, int32_t slotIndex) {
    std::lock_guard guard(lock_);
    const int64_t now = clock_();
    std::optional<StoredCookie> cookie = ParseSetCookie(tokens, host, now);
    if (!cookie) return 0;
    cookie->free = false;
    cookie->storedTime = now;
    cookie->slotIndex = slotIndex;
    auto same = std::find_if(slots_.begin(), slots_.end(),
                             [&](const StoredCookie &stored) { return !stored.free && SameCookie(stored, *cookie); });
    if (Expired(*cookie, now)) {
        if (same != slots_.end()) *same = StoredCookie{};
        return 0;
    }
    std::size_t index = same != slots_.end() ? static_cast<std::size_t>(same - slots_.begin())
                                             : SlotToReplace(
                                                   slots_, now, [](const StoredCookie &c) { return c.free; },
                                                   [](const StoredCookie &c) { return c.storedTime; });
    slots_[index] = std::move(*cookie);
    return 0;
}

int CookieStore::Get(int32_t slotIndex, std::string_view host, std::string_view path, std::string *out) {
    std::lock_guard guard(lock_);
    const int64_t now = clock_();
    std::string joined;
    bool any = false;
    for (StoredCookie &cookie : slots_) {
        if (cookie.free) continue;
        if (!cookie.expiresAt && cookie.slotIndex != slotIndex) continue;
        if (Expired(cookie, now)) {
            cookie = StoredCookie{};
            continue;
        }
        if (!CookieDomainMatches(cookie, host) || !CookiePathMatches(cookie, path)) continue;
        if (any) joined.append("; ");
        joined.append(cookie.value);
        any = true;
    }
    if (!any) return -1;
    *out = std::move(joined);
    return 0;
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
    return CookieSlots().Insert(tokens, host, slotIndex);
}

int cookie_get(int32_t slotIndex, std::string_view host, std::string_view path, std::string *out) {
    return CookieSlots().Get(slotIndex, host, path, out);
}

void ReleaseCookieValues() {
    CookieSlots().Clear();
}
