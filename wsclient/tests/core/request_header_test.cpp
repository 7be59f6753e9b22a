#include "request_header.h"

#include <gtest/gtest.h>

#include <vector>

namespace gondalet {
namespace {

const std::function<void(const std::string &)> kQuiet = [](const std::string &) {};

TEST(ExtractCookie, MatchesWholeCookieNamesOnly) {
    const std::string header =
        "HTTP/1.1 200 OK\r\nSet-Cookie: XKORVANPROXYSESSIONID=9; path=/\r\n"
        "Set-Cookie: KORVANPROXYSESSIONID=3; path=/\r\nSet-Cookie: WMONID=a=b; path=/\r\n";
    EXPECT_EQ(ExtractCookie(header, "KORVANPROXYSESSIONID"), "KORVANPROXYSESSIONID=3");
    EXPECT_EQ(ExtractCookie(header, "WMONID"), "WMONID=a=b");
    EXPECT_EQ(ExtractCookie(header, "PROXYSESSIONID"), "");
    EXPECT_EQ(ExtractCookie(header, "KORVANCRITICAL_COUNT"), "");
}

TEST(ExtractCookie, NeedsATerminatorOnTheCookiesOwnLine) {
    EXPECT_EQ(ExtractCookie("Set-Cookie: WMONID=abc\r\nSet-Cookie: X=1; path=/\r\n", "WMONID"), "");
    EXPECT_EQ(ExtractCookie("Set-Cookie: WMONID=abc", "WMONID"), "");
    EXPECT_EQ(ExtractCookie("Cookie: a=1;WMONID=z;", "WMONID"), "WMONID=z");
}

TEST(KeepResponseCookies, KeepsTheAgentsCookiesOnlyWhenItRunsHere) {
    const std::string header =
        "Set-Cookie: KORVANPROXYSESSIONID=4; path=/\r\nSet-Cookie: KORVANCRITICAL_COUNT=77; "
        "path=/\r\nSet-Cookie: WMONID=w1; path=/\r\n";
    KeptCookies here, remote;
    remote.session = "KORVANPROXYSESSIONID=1";
    KeepResponseCookies(header, true, here, kQuiet);
    KeepResponseCookies(header, false, remote, kQuiet);
    EXPECT_EQ(here.session, "KORVANPROXYSESSIONID=4");
    EXPECT_EQ(here.count, "KORVANCRITICAL_COUNT=77");
    EXPECT_EQ(here.server, "WMONID=w1");
    EXPECT_EQ(remote.session, "KORVANPROXYSESSIONID=1");
    EXPECT_EQ(remote.count, "");
    EXPECT_EQ(remote.server, "WMONID=w1");
    // An answer without a cookie empties the one kept.
    KeepResponseCookies("HTTP/1.1 200 OK\r\n", true, here, kQuiet);
    EXPECT_EQ(here.session, "");
    EXPECT_EQ(here.server, "");
}

TEST(BuildRequestHeader, WithoutCookiesEndsInAnEmptyLine) {
    RequestHeaderInput input;
    input.processId = 412;
    EXPECT_EQ(BuildRequestHeader(input, kQuiet), "APP_PID: 412\n\n");
    input.macAddress = "00-1A-2B-3C-4D-5E";
    EXPECT_EQ(BuildRequestHeader(input, kQuiet), "PC_MAC: 00-1A-2B-3C-4D-5E\nAPP_PID: 412\n\n");
}

TEST(BuildRequestHeader, SendsTheEncryptedCountAndTheCookiesInOrder) {
    KeptCookies cookies{"KORVANPROXYSESSIONID=18396", "KORVANCRITICAL_COUNT=123456", "WMONID=w"};
    std::vector<std::string> encrypted, traced;
    RequestHeaderInput input;
    input.processId = 7;
    input.cookies = &cookies;
    input.encryptCount = [&](std::string_view count) {
        encrypted.emplace_back(count);
        return std::string("0A1B");
    };
    const std::string text = BuildRequestHeader(input, [&](const std::string &line) { traced.push_back(line); });
    EXPECT_EQ(text,
              "APP_PID: 7\nKORVANCRITICAL_ID:0A1B\n"
              "Cookie: KORVANPROXYSESSIONID=18396; KORVANCRITICAL_COUNT=123456; WMONID=w; \n");
    EXPECT_EQ(encrypted, (std::vector<std::string>{"123456"}));
    EXPECT_EQ(traced.back(), "Request Cookie=[WMONID=w]");
}

TEST(BuildRequestHeader, KeepsTheCountLineWhenEncryptionIsMissing) {
    KeptCookies cookies{"", "KORVANCRITICAL_COUNT=5", ""};
    RequestHeaderInput input;
    input.cookies = &cookies;
    input.encryptCount = [](std::string_view) { return std::string(); };
    EXPECT_EQ(BuildRequestHeader(input, kQuiet), "APP_PID: 0\nKORVANCRITICAL_ID:\nCookie: KORVANCRITICAL_COUNT=5; \n");
}

TEST(BuildRequestHeader, TheServerCookieAloneStillOpensTheCookieLine) {
    KeptCookies cookies{"", "", "WMONID=only"};
    RequestHeaderInput input;
    input.cookies = &cookies;
    EXPECT_EQ(BuildRequestHeader(input, kQuiet), "APP_PID: 0\nCookie: WMONID=only; \n");
}

}  // namespace
}  // namespace gondalet
