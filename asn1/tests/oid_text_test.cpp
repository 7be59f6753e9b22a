// OBJECT IDENTIFIER text conversions.
#include <fstream>
#include <sstream>

#include "asn_oid.h"
#include "test_support.h"

namespace {

std::vector<unsigned char> from_hex(const std::string &hex) {
    std::vector<unsigned char> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

class OidText : public CountedContext {
protected:
    int to_bytes(const char *text, std::vector<unsigned char> &bytes) {
        AsnOid out = {0, nullptr};
        int rc = asn_oid_from_text(&ctx, text, &out);
        if (out.bytes) {
            bytes.assign(out.bytes, out.bytes + out.length);
            EXPECT_EQ(out.bytes[out.length], 0) << "the copy carries one extra zero byte";
            asn_hook_free(&ctx, out.bytes);
        }
        return rc;
    }
    int to_text(const std::vector<unsigned char> &bytes, std::string &text, int mode = OID_DOTTED) {
        AsnOid oid = {static_cast<uint16_t>(bytes.size()), const_cast<unsigned char *>(bytes.data())};
        AsnTextBuffer out = {0, nullptr};
        int rc = asn_oid_to_text_mode(&ctx, &oid, &out, mode);
        if (out.text) {
            text = out.text;
            EXPECT_EQ(out.length, static_cast<int32_t>(text.size() + 1));
            asn_hook_free(&ctx, out.text);
        }
        return rc;
    }
};

TEST_F(OidText, KnownAnswersBothWays) {
    std::ifstream file("oid_vectors.txt");
    ASSERT_TRUE(file.is_open());
    std::string line;
    int rows = 0;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        std::string dotted, hex;
        row >> dotted >> hex;
        std::vector<unsigned char> bytes;
        ASSERT_EQ(to_bytes(dotted.c_str(), bytes), 0) << dotted;
        EXPECT_EQ(bytes, from_hex(hex)) << dotted;
        std::string text;
        ASSERT_EQ(to_text(from_hex(hex), text), 0) << hex;
        EXPECT_EQ(text, dotted);
        ++rows;
    }
    EXPECT_GE(rows, 10);
}

TEST_F(OidText, TextsThatAreRefused) {
    struct Case {
        const char *text;
        int rc;
    };
    const Case cases[] = {
        {"3.1", 33}, {"1.40", 33},  {"0.40", 33}, {"12.3", 33},
        {"1", 10},   {"1.x", 10},   {"", 10},     {"1.2.18446744073709551616", 33},
        {"a.b", 10}, {"1.2-3", 10},
    };
    for (const Case &c : cases) {
        std::vector<unsigned char> bytes;
        EXPECT_EQ(to_bytes(c.text, bytes), c.rc) << c.text;
        EXPECT_TRUE(bytes.empty()) << c.text;
    }
}

TEST_F(OidText, SeparatorsAndLeadingZeros) {
    std::vector<unsigned char> a, b, c, d;
    ASSERT_EQ(to_bytes("1.2.3", a), 0);
    ASSERT_EQ(to_bytes("{ 1 2 3 }", b), 0);
    ASSERT_EQ(to_bytes("1..2.3", c), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    ASSERT_EQ(to_bytes("00.5", d), 0);
    EXPECT_EQ(d, (std::vector<unsigned char>{0x05}));
}

TEST_F(OidText, ContentsThatAreRefused) {
    std::string text;
    EXPECT_EQ(to_text({0x2A, 0x86}, text), 5);
    EXPECT_EQ(to_text({}, text), 5);
    EXPECT_EQ(to_text({0x2A, 0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, text), 33);
}

TEST_F(OidText, BracedModes) {
    std::string text;
    ASSERT_EQ(to_text({0x2A, 0x03}, text, OID_BRACED), 0);
    EXPECT_EQ(text, "{ 1 2 3 }");
    ASSERT_EQ(to_text({0x2A, 0x03}, text, OID_BRACED_RELATIVE), 0);
    EXPECT_EQ(text, "{ 42 3 }");
    ASSERT_EQ(to_text({0x2A, 0x03}, text, OID_DOTTED_RELATIVE), 0);
    EXPECT_EQ(text, "42.3");
}

TEST_F(OidText, CallersBuffers) {
    const unsigned char contents[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D};
    AsnOid oid = {6, const_cast<unsigned char *>(contents)};
    char small[8];
    AsnTextBuffer out = {sizeof small, small};
    EXPECT_EQ(asn_oid_to_text(&ctx, &oid, &out), 1);
    EXPECT_STREQ(small, "1.2.840");
    EXPECT_EQ(out.length, 8);
    char room[32];
    out = {sizeof room, room};
    EXPECT_EQ(asn_oid_to_text(&ctx, &oid, &out), 0);
    EXPECT_STREQ(room, "1.2.840.113549");
    EXPECT_EQ(out.length, 15);

    unsigned char bytes[4];
    AsnOid target = {sizeof bytes, bytes};
    EXPECT_EQ(asn_oid_from_text(&ctx, "1.2.840.113549", &target), 1);
    target = {sizeof bytes, bytes};
    EXPECT_EQ(asn_oid_from_text(&ctx, "1.2.840", &target), 0);
    EXPECT_EQ(target.length, 3);
    AsnOid half = {4, nullptr};
    EXPECT_EQ(asn_oid_from_text(&ctx, "1.2", &half), 11);
}

TEST_F(OidText, NullArguments) {
    AsnOid oid = {0, nullptr};
    AsnTextBuffer out = {0, nullptr};
    EXPECT_EQ(asn_oid_from_text(nullptr, "1.2", &oid), ASN_RC_BAD_ARGUMENT);
    EXPECT_EQ(asn_oid_from_text(&ctx, nullptr, &oid), ASN_RC_BAD_ARGUMENT);
    EXPECT_EQ(asn_oid_to_text(&ctx, nullptr, &out), ASN_RC_BAD_ARGUMENT);
    EXPECT_EQ(asn_oid_to_text(&ctx, &oid, nullptr), ASN_RC_BAD_ARGUMENT);
}

TEST_F(OidText, AllocationFailureGivesEight) {
    counter.failAfter = 0;
    AsnOid oid = {0, nullptr};
    EXPECT_EQ(asn_oid_from_text(&ctx, "1.2.3", &oid), ASN_RC_OUT_OF_MEMORY);
    EXPECT_EQ(oid.bytes, nullptr);
    counter.failAfter = SIZE_MAX;
}

}  // namespace

namespace {

// Random arcs of every size survive text -> octets -> text unchanged.
TEST_F(OidText, RandomArcsRoundTrip) {
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (int round = 0; round < 500; ++round) {
        unsigned first = static_cast<unsigned>(next() % 3);
        uint64_t second = first < 2 ? next() % 40 : next() >> (next() % 64);
        std::string dotted = std::to_string(first) + "." + std::to_string(second);
        int more = static_cast<int>(next() % 6);
        for (int i = 0; i < more; ++i) dotted += "." + std::to_string(next() >> (next() % 64));
        std::vector<unsigned char> bytes;
        ASSERT_EQ(to_bytes(dotted.c_str(), bytes), 0) << dotted;
        std::string text;
        ASSERT_EQ(to_text(bytes, text), 0) << dotted;
        EXPECT_EQ(text, dotted);
    }
}

}  // namespace
