#include "request_target.h"

#include <gtest/gtest.h>

namespace {

TEST(AuthorityEnd, StopsAtSlashQueryFragmentOrBackslash) {
    const struct {
        const char *url;
        std::size_t end;
    } cases[] = {
        {"host/x", 4},       {"host?@evil/", 4}, {"host#@evil/", 4},
        {"host\\@evil/", 4}, {"u:p@host/x", 8},  {"host:81", std::string_view::npos},
        {"/origin", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(AuthorityEnd(c.url), c.end) << c.url;
}

TEST(OriginFormTarget, HasNoFragmentAndBeginsWithASlash) {
    const struct {
        const char *rest;
        const char *target;
    } cases[] = {
        {"", "/"},        {"/a/b?c=d", "/a/b?c=d"}, {"?q=1", "/?q=1"},  {"#frag", "/"},
        {"/a#b@c", "/a"}, {"\\@evil/", "/@evil/"},  {"/a?b#c", "/a?b"},
    };
    for (const auto &c : cases) EXPECT_EQ(OriginFormTarget(c.rest), c.target) << c.rest;
}

TEST(WithoutUserInfo, KeepsWhatFollowsTheLastAt) {
    EXPECT_EQ(WithoutUserInfo("u:p@host:81"), "host:81");
    EXPECT_EQ(WithoutUserInfo("u:p@x@host"), "host");
    EXPECT_EQ(WithoutUserInfo("host"), "host");
}

TEST(IsUsablePort, TakesOnlyDecimalPortsFromOneTo65535) {
    const struct {
        const char *port;
        bool usable;
    } cases[] = {
        {"80", true},      {"1", true},     {"65535", true},   {"01443", true},   {"", false},    {"0", false},
        {"65536", false},  {"+80", false},  {"-80", false},    {"80%20x", false}, {"80 ", false}, {" 80", false},
        {"443abc", false}, {"0x50", false}, {"999999", false}, {"80\r\n", false},
    };
    for (const auto &c : cases) EXPECT_EQ(IsUsablePort(c.port), c.usable) << '"' << c.port << '"';
}

TEST(NamesOtherScheme, FindsSchemesOtherThanHttp) {
    const struct {
        const char *target;
        bool other;
    } cases[] = {
        {"https://bank.example/", true},
        {"ftp://h/", true},
        {"HTTP://h/", true},
        {"svn+ssh://h/", true},
        {"http://h/", false},
        {"/a://b", false},
        {"h:443", false},
        {"u:p@h/x", false},
        {"://h", false},
        {"1http://h", false},
        {"*", false},
    };
    for (const auto &c : cases) EXPECT_EQ(NamesOtherScheme(c.target), c.other) << c.target;
}

}  // namespace
