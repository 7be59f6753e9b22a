// The encoder against the known-answer table whose octets OpenSSL gives for
// the same values (test_encoder_openssl.py checks the table with OpenSSL):
// each value is encoded in every layout that can hold it.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asn_oid.h"
#include "asn_support.h"
#include "encoder_test_support.h"

namespace {

using namespace enctest;

struct IntNode {
    IntNode *next;
    int64_t value;
};

// Big-endian two's complement of a decimal text, one sign octet more than needed.
Bytes twos_complement(std::string decimal) {
    bool negative = !decimal.empty() && decimal[0] == '-';
    if (negative) decimal.erase(0, 1);
    Bytes magnitude;  // little-endian while dividing
    while (!(decimal.size() == 1 && decimal[0] == '0') && !decimal.empty()) {
        std::string quotient;
        unsigned rest = 0;
        for (char c : decimal) {
            rest = rest * 10 + static_cast<unsigned>(c - '0');
            if (!quotient.empty() || rest / 256) quotient += static_cast<char>('0' + rest / 256);
            rest %= 256;
        }
        magnitude.push_back(static_cast<unsigned char>(rest));
        decimal = quotient.empty() ? "0" : quotient;
    }
    magnitude.push_back(0);
    Bytes out(magnitude.rbegin(), magnitude.rend());
    if (negative) {
        for (auto &b : out) b = static_cast<unsigned char>(~b);
        for (size_t i = out.size(); i-- > 0;)
            if (++out[i] != 0) break;
    }
    return out;
}

std::vector<uint32_t> utf8_units(const std::string &text) {
    std::vector<uint32_t> units;
    for (size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        unsigned extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        uint32_t unit = extra ? lead & (0x3F >> extra) : lead;
        for (unsigned k = 1; k <= extra; ++k) unit = unit << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        units.push_back(unit);
        i += extra + 1;
    }
    return units;
}

class KnownAnswers : public EncoderContext {
protected:
    void SetUp() override {
        huge = t.add(desc_of(KIND_HUGE_INTEGER, sizeof(AsnHugeInteger), 2, offsetof(AsnHugeInteger, bytes)),
                     {universal(2)});
        native = t.add(desc_of(KIND_INTEGER, 8, 8), {universal(2)});
        unsignedInt = t.add(desc_of(KIND_UNSIGNED, 8, 8), {universal(2)});
        oid = t.add(desc_of(KIND_OBJECT_IDENTIFIER, sizeof(AsnOid), 2, offsetof(AsnOid, bytes)), {universal(6)});
        AsnTypeDesc arcs = desc_of(KIND_OID_ARCS_INLINE, 4 + 4 * 16, 4, 4, DESC_DEFINITE_LENGTHS | DESC_SIZE_BOUND, 16);
        arcs.count = 4;
        oidArcs = t.add(arcs, {universal(6)});
        utc = t.add(desc_of(KIND_UTC_TIME, sizeof(AsnTime)), {universal(23)});
        gen = t.add(desc_of(KIND_GENERALIZED_TIME, sizeof(AsnTime)), {universal(24)});
        boolean = t.add(desc_of(KIND_BOOLEAN, 1), {universal(1)});
        null = t.add(desc_of(KIND_NULL, 1), {universal(5)});
        octets_ = t.add(desc_of(KIND_OCTET_STRING, sizeof(AsnOctets), 4, offsetof(AsnOctets, data)), {universal(4)});
        bits = t.add(desc_of(KIND_BIT_STRING, sizeof(AsnBits), 4, offsetof(AsnBits, bits)), {universal(3)});
        AsnTypeDesc mask = desc_of(KIND_BIT_MASK, 4, 0, 0, DESC_DEFINITE_LENGTHS | DESC_NAMED_BITS, 32);
        mask.first = 1;
        bitMask = t.add(mask, {universal(3)});
        AsnTypeDesc set = desc_of(KIND_SET_OF, sizeof(void *), 0, offsetof(IntNode, value));
        set.count = 8;
        set.first = native;
        setOf = t.add(set, {universal(17)});
        ia5 = text_type(KIND_CHAR_STRING, 22, 22);
        printable = text_type(KIND_CHAR_STRING, 19, 19);
        utf8 = text_type(KIND_CHAR_STRING, 12, 12);
        bmpUtf8 = text_type(KIND_BMP_STRING, 12, 12);
        universalUtf8 = text_type(KIND_UNIVERSAL_STRING, 12, 12);
        bmp = text_type(KIND_BMP_STRING, 30, 30);
        universalString = text_type(KIND_UNIVERSAL_STRING, 28, 28);
        init(t.header());
        rules(ASN_DER);
    }
    // A NUL-terminated text type, or a type of 16- or 32-bit units, of a UNIVERSAL string tag.
    uint16_t text_type(uint32_t kind, unsigned stringTag, unsigned tag) {
        AsnTypeDesc d = kind == KIND_CHAR_STRING
                            ? desc_of(kind, sizeof(char *), 0, 0, DESC_DEFINITE_LENGTHS | DESC_POINTER)
                            : desc_of(kind, sizeof(AsnBmpString), 4, offsetof(AsnBmpString, units));
        d.lookupIndex = stringTag;
        return t.add(d, {universal(tag)});
    }

    // Every encoding of the generator's value, by layout.
    std::vector<std::pair<std::string, std::string>> encodings(const std::string &generator);

