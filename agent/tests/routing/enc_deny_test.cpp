#include "enc_deny.h"

#include <atomic>
#include <thread>
#include <vector>

#include <ostream>

#include <gtest/gtest.h>

#include "routing_test_support.h"

namespace {

using Items = std::vector<std::string>;

struct SplitCase {
    const char *value;
    Items items;
};

std::ostream &operator<<(std::ostream &out, const SplitCase &c) {
    return out << c.value;
}

class BypassSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(BypassSplit, KeepsNonEmptyItems) {
    EncDenyEntry *entry = enc_deny_new_entry();
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(enc_deny_split(GetParam().value, entry->extensionItems), 0);
    Items items;
    for (const std::string *item : ListItems<std::string>(entry->extensionItems)) items.push_back(*item);
    EXPECT_EQ(items, GetParam().items);
    EXPECT_EQ(list_count(entry->pathItems), 0);
    EncDenyFreeEntry(entry);
}

INSTANTIATE_TEST_SUITE_P(Cases, BypassSplit,
                         testing::Values(SplitCase{"jpg;gif", {"jpg", "gif"}}, SplitCase{";jpg;", {"jpg"}},
                                         SplitCase{"a;;b", {"a", "b"}}, SplitCase{";;", {";;"}}, SplitCase{";", {";"}},
                                         SplitCase{"", {}}, SplitCase{" jpg ; gif", {" jpg ", " gif"}}));

EncDenyList SiteList() {
    return EncDenyListFrom({{"site", "plain", "8080", "jpg;gif", "/img"},
                            {"cgi.host", "", "", "", "/cgi;/cgi/"},
                            {"site", "second", "9090", "png", ""}});
}

struct MatchCase {
    const char *host;
    const char *target;
    bool matches;
};

std::ostream &operator<<(std::ostream &out, const MatchCase &c) {
    return out << c.host << " " << c.target;
}

class BypassMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(BypassMatch, SelectsBySiteThenExtensionOrPath) {
    std::string_view target = GetParam().target;
    EXPECT_EQ(EncDenyMatch(SiteList(), GetParam().host, TargetExtension(target), target), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BypassMatch,
    testing::Values(MatchCase{"site", "/a/b.GIF", true}, MatchCase{"SITE", "/a/b.jpg", true},
                    MatchCase{"site", "/img/x.html", true}, MatchCase{"site", "/a/img/x.html", false},
                    // the query is part of the extension, so it no longer equals an item
                    MatchCase{"site", "/a/b.gif?v=1", false}, MatchCase{"site", "/a/b.gif?", false},
                    // and a dot in the query never makes one
                    MatchCase{"site", "/submit.do?f=scan.jpg", false}, MatchCase{"site", "/send?f=scan.jpg", false},
                    MatchCase{"site", "/dir.jpg/page", false},
                    // a later entry of the same site is consulted as well
                    MatchCase{"site", "/a/b.png", true}, MatchCase{"other", "/a/b.jpg", false},
                    MatchCase{"other", "/img/x", false}, MatchCase{"site", "*", false},
                    MatchCase{"cgi.host", "/cgi/run.exe", true}, MatchCase{"cgi.host", "/cgi2/a.html", true},
                    MatchCase{"cgi.host", "/CGI2/a.html", false}, MatchCase{"cgi.host", "/CGI/a.html", true},
                    MatchCase{"cgi.host", "/cgi/sub/run.exe", true}, MatchCase{"cgi.host", "/c/run.exe", false}));

struct ExtensionCase {
    const char *target;
    std::optional<std::string_view> extension;
};

std::ostream &operator<<(std::ostream &out, const ExtensionCase &c) {
    return out << c.target;
}

class BypassExtension : public testing::TestWithParam<ExtensionCase> {};

TEST_P(BypassExtension, IsTheTextAfterTheLastDotWithItsQuery) {
    EXPECT_EQ(TargetExtension(GetParam().target), GetParam().extension);
}

INSTANTIATE_TEST_SUITE_P(Cases, BypassExtension,
                         testing::Values(ExtensionCase{"/a/b.GIF", "GIF"}, ExtensionCase{"/a/b.gif?v=1", "gif?v=1"},
                                         ExtensionCase{"/a/b.tar.gz?x=1.jpg", "gz?x=1.jpg"},
                                         ExtensionCase{"/submit.do?f=scan.jpg", "do?f=scan.jpg"},
                                         ExtensionCase{"/send?f=scan.jpg", std::nullopt},
                                         ExtensionCase{"/a.b/c", "b/c"}, ExtensionCase{"/a/b.", ""},
                                         ExtensionCase{"*", std::nullopt}));

class BypassFile : public testing::Test {
protected:
    void TearDown() override { enc_deny_free(); }
    ScratchInstallDir dir;
};

constexpr std::string_view kSiteFile =
    "[site]\r\nhost=plain\r\nport=8080\r\nextension=jpg;gif\r\npath=/img\r\n"
    "[bare]\r\n";

TEST_F(BypassFile, LoadsEverySectionInFileOrder) {
    dir.WriteBypassFile(kSiteFile);
    enc_deny_load(dir.Path().c_str());
    EXPECT_EQ(enc_deny_match("site", "gif", "/a/b.gif"), 0);
    EXPECT_EQ(enc_deny_match("site", std::nullopt, "/img/x"), 0);
    std::string host;
    int32_t port = -1;
    ASSERT_EQ(enc_deny_lookup("SITE", &host, &port), 0);
    EXPECT_EQ(host, "plain");
    EXPECT_EQ(port, 8080);
    // a section without keys still forms an entry
    ASSERT_EQ(enc_deny_lookup("bare", &host, &port), 0);
    EXPECT_EQ(host, "");
    EXPECT_EQ(port, 0);
    EXPECT_EQ(enc_deny_lookup("none", &host, &port), -1);
}

TEST_F(BypassFile, NothingMatchesBeforeTheFirstLoadOrAfterRelease) {
    EXPECT_EQ(enc_deny_match("site", "gif", "/a/b.gif"), -1);
    dir.WriteBypassFile(kSiteFile);
    enc_deny_load(dir.Path().c_str());
    enc_deny_free();
    std::string host;
    int32_t port;
    EXPECT_EQ(enc_deny_match("site", "gif", "/a/b.gif"), -1);
    EXPECT_EQ(enc_deny_lookup("site", &host, &port), -1);
}

TEST_F(BypassFile, EmptyFileGivesAnEmptyList) {
    dir.WriteBypassFile(kSiteFile);
    enc_deny_load(dir.Path().c_str());
    dir.WriteBypassFile("");
    enc_deny_load(dir.Path().c_str());
    EXPECT_EQ(enc_deny_match("site", "gif", "/a/b.gif"), -1);
}

TEST_F(BypassFile, ReloadReplacesTheWholeList) {
    dir.WriteBypassFile(kSiteFile);
    enc_deny_load(dir.Path().c_str());
    dir.WriteBypassFile("[other]\r\nhost=o\r\nport=81\r\nextension=png\r\n");
    enc_deny_load(dir.Path().c_str());
    EXPECT_EQ(enc_deny_match("site", "gif", "/a/b.gif"), -1);
    EXPECT_EQ(enc_deny_match("other", "png", "/a/b.png"), 0);
}

TEST_F(BypassFile, MissingFileKeepsTheListInForce) {
    dir.WriteBypassFile(kSiteFile);
    enc_deny_load(dir.Path().c_str());
    dir.RemoveBypassFile();
    enc_deny_load(dir.Path().c_str());
    EXPECT_EQ(enc_deny_match("site", "gif", "/a/b.gif"), 0);
}

TEST_F(BypassFile, LongValuesAreCutToTheReadLimits) {
    std::string longPath(9000, 'p');
    dir.WriteBypassFile("[site]\r\nhost=" + std::string(600, 'h') + "\r\nport=8080\r\npath=/" + longPath + "\r\n");
    enc_deny_load(dir.Path().c_str());
    std::string host;
    int32_t port;
    ASSERT_EQ(enc_deny_lookup("site", &host, &port), 0);
    EXPECT_EQ(host.size(), kEncDenyHostLimit);
    std::string cut = "/" + longPath.substr(0, kEncDenyPathLimit - 1);
    EXPECT_EQ(enc_deny_match("site", std::nullopt, cut + "/x"), 0);
    EXPECT_EQ(enc_deny_match("site", std::nullopt, "/" + std::string(kEncDenyPathLimit - 2, 'p') + "/x"), -1);
}

TEST_F(BypassFile, SectionsBeyondTheNameAreaAreNotRead) {
    std::string text;
    // 20 names of 99 characters fill 2,000 bytes with their terminators
    for (char c = 'a'; c < 'a' + 20; ++c) text += "[" + std::string(99, c) + "]\r\nhost=" + c + "\r\nport=1\r\n";
    dir.WriteBypassFile(text);
    enc_deny_load(dir.Path().c_str());
    std::string host;
    int32_t port;
    EXPECT_EQ(enc_deny_lookup(std::string(99, 'a'), &host, &port), 0);
    EXPECT_EQ(host, "a");
    EXPECT_EQ(enc_deny_lookup(std::string(99, 'j'), &host, &port), 0);
    EXPECT_EQ(enc_deny_lookup(std::string(99, 'k'), &host, &port), -1);
    EXPECT_EQ(enc_deny_lookup(std::string(99, 't'), &host, &port), -1);
}

// Readers on several threads while the list is replaced again and again: every
// answer comes from one whole list, never from a released one.
TEST(BypassConcurrency, ReadersSeeOneWholeListWhileReloadsReplaceIt) {
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                std::string host;
                int32_t port = 0;
                if (enc_deny_lookup("site", &host, &port) == 0 &&
                    !((host == "one" && port == 1) || (host == "two" && port == 2)))
                    ++wrong;
                enc_deny_match("site", "jpg", "/a/b.jpg");
            }
        });
    }
    for (int round = 0; round < 500; ++round) {
        bool odd = round % 2;
        EncDenyReplace(EncDenyListFrom({{"site", odd ? "one" : "two", odd ? "1" : "2", "jpg;gif", "/img;/cgi"}}));
    }
    stop = true;
    for (std::thread &reader : readers) reader.join();
    enc_deny_free();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
