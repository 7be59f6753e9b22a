// Tracing through the library's exports: with flag 0x2 added by
// KVL_ASN_SetFlags every decode and encode prints one line per value to the
// trace stream (standard output), the encode's in the order of its octets.
// A program of its own: the flag, once added, stays for the process.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KorvanASN.h"
#include "KorvanIO.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#define getpid _getpid
#define dup _dup
#define dup2 _dup2
#define close _close
#define open _open
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Standard output goes to a file while it lives (the test's own output
// before and after stays on the console).
class StdoutToFile {
public:
    explicit StdoutToFile(const std::string &path) {
        std::fflush(stdout);
        saved_ = dup(1);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            close(fd);
        }
    }
    ~StdoutToFile() {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }
    StdoutToFile(const StdoutToFile &) = delete;
    StdoutToFile &operator=(const StdoutToFile &) = delete;

private:
    int saved_;
};

constexpr int kCertificate = 136;

std::vector<unsigned char> hex(const char *text) {
    std::vector<unsigned char> out;
    for (std::istringstream in(text); in;) {
        unsigned value;
        if (in >> std::hex >> value) out.push_back(static_cast<unsigned char>(value));
    }
    return out;
}

std::vector<std::string> lines_of(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A small certificate: CN=Test for a year, an EC key, basicConstraints.
const char kCertificateDer[] =
    "30 81 9B 30 81 87 A0 03 02 01 02 02 01 05 30 0A 06 08 2A 86 48 CE 3D 04 03 02"
    " 30 0F 31 0D 30 0B 06 03 55 04 03 0C 04 54 65 73 74"
    " 30 1E 17 0D 32 35 30 31 30 31 30 30 30 30 30 30 5A 17 0D 32 36 30 31 30 31 30 30 30 30 30 30 5A"
    " 30 0F 31 0D 30 0B 06 03 55 04 03 0C 04 54 65 73 74"
    " 30 1A 30 13 06 07 2A 86 48 CE 3D 02 01 06 08 2A 86 48 CE 3D 03 01 07 03 03 00 0A 0B"
    " A3 13 30 11 30 0F 06 03 55 1D 13 01 01 FF 04 05 30 03 01 01 FF"
    " 30 0A 06 08 2A 86 48 CE 3D 04 03 02 03 03 00 01 02";

TEST(ApiTrace, DecodeAndEncodePrintTheSameRecordsToTheTraceStream) {
    std::string name = "korvan_asn_api_trace_" + std::to_string(getpid()) + ".txt";
    std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::vector<unsigned char> der = hex(kCertificateDer);
    std::vector<unsigned char> encoded;
    size_t decodeLines = 0;
    {
        StdoutToFile redirect(path);
        ASSERT_EQ(KVL_ASN_SetFlags(0x2), 0);
        BIN in{static_cast<int>(der.size()), der.data()};
        void *value = nullptr;
        ASSERT_EQ(KVL_ASN_DecodePDU(&value, &in, kCertificate), 0);
        std::fflush(stdout);
        decodeLines = lines_of(path).size();
        BIN out{0, nullptr};
        ASSERT_EQ(KVL_ASN_EncodePDU(&out, value, kCertificate), 0);
        encoded.assign(out.data, out.data + out.len);
        KVL_free(out.data);
        EXPECT_EQ(KVL_ASN_FreePDU(value, kCertificate), 0);
    }
    EXPECT_EQ(encoded, der);
    std::vector<std::string> lines = lines_of(path);
    std::filesystem::remove(path);
    ASSERT_EQ(decodeLines, 32u);
    ASSERT_EQ(lines.size(), 2 * decodeLines);
    EXPECT_EQ(lines[0], "UNIVERSAL 16 length 155 constructed: Certificate");
    EXPECT_EQ(lines[1], "  tbsCertificate UNIVERSAL 16 length 135 constructed: TBSCertificate");
    EXPECT_EQ(lines[10], "          value UNIVERSAL 12 length 4: AttributeValue = 0x54657374");
    EXPECT_EQ(lines[12], "      utcTime UNIVERSAL 23 length 13: UTCTime = \"250101000000Z\"");
    EXPECT_EQ(lines[31], "  signature UNIVERSAL 3 length 3: BIT STRING = 0x0102");
    // The encode's records, filled backwards, come out in the order of the octets.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + decodeLines, lines.end()),
              std::vector<std::string>(lines.begin(), lines.begin() + decodeLines));
}

}  // namespace
