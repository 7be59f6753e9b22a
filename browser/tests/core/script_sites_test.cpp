/*
 * Checks host extraction from tricky addresses, and matching against a list with a plain entry, a
 * wildcard entry, blanks and a trailing ';'.
 */
#include "script_sites.h"

#include <gtest/gtest.h>

namespace browser {
namespace {

TEST(UrlHost, TakesTheHostOfWebAddresses) {
    const struct {
        const char *url, *host;
    } cases[] = {
        {"http://www.bank.example/login.html", "www.bank.example"},
        {"HTTPS://WWW.Bank.Example:8443/a?b", "www.bank.example"},
        {"http://user:pw@bank.example/", "bank.example"},
        {"http://evil.example\\@bank.example/", "evil.example"},
        {"http://bank.example?x=http://other/", "bank.example"},
        {"file:///C:/page.html", ""},
        {"javascript:alert(1)", ""},
        {"http://[::1]/", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(UrlHost(c.url), c.host) << c.url;
}

TEST(IsAllowedSite, OnlyListedHostsMayScript) {
    // The blanks around the wildcard and the empty entry after the last ';' must be ignored.
    const char *sites = "www.bank.example; *.claims.example ;";
    EXPECT_TRUE(IsAllowedSite("https://www.bank.example/page", sites));
    EXPECT_TRUE(IsAllowedSite("http://a.claims.example/", sites));
    EXPECT_TRUE(IsAllowedSite("http://b.a.claims.example/", sites));
    EXPECT_FALSE(IsAllowedSite("http://claims.example/", sites));
    EXPECT_FALSE(IsAllowedSite("http://bank.example/", sites));
    // A listed host as the prefix of a longer name does not match, because the whole host is
    // compared.
    EXPECT_FALSE(IsAllowedSite("http://www.bank.example.evil.example/", sites));
    EXPECT_FALSE(IsAllowedSite("http://evilclaims.example/", sites));
    EXPECT_FALSE(IsAllowedSite("file:///C:/www.bank.example", sites));
    EXPECT_FALSE(IsAllowedSite("https://www.bank.example/", ""));
}

}  // namespace
}  // namespace browser
