#include "pac_script.h"

#include <gtest/gtest.h>

#include <optional>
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

// The answer loses its last line end; output that filled the area it was collected in
// (its size less the terminating zero) may have been cut and is no answer at all.
TEST(PacScript, AnswerFromTheScriptHostsOutput) {
    constexpr size_t area = 2048;
    const std::string almostFull(area - 2, 'x'), full(area - 1, 'x');
    struct Case {
        std::string output;
        size_t area;
        std::optional<std::string> answer;
    } cases[] = {
        {"PROXY p.example:3128\r\n", area, "PROXY p.example:3128"},
        {"DIRECT", area, "DIRECT"},
        {"", area, ""},
        {almostFull, area, almostFull},
        {almostFull.substr(2) + "\r\n", area, almostFull.substr(2)},
        {full, area, std::nullopt},
        {full.substr(2) + "\r\n", area, std::nullopt},
        {"PROXY a:1\r\n", 12, std::nullopt},
        {"PROXY a:1\r\n", 13, "PROXY a:1"},
    };
    for (const Case &c : cases)
        // compared whole, so that a failure names the sizes rather than printing the texts
        EXPECT_TRUE(PacAnswerFromOutput(c.output, c.area) == c.answer) << c.output.size() << " in " << c.area;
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

// A page that names thousands of hosts: the cache keeps the newest ones only, the
// oldest giving way first, and still answers the ones it keeps.
TEST(PacCache, KeepsTheNewestHostsUpToItsLimit) {
    constexpr size_t limit = PacAnswerCache::kHostLimit;
    constexpr size_t added = limit * 10;
    auto host = [](size_t i) { return "h" + std::to_string(i) + ".example"; };
    auto answer = [](size_t i) { return "PROXY p:" + std::to_string(i); };
    PacAnswerCache cache;
    for (size_t i = 0; i < added; ++i) cache.Add(host(i), answer(i));
    EXPECT_EQ(cache.Count(), limit);
    const size_t oldestKept = added - limit;
    EXPECT_FALSE(cache.Find(host(0)));
    EXPECT_FALSE(cache.Find(host(oldestKept - 1)));
    EXPECT_EQ(cache.Find(host(oldestKept)), answer(oldestKept));
    EXPECT_EQ(cache.Find("H" + std::to_string(added - 1) + ".EXAMPLE"), answer(added - 1));

    // A host already there neither changes its answer nor pushes another one out.
    cache.Add(host(oldestKept), "PROXY other:1");
    EXPECT_EQ(cache.Count(), limit);
    EXPECT_EQ(cache.Find(host(oldestKept)), answer(oldestKept));

    // The next new host takes the place of the oldest; a host pushed out comes back as the newest.
    cache.Add(host(0), answer(0));
    EXPECT_EQ(cache.Count(), limit);
    EXPECT_EQ(cache.Find(host(0)), answer(0));
    EXPECT_FALSE(cache.Find(host(oldestKept)));
    EXPECT_EQ(cache.Find(host(oldestKept + 1)), answer(oldestKept + 1));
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