    MiniTable t;
    uint16_t huge, native, unsignedInt, oid, oidArcs, utc, gen, boolean, null, octets_, bits, bitMask, setOf;
    uint16_t ia5, printable, utf8, bmpUtf8, universalUtf8, bmp, universalString;
};

std::vector<std::pair<std::string, std::string>> KnownAnswers::encodings(const std::string &generator) {
    std::vector<std::pair<std::string, std::string>> out;
    std::string format, rest = generator;
    if (rest.rfind("FORMAT:", 0) == 0) {
        format = rest.substr(7, rest.find(',') - 7);
        rest = rest.substr(rest.find(',') + 1);
    }
    std::string type = rest.substr(0, rest.find(':'));
    std::string value = rest.find(':') == std::string::npos ? "" : rest.substr(rest.find(':') + 1);
    if (type == "INTEGER") {
        Bytes bytes = twos_complement(value);
        AsnHugeInteger h{static_cast<uint16_t>(bytes.size()), bytes.data()};
        out.push_back({"huge INTEGER", encoded(huge, &h)});
        try {
            size_t used;
            long long v = std::stoll(value, &used);
            if (used == value.size()) out.push_back({"native INTEGER", encoded(native, &v)});
        } catch (const std::out_of_range &) {}
        if (value[0] != '-') {
            try {
                unsigned long long u = std::stoull(value);
                out.push_back({"unsigned INTEGER", encoded(unsignedInt, &u)});
            } catch (const std::out_of_range &) {}
        }
    } else if (type == "OID") {
        AsnOid contents{0, nullptr};
        EXPECT_EQ(asn_oid_from_text(&ctx, value.c_str(), &contents), 0);
        out.push_back({"contents octets", encoded(oid, &contents)});
        asn_hook_free(&ctx, contents.bytes);
        struct {
            uint16_t count;
            uint32_t arcs[16];
        } arcs{};
        std::stringstream s(value);
        for (std::string arc; std::getline(s, arc, '.');)
            arcs.arcs[arcs.count++] = static_cast<uint32_t>(std::stoul(arc));
        out.push_back({"arcs", encoded(oidArcs, &arcs)});
    } else if (type == "UTCTIME" || type == "GENTIME") {
        AsnTime time{};
        uint32_t remaining = static_cast<uint32_t>(value.size());
        EXPECT_EQ(asn_parse_time_text(value.c_str(), &remaining, &time, type == "UTCTIME"), 0);
        out.push_back({"time record", encoded(type == "UTCTIME" ? utc : gen, &time)});
    } else if (type == "BOOLEAN") {
        unsigned char b = value == "TRUE" ? 0x2A : 0;
        out.push_back({"BOOLEAN", encoded(boolean, &b)});
    } else if (type == "NULL") {
        unsigned char n = 0;
        out.push_back({"NULL", encoded(null, &n)});
    } else if (type == "IA5STRING" || type == "PRINTABLESTRING" || type == "UTF8String") {
        const char *text = value.c_str();
        out.push_back({"text", encoded(type == "IA5STRING"         ? ia5
                                       : type == "PRINTABLESTRING" ? printable
                                                                   : utf8,
                                       &text)});
        if (type == "UTF8String") {
            std::vector<uint32_t> units = utf8_units(value);
            std::vector<uint16_t> narrow(units.begin(), units.end());
            AsnBmpString b{static_cast<uint32_t>(narrow.size()), narrow.data()};
            out.push_back({"16-bit units as UTF-8", encoded(bmpUtf8, &b)});
            AsnUniversalString u{static_cast<uint32_t>(units.size()), units.data()};
            out.push_back({"32-bit units as UTF-8", encoded(universalUtf8, &u)});
        }
    } else if (type == "BMPSTRING") {
        std::vector<uint32_t> units = utf8_units(value);
        std::vector<uint16_t> narrow(units.begin(), units.end());
        AsnBmpString b{static_cast<uint32_t>(narrow.size()), narrow.data()};
        out.push_back({"BMPString", encoded(bmp, &b)});
    } else if (type == "UNIVERSALSTRING") {
        std::vector<uint32_t> units = utf8_units(value);
        AsnUniversalString u{static_cast<uint32_t>(units.size()), units.data()};
        out.push_back({"UniversalString", encoded(universalString, &u)});
    } else if (type == "OCTETSTRING" && format == "HEX") {
        Bytes data = hex(value);
        AsnOctets o{static_cast<uint32_t>(data.size()), data.data()};
        out.push_back({"OCTET STRING", encoded(octets_, &o)});
    } else if (type == "BITSTRING" && format == "HEX") {
        Bytes data = hex(value);
        AsnBits b{static_cast<uint32_t>(data.size() * 8), data.data()};
        out.push_back({"BIT STRING", encoded(bits, &b)});
    } else if (type == "BITSTRING" && format == "BITLIST") {
        uint32_t mask = 0;
        std::stringstream s(value);
        for (std::string bit; std::getline(s, bit, ',');) mask |= 1u << (31 - std::stoul(bit));
        out.push_back({"named bits", encoded(bitMask, &mask)});
    } else if (type == "SETOF") {
        std::vector<IntNode> nodes;
        std::stringstream s(value);
        for (std::string n; std::getline(s, n, ',');) nodes.push_back({nullptr, std::stoll(n)});
        for (size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].next = &nodes[i + 1];
        IntNode *head = nodes.data();
        out.push_back({"SET OF", encoded(setOf, &head)});
    } else {
        ADD_FAILURE() << "no layout for " << generator;
    }
    return out;
}

TEST_F(KnownAnswers, EveryVectorEncodesAsOpenSslDoes) {
    std::ifstream file("encoder/encode_vectors.txt");
    ASSERT_TRUE(file) << "run from asn1/tests";
    size_t vectors = 0;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::string generator = line.substr(0, line.rfind(' '));
        std::string expected = hex_of(hex(line.substr(line.rfind(' ') + 1)));
        for (const auto &[layout, octets] : encodings(generator))
            EXPECT_EQ(octets, expected) << generator << " as " << layout;
        ++vectors;
    }
    EXPECT_GE(vectors, 40u);
}

}  // namespace
