// libFuzzer target: the cookie store under a stream of Set-Cookie values and requests.
// Input: lines; the first byte of each picks the step (bits 0-1), the host (bits 2-5) and
// the slot (bits 6-7: -1 to 2), the rest is its text.
//   step 0: a request (slot, host, the text as its path) asks for its cookies
//   step 1, 2: a secure answer of the host sets the text as a cookie (split as the answer
//           rewriting splits it) for the slot
//   step 3: the clock moves on by the text's number of seconds
// What is checked: a request receives exactly the stored cookies that the domain, path,
// expiry and slot rules give it, and asking again gives the same; a cookie is never stored
// for a domain its host does not belong to, under the host's public suffix or above it
// (hosts under suffixes of one, two and three labels, and hosts that are suffixes), for a
// domain cut to fit, or for anything but the address that set it; no site holds more than
// its share of the table; after a cookie is set, the requests of its slot find it under its
// name, domain and path once, with its new value, or not at all when its expiry has passed;
// an expiry date read from an attribute, written again, reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cookie_store.h"
#include "http_text.h"
#include "public_suffix.h"

namespace {

int64_t g_now = 0;

int64_t Now() {
    return g_now;
}

constexpr std::string_view kHosts[16] = {
    "server", "www.bank.example", "bank.example", "Example", "192.0.2.7", "a.b.c.example", "", "SERVER",
    // under suffixes of several labels, wildcards and exceptions, and suffixes themselves
    "github.io", "site1.s3.amazonaws.com", "Evil.GitHub.io", "site2.s3.amazonaws.com", "a.b.sch.uk",
    "www.city.kawasaki.jp", "b.sch.uk", "www.bank.co.kr"};

// The Set-Cookie value as the answer rewriting hands it over.
std::vector<std::string_view> Parts(std::string_view value) {
    std::vector<std::string_view> parts = SplitPieces(value, ";\r\n");
    for (std::string_view &part : parts)
        if (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    return parts;
}

// The cookies a request may receive, straight from the entries and the rules.
std::string Expected(const CookieStore &store, int32_t slot, std::string_view host, std::string_view path) {
    std::string joined;
    for (std::size_t i = 0; i < CookieStore::kSize; ++i) {
        StoredCookie c = store.Entry(i);
        if (c.free) continue;
        if (c.expires == kSessionExpiry && c.slotIndex != slot) continue;
        if (c.expires != kSessionExpiry && cookie_expired(c, g_now) != 0) continue;
        if (!CookieDomainMatches(c, host) || !CookiePathMatches(c, path)) continue;
        if (!joined.empty()) joined.append("; ");
        joined.append(c.value);
    }
    return joined;
}

void CheckSiteShares(const CookieStore &store) {
    std::map<std::string, std::size_t> shares;
    for (std::size_t i = 0; i < CookieStore::kSize; ++i) {
        StoredCookie c = store.Entry(i);
        if (!c.free && ++shares[CookieSite(c)] > CookieStore::kPerSite) std::abort();
    }
}

// The cookie just set is the one entry of its name, domain and path that the slot's
// requests carry, or there is none when it came already expired.
void CheckSetOnce(const CookieStore &store, const StoredCookie &cookie, int32_t slot) {
    const bool expired = cookie.expires != kSessionExpiry && cookie_expired(cookie, g_now) != 0;
    std::size_t same = 0;
    for (std::size_t i = 0; i < CookieStore::kSize; ++i) {
        StoredCookie c = store.Entry(i);
        if (c.free || (c.expires == kSessionExpiry && c.slotIndex != slot) || !SameCookie(c, cookie)) continue;
        if (expired || ++same > 1 || c.value != cookie.value || c.expires != cookie.expires) std::abort();
    }
    if (!expired && same != 1) std::abort();
}

// A cookie set by host is stored for host, or for a parent of host no shorter than the
// host's registrable domain (its public suffix and one label): never under the suffix or
// above it, never for the sites under a host that is a suffix itself, and an address keeps
// its cookies to itself.
void CheckDomain(std::string_view domain, std::string_view host) {
    if (domain.size() > kDomainLimit) std::abort();
    if (domain == host) return;
    if (domain.starts_with('.')) domain.remove_prefix(1);
    const bool address = !host.empty() && host.find_first_not_of("0123456789.") == host.npos;
    const std::string_view registrable = RegistrableDomain(host);
    if (address || registrable.empty() || domain.size() < registrable.size()) std::abort();
    StoredCookie parent;
    parent.domain = std::string(domain);
    if (!CookieDomainMatches(parent, host)) std::abort();
}

// Whether a domain attribute of the cookie names a domain longer than the domain field.
bool NamesLongDomain(std::span<const std::string_view> parts) {
    for (std::string_view part : parts.subspan(1)) {
        const std::size_t equals = part.find('=');
        if (StartsWithNoCase(part, "DOMAIN") && equals != part.npos && part.size() - equals - 1 > kDomainLimit)
            return true;
    }
    return false;
}

std::string DateText(const CookieDate &d) {
    static constexpr const char *kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[96];
    std::snprintf(text, sizeof text, "expires=Sun, %02lld-%s-%04lld %02lld:%02lld:%02lld GMT",
                  static_cast<long long>(d.day), kMonths[d.month - 1], static_cast<long long>(d.year),
                  static_cast<long long>(d.hour), static_cast<long long>(d.minute), static_cast<long long>(d.second));
    return text;
}

// A date read from an attribute, written in the cookie date form, reads back the same;
// so does the calendar date of the clock.
void CheckExpiryAgrees(std::string_view attribute) {
    std::optional<CookieDate> date = ParseCookieExpiry(attribute);
    if (date && date->year >= 1000 && date->year <= 9999 && date->day >= 0 && date->day <= 99 && date->hour >= 0 &&
        date->hour <= 99 && date->minute >= 0 && date->minute <= 99 && date->second >= 0 && date->second <= 99 &&
        ParseCookieExpiry(DateText(*date)) != date)
        std::abort();
    CookieDate now = UtcDate(g_now);
    if (now.year <= 9999 && ParseCookieExpiry(DateText(now)) != now) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static CookieStore *store = new CookieStore(Now);
    store->Clear();
    g_now = 1'700'000'000;
    std::string_view input(reinterpret_cast<const char *>(data), size);
    for (std::string_view line : SplitPieces(input, "\n")) {
        const uint8_t pick = static_cast<uint8_t>(line.front());
        std::string_view text = line.substr(1);
        const int step = pick & 3;
        std::string_view host = kHosts[(pick >> 2) & 15];
        const int32_t slot = (pick >> 6) - 1;  // -1 to 2
        if (step == 0) {
            std::string out;
            const bool found = store->Get(slot, host, text, &out);
            std::string expected = Expected(*store, slot, host, text);
            if (found != !expected.empty() || (found && out != expected)) std::abort();
            std::string again;
            if (store->Get(slot, host, text, &again) != found || (found && again != out)) std::abort();
        } else if (step == 3) {
            g_now += ReadDecimal(text) % 400'000'000;
        } else {
            std::vector<std::string_view> parts = Parts(text);
            for (std::string_view part : parts)
                if (StartsWithNoCase(part, "EXPIRES")) CheckExpiryAgrees(part);
            StoredCookie cookie;
            const bool stored = !parts.empty() && !parts[0].empty() && parts[0].size() <= CookieStore::kLongestCookie;
            bool fits = true;
            if (!parts.empty() && !parts[0].empty()) {
                fits = cookie_fill(parts, &cookie, host, slot, g_now) == 0;
                if (fits) CheckDomain(cookie.domain, host);
                // Refused only for a domain longer than its field, never cut to fit.
                if (!fits && host.size() <= kDomainLimit && !NamesLongDomain(parts)) std::abort();
            }
            store->Insert(parts, host, slot, 0);
            if (stored && fits) CheckSetOnce(*store, cookie, slot);
            CheckSiteShares(*store);
        }
    }
    return 0;
}
