#include "Spindra.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

std::string WritePem(const char *label, const std::string &bytes) {
    DATA d = {static_cast<int>(bytes.size()), reinterpret_cast<unsigned char *>(const_cast<char *>(bytes.data()))};
    std::vector<char> out(bytes.size() * 2 + 200, '#');
    const int n = BNSSL_Write_PEM_String(label, &d, out.data());
    EXPECT_GE(n, 0);
    return n < 0 ? std::string() : std::string(out.data(), static_cast<std::size_t>(n));
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
        lines.push_back(text.substr(start, lf - start));
    EXPECT_EQ(start, text.size()) << "every line ends with LF";
    return lines;
}

TEST(Pem, LineLayoutByLength) {
    struct Case {
        int bytes;
        std::vector<std::size_t> dataLines;
    } cases[] = {{48, {64}}, {49, {64, 4}}, {0, {}}, {1, {4}}, {96, {64, 64}}, {100, {64, 64, 8}}};
    for (const auto &c : cases) {
        const auto lines = Lines(WritePem("TEST", std::string(static_cast<std::size_t>(c.bytes), 'z')));
        ASSERT_EQ(lines.size(), c.dataLines.size() + 2) << c.bytes;
        EXPECT_EQ(lines.front(), "-----BEGIN TEST-----");
        EXPECT_EQ(lines.back(), "-----END TEST-----");
        for (std::size_t i = 0; i < c.dataLines.size(); ++i) EXPECT_EQ(lines[i + 1].size(), c.dataLines[i]);
    }
    EXPECT_EQ(Lines(WritePem("X", std::string(49, 'z')))[2], "eg==");
}

TEST(Pem, RefusesWhatItCannotWrite) {
    const unsigned char byte = 1;
    DATA d = {1, const_cast<unsigned char *>(&byte)};
    char out[400];
    EXPECT_EQ(BNSSL_Write_PEM_String(std::string(51, 'L').c_str(), &d, out), -1);
    EXPECT_GT(BNSSL_Write_PEM_String(std::string(50, 'L').c_str(), &d, out), 0);
    EXPECT_EQ(BNSSL_Write_PEM_String(nullptr, &d, out), -1);
    EXPECT_EQ(BNSSL_Write_PEM_String("X", nullptr, out), -1);
    DATA hollow = {5, nullptr};
    EXPECT_EQ(BNSSL_Write_PEM_String("X", &hollow, out), -1);
}

TEST(Pem, ReadCases) {
    struct Case {
        const char *what;
        const char *text;
        const char *expected;  // nullptr: no DATA
    } cases[] = {
        {"CR LF lines", "-----BEGIN X-----\r\nQUJD\r\n-----END X-----\r\n", "ABC"},
        {"no line end", "-----BEGIN X-----QUJD", nullptr},
        {"empty", "", nullptr},
        {"payload of nothing", "-----BEGIN X-----\n-----END X-----\n", nullptr},
        {"header line", "-----BEGIN X-----\nComment: x\nQUJD\n-----END X-----\n", nullptr},
        {"no END line", "-----BEGIN X-----\nQUJD\nQUJD", "ABCABC"},
    };
    for (const auto &c : cases) {
        DATA *d = BNSSL_Read_DATA_From_PEM(c.text);
        if (c.expected == nullptr) {
            EXPECT_EQ(d, nullptr) << c.what;
        } else {
            ASSERT_NE(d, nullptr) << c.what;
            EXPECT_EQ(std::string(reinterpret_cast<char *>(d->bytes), d->length), c.expected) << c.what;
        }
        BNSSL_Free_Data(d);
    }
    EXPECT_EQ(BNSSL_Read_DATA_From_PEM(nullptr), nullptr);
}

TEST(Pem, RoundTrip) {
    std::string bytes;
    for (int i = 1; i < 200; ++i) {
        bytes.push_back(static_cast<char>(i * 31));
        DATA *d = BNSSL_Read_DATA_From_PEM(WritePem("DATA", bytes).c_str());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(d->bytes), d->length), bytes);
        BNSSL_Free_Data(d);
    }
}

#ifndef _WIN32
std::string RunShell(const std::string &command) {
    std::string output;
    if (std::FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

// OpenSSL is the independent peer: a certificate it writes as PEM must read
// back to its DER bytes, and writing those bytes must give OpenSSL's text.
TEST(Pem, MatchesOpensslCertificates) {
    const std::string dir = "/tmp/spindra-pem-" + std::to_string(getpid());
    RunShell("mkdir -p " + dir);
    for (const char *key : {"ec -pkeyopt ec_paramgen_curve:P-256", "rsa:2048"}) {
        RunShell("openssl req -x509 -newkey " + std::string(key) + " -nodes -keyout " + dir +
                 "/key.pem -subj /CN=spindra -days 1 -out " + dir + "/cert.pem 2>/dev/null");
        const std::string pem = RunShell("openssl x509 -in " + dir + "/cert.pem -outform PEM");
        const std::string der = RunShell("openssl x509 -in " + dir + "/cert.pem -outform DER");
        ASSERT_FALSE(pem.empty()) << "openssl did not make a certificate";
        ASSERT_GT(der.size(), 100u);

        DATA *d = BNSSL_Read_DATA_From_PEM(pem.c_str());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(d->bytes), d->length), der);
        BNSSL_Free_Data(d);
        EXPECT_EQ(WritePem("CERTIFICATE", der), pem);
    }
    RunShell("rm -rf " + dir);
}
#endif

}  // namespace
