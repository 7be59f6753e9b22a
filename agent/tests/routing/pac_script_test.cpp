#include "pac_script.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(PacAddress, PortDefaultsTo80AndAColonNamesIt) {
    struct Case {
        const char *url, *host, *port, *path;
    } cases[] = {
        {"http://proxy.example/wpad.dat", "proxy.example", "80", "wpad.dat"},
        {"http://proxy.example:8080/dir/p.pac", "proxy.example", "8080", "dir/p.pac"},
        {"http://127.0.0.1:8080", "127.0.0.1", "8080", ""},
    };
    for (const Case &c : cases) {
        const auto address = SplitPacAddress(c.url);
        ASSERT_TRUE(address) << c.url;
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
        EXPECT_EQ(address->path, c.path);
    }
    EXPECT_FALSE(SplitPacAddress("http:"));
    EXPECT_FALSE(SplitPacAddress(""));
    EXPECT_FALSE(SplitPacAddress("C:\\scripts\\p.pac"));
}

TEST(PacAddress, RequestCarriesTheHostHeader) {
    EXPECT_EQ(PacRequest({"h.example", "80", "p.pac"}), "GET /p.pac HTTP/1.0\r\nHost: h.example\r\n\r\n");
    EXPECT_EQ(PacRequest({"h.example", "8080", ""}), "GET / HTTP/1.0\r\nHost: h.example:8080\r\n\r\n");
}

std::string ReadAll(PacAnswerReader &reader, const std::vector<std::string> &pieces) {
    std::string body;
    for (const std::string &piece : pieces) body += reader.Feed(piece);
    return body;
}

TEST(PacAnswer, HeaderSplitAnywhereIsDroppedWhole) {
    const std::string answer = "HTTP/1.0 200 OK\r\nContent-Type: x\r\n\r\nfunction F(){}\r\n";
    for (size_t cut = 1; cut < answer.size(); ++cut) {
        PacAnswerReader reader;
        EXPECT_EQ(ReadAll(reader, {answer.substr(0, cut), answer.substr(cut)}), "function F(){}\r\n") << cut;
        EXPECT_TRUE(reader.Accepted());
    }
}

TEST(PacAnswer, OnlyStatus200IsAccepted) {
    PacAnswerReader notFound;
    ReadAll(notFound, {"HTTP/1.1 404 Not Found\r\n\r\nnope"});
    EXPECT_TRUE(notFound.HeaderComplete());
    EXPECT_FALSE(notFound.Accepted());
    PacAnswerReader noHeader;
    ReadAll(noHeader, {"function F(){}"});
    EXPECT_FALSE(noHeader.Accepted());
    PacAnswerReader garbage;
    ReadAll(garbage, {"hello\r\n\r\nbody"});
    EXPECT_FALSE(garbage.Accepted());
}

TEST(PacScript, UrlAndHostCannotEndTheStringLiteral) {
    EXPECT_EQ(PacEvaluationLines("http://a/\");WScript.Quit(7);//", "a\\b'\r\n"),
              "\r\n\r\nvar proxy = FindProxyForURL(\"http://a/\\\");WScript.Quit(7);//\",\"a\\\\b\\'\\x0d\\x0a\");\r\n"
              "WScript.echo(proxy)");
}

TEST(PacScript, AnswerLosesItsLastLineEnd) {
    EXPECT_EQ(PacAnswerFromOutput("PROXY p.example:3128\r\n"), "PROXY p.example:3128");
    EXPECT_EQ(PacAnswerFromOutput("DIRECT"), "DIRECT");
    EXPECT_EQ(PacAnswerFromOutput(""), "");
}

TEST(PacCache, AnswersPerHostIgnoringCase) {
    PacAnswerCache cache;
    cache.Add("Intra.Example", "PROXY p:1");
    cache.Add("intra.example", "PROXY other:2");
    cache.Add("direct.example", "direct");
    EXPECT_EQ(cache.Find("INTRA.EXAMPLE"), "PROXY p:1");
    EXPECT_EQ(cache.Find("direct.example"), "direct");
    // kept whole: a cut answer would name another port
    const std::string longAnswer = "SOCKS " + std::string(300, 's') + ":1080; PROXY 127.0.0.1:18931";
    cache.Add("long.example", longAnswer);
    EXPECT_EQ(cache.Find("long.example"), longAnswer);
    cache.Add("empty.example", "");
    EXPECT_EQ(cache.Find("empty.example"), "");
}

TEST(PacCache, ConcurrentAdditionsKeepOneEntryPerHost) {
    PacAnswerCache cache;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < 200; ++i) cache.Add("h" + std::to_string(i), "PROXY p:" + std::to_string(t));
        });
    for (auto &thread : threads) thread.join();
    for (int i = 0; i < 200; ++i) EXPECT_TRUE(cache.Find("H" + std::to_string(i)));
}

}  // namespace
