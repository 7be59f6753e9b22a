// The checker and the compare walker over the library's own table: values
// decoded through the runtime entry with the constraint check on, each case
// naming the message and detail it expects; names compared as multisets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../schema_builder.h"
#include "../test_support.h"
#include "asn_compare.h"
#include "asn_constraints.h"
#include "asn_free.h"
#include "asn_memory.h"
#include "asn_pdu_types.h"
#include "ber_decoder.h"
#include "entries.h"

namespace {

using namespace asnpdu;
using asntest::Bytes;
using asntest::tlv;
using ber::CALL_DEFER_OPEN_TYPES;
using ber::CALL_TABLE_CONSTRAINTS;

// Takes `a` by value and appends `b`, so the helpers can chain encodings such as OID + tlv(...).
Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The string's characters without a terminator, as the contents of a string TLV.
Bytes text(const std::string &s) {
    return Bytes(s.begin(), s.end());
}

// Builds the 64- and 65-character contents from a one-character or three-byte unit.
Bytes repeat(const Bytes &unit, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

// An attribute of a name: the common-name type and a PrintableString.
Bytes common_name(const std::string &value) {
    // A SEQUENCE of the attribute type and a PrintableString (tag 0x13) that holds `value`.
    return tlv(0x30, Bytes{0x06, 0x03, 0x55, 0x04, 0x03} + tlv(0x13, text(value)));
}

// PDU numbers in the library's own table; a test decodes or compares by these numbers, so they
// must match that table.
constexpr int kCommonName = 125, kName = 134, kTime = 141, kPssParams = 109, kSignatureAlgorithm = 111,
              kObjectIdentifier = 122, kAlgorithmIdentifier = 148;

// Reads two hex digits at a time and skips spaces between groups. The loop stops when fewer than
// two characters remain, so "30 0d" gives 0x30 0x0D and a trailing odd digit is dropped.
Bytes hex(const char *digits) {
    Bytes out;
    for (const char *p = digits; p[0] && p[1]; p += 2) {
        while (*p == ' ') ++p;
        out.push_back(static_cast<unsigned char>(std::stoul(std::string(p, 2), nullptr, 16)));
    }
    return out;
}

// RSASSA-PSS with SHA-256, MGF1 with SHA-256 and a salt of 32 octets, as
// openssl asn1parse shows it: rsassaPss { [0] sha256 NULL, [1] mgf1 { sha256
// NULL }, [2] 32 }.
const char kPss[] =
    "3041 06092a864886f70d01010a 3034 a00f300d0609608648016503040201 0500"
    "a11c301a06092a864886f70d010108 300d06096086480165030402010500 a203020120";
// The case whose parameters must resolve to a decoded value through the object set.
const char kSha256WithRsa[] = "300d 06092a864886f70d01010b 0500";
// ecdsa-with-SHA256, which the RSA algorithms' object set does not hold.
const char kUnknownAlgorithm[] = "300c 06082a8648ce3d040302 0500";

// The last raise seen by the hook: its message id and any integer argument.
struct Seen {
    int id = 0;
    int64_t number = 0;
};
// The hook is a plain function with no fixture pointer, so it writes here; thread_local keeps each
// test thread separate.
thread_local Seen g_seen;

// Keeps only the numeric argument kinds and resets `number` to 0 first, so a raise without an
// argument reads as detail 0, which the open-type tests check.
void remember(AsnContext *, int id, const void *argument) {
    g_seen.id = id;
    g_seen.number = 0;
    if (!argument) return;
    unsigned kind = asn_message(id)->flags & 0x0F;
    if (kind == ARG_INT64 || kind == ARG_UINT64 || kind == ARG_CHARACTER)
        std::memcpy(&g_seen.number, argument, sizeof g_seen.number);
}

// The context holds the address of its error routine's pointer.
const AsnErrorCallback kRemember = remember;

// Each test runs under DER with the raise hook installed after the base SetUp has prepared `ctx`.
class LibraryTable : public CountedContext {
protected:
    void SetUp() override {
        CountedContext::SetUp();
        // The context stores the address of a callback pointer, so that pointer must outlive the
        // context; hence the file-scope constant.
        ctx.errorHook = &kRemember;
        asn_set_rules(&ctx, ASN_DER);
    }
    // Decodes with the constraint check on (the runtime entry's default);
    // the runtime code. A decoded value is released at once.
    int decode(int pdu, const Bytes &bytes) {
        // Cleared first so that a decode raising nothing leaves id 0 and number 0.
        g_seen = {};
        AsnBuffer in{static_cast<uint32_t>(bytes.size()), const_cast<unsigned char *>(bytes.data())};
        void *value = nullptr;
        int rc = asn_decode(&ctx, &pdu, &in, &value);
        // The value is released here so nothing decoded outlives the call; a failing free counts
        // as a test failure.
        if (value) { EXPECT_EQ(asn_free_pdu(&ctx, pdu, value), 0); }
        return rc;
    }
    // Leaves freeing to the caller. A failed decode is recorded as a test failure, and whatever
    // `value` holds is still returned, so callers assert it is not null.
    void *decode_kept(int pdu, const Bytes &bytes) {
        AsnBuffer in{static_cast<uint32_t>(bytes.size()), const_cast<unsigned char *>(bytes.data())};
        void *value = nullptr;
        EXPECT_EQ(asn_decode(&ctx, &pdu, &in, &value), 0) << ctx.diagText;
        return value;
    }
};

// A message of 0 means the value must decode cleanly. Otherwise the return code must be that
// message's returnCode and lastMessage the message itself. The detail is compared only when it is
// nonzero, so the empty CN's size 0 is not checked.
TEST_F(LibraryTable, DecodedValuesAgainstTheirConstraints) {
    const Bytes threeByte{0xE4, 0xB8, 0x80};  // U+4E00
    struct Case {
        const char *what;
        int pdu;
        Bytes encoding;
        int message;  // 0: passes
        int64_t detail;
    } cases[] = {
        {"PrintableString with '@'", kCommonName, tlv(0x13, text("a@b")), MSG_CK_ALPHABET, '@'},
        {"CN of 64 characters", kCommonName, tlv(0x13, repeat(text("x"), 64)), 0, 0},
        {"CN of 65 characters", kCommonName, tlv(0x13, repeat(text("x"), 65)), MSG_CK_SIZE, 65},
        {"empty CN", kCommonName, tlv(0x13, {}), MSG_CK_SIZE, 0},
        {"UTF8String CN of 64 three-byte characters", kCommonName, tlv(0x0C, repeat(threeByte, 64)), 0, 0},
        {"UTF8String CN of 65 three-byte characters", kCommonName, tlv(0x0C, repeat(threeByte, 65)), MSG_CK_SIZE, 65},
        {"UTF8String with a lone 0xFC", kCommonName, tlv(0x0C, text("ab") + Bytes{0xFC}), MSG_CK_UTF8, 0},
        {"UTF8String with a lone 0x80", kCommonName, tlv(0x0C, Bytes{0x80}), MSG_CK_UTF8, 0},
        {"UTCTime 9912312359Z under DER", kTime, tlv(0x17, text("9912312359Z")), 9, 0},
        {"GeneralizedTime with .50 under DER", kTime, tlv(0x18, text("20501231235959.50Z")), 9, 0},
        {"UTCTime in month 13", kTime, tlv(0x17, text("991301235959Z")), 74, 13},
        {"name with an empty RDN", kName, tlv(0x30, tlv(0x31, {})), MSG_CK_ELEMENTS, 0},
        {"name of one RDN", kName, tlv(0x30, tlv(0x31, common_name("a"))), 0, 0},
        {"name whose CN breaks its alphabet", kName, tlv(0x30, tlv(0x31, common_name("a@b"))), 0, 0},
        // The decoder keeps OBJECT IDENTIFIER contents as they stand; the check
        // refuses an unterminated last sub-identifier.
        {"OBJECT IDENTIFIER ending in 0x86", kObjectIdentifier, hex("06022A86"), MSG_CK_OID_CONTENTS, 0},
        {"algorithm ending in 0x86", kAlgorithmIdentifier, hex("300506032A8686"), MSG_CK_OID_CONTENTS, 0},
        {"OBJECT IDENTIFIER with an empty group", kObjectIdentifier, hex("06032A8001"), 0, 0},
    };
    // The 64 three-byte characters (192 bytes) pass and 65 fail with 65, so SIZE counts
    // characters, not bytes.
    for (const Case &c : cases) {
        int rc = decode(c.pdu, c.encoding);
        if (c.message == 0) {
            EXPECT_EQ(rc, 0) << c.what << ": " << ctx.diagText;
            continue;
        }
        EXPECT_EQ(rc, asn_message(c.message)->returnCode) << c.what << ": " << ctx.diagText;
        EXPECT_EQ(ctx.state->lastMessage, c.message) << c.what << ": " << ctx.diagText;
        // A zero detail skips this comparison (see the empty CN case).
        if (c.detail) EXPECT_EQ(g_seen.number, c.detail) << c.what;
    }
}

// With table constraints on, the parameters resolve at once to kPssParams: the decoded value is
// kept and the encoding dropped (null, length 0). The relations inside that value resolve the same
// way, down to the mask generator's hash.
TEST_F(LibraryTable, OpenTypesResolveThroughTheirObjectSets) {
    asn_set_decode_flags(&ctx, ctx.decodeFlags | CALL_TABLE_CONSTRAINTS);
    auto *pss = static_cast<RSAES_AlgorithmIdentifier *>(decode_kept(kSignatureAlgorithm, hex(kPss)));
    ASSERT_NE(pss, nullptr);
    EXPECT_EQ(pss->parameters.pdu, kPssParams);
    EXPECT_EQ(pss->parameters.encoding, nullptr);
    EXPECT_EQ(pss->parameters.length, 0u);
    const auto *params = static_cast<const RSASSA_PSS_params *>(pss->parameters.decoded);
    ASSERT_NE(params, nullptr);
    // Relations inside the resolved value resolve in turn.
    EXPECT_GT(params->hashAlgorithm.parameters.pdu, 0);
    EXPECT_NE(params->hashAlgorithm.parameters.decoded, nullptr);
    const auto *mgf = &params->maskGenAlgorithm;
    // 99 is HashAlgorithm's PDU number, as the comment says.
    ASSERT_EQ(mgf->parameters.pdu, 99);  // HashAlgorithm
    const auto *mgfHash = static_cast<const HashAlgorithm *>(mgf->parameters.decoded);
    ASSERT_NE(mgfHash, nullptr);
    // Nine content octets, matching the 06 09 header of the hash OID inside kPss.
    EXPECT_EQ(mgfHash->algorithm.length, 9u);
    EXPECT_GT(mgfHash->parameters.pdu, 0);
    ASSERT_EQ(params->saltLength.length, 1u);
    EXPECT_EQ(params->saltLength.bytes[0], 32);
    EXPECT_EQ(asn_free_pdu(&ctx, kSignatureAlgorithm, pss), 0);

    // Parameters that are an encoded NULL still resolve to a type and get a decoded value.
    auto *rsa = static_cast<RSAES_AlgorithmIdentifier *>(decode_kept(kSignatureAlgorithm, hex(kSha256WithRsa)));
    ASSERT_NE(rsa, nullptr);
    EXPECT_GT(rsa->parameters.pdu, 0);
    EXPECT_NE(rsa->parameters.decoded, nullptr);
    EXPECT_EQ(asn_free_pdu(&ctx, kSignatureAlgorithm, rsa), 0);

    // The shipped sets cannot be extended: an algorithm outside them is 43, not 35.
    EXPECT_EQ(decode(kSignatureAlgorithm, hex(kUnknownAlgorithm)), asn_message(MSG_OPEN_TYPE_UNKNOWN)->returnCode);
    EXPECT_EQ(ctx.state->lastMessage, MSG_OPEN_TYPE_UNKNOWN) << ctx.diagText;
    // The unknown-open-type raise carries no integer argument, so remember() leaves 0.
    EXPECT_EQ(g_seen.number, 0);
}

// With the check off, the parameters stay as raw bytes: pdu 0, no decoded value, and 54 bytes,
// which is the 0x34 (52) content octets of the "3034" header plus its 2 header bytes.
TEST_F(LibraryTable, OpenTypesStayEncodingsUnlessResolutionIsAskedFor) {
    // As the exports call: no constraint check either (the check would
    // give the open type the matching object's type number).
    asn_set_decode_flags(&ctx, ctx.decodeFlags | FLAG_NO_CONSTRAINT_CHECK);
    auto *pss = static_cast<RSAES_AlgorithmIdentifier *>(decode_kept(kSignatureAlgorithm, hex(kPss)));
    ASSERT_NE(pss, nullptr);
    EXPECT_EQ(pss->parameters.pdu, 0);
    EXPECT_EQ(pss->parameters.decoded, nullptr);
    EXPECT_EQ(pss->parameters.length, 54u);
    EXPECT_EQ(asn_free_pdu(&ctx, kSignatureAlgorithm, pss), 0);
}

// The first decode resolves at once. The second adds CALL_DEFER_OPEN_TYPES on top of the flags
// already set, so it both resolves and keeps every encoding, nested ones included. asn_compare_pdu
// returning 0 shows the two decoded parameter values are equal.
TEST_F(LibraryTable, DeferredOpenTypesResolveAsThoseResolvedAtOnce) {
    asn_set_decode_flags(&ctx, ctx.decodeFlags | CALL_TABLE_CONSTRAINTS);
    auto *now = static_cast<RSAES_AlgorithmIdentifier *>(decode_kept(kSignatureAlgorithm, hex(kPss)));
    asn_set_decode_flags(&ctx, ctx.decodeFlags | CALL_DEFER_OPEN_TYPES);
    auto *later = static_cast<RSAES_AlgorithmIdentifier *>(decode_kept(kSignatureAlgorithm, hex(kPss)));
    ASSERT_NE(now, nullptr);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->parameters.pdu, kPssParams);
    ASSERT_NE(later->parameters.decoded, nullptr);
    // Deferred open types keep their encodings, nested ones too.
    EXPECT_EQ(later->parameters.length, 54u);
    EXPECT_NE(later->parameters.encoding, nullptr);
    const auto *params = static_cast<const RSASSA_PSS_params *>(later->parameters.decoded);
    EXPECT_EQ(params->maskGenAlgorithm.parameters.pdu, 99);  // HashAlgorithm
    EXPECT_NE(params->maskGenAlgorithm.parameters.encoding, nullptr);
    // Compares the decoded parameters as kPssParams values, not the outer records, whose encodings
    // differ.
    EXPECT_EQ(asn_compare_pdu(&ctx, kPssParams, now->parameters.decoded, later->parameters.decoded), 0);
    EXPECT_EQ(asn_free_pdu(&ctx, kSignatureAlgorithm, now), 0);
    EXPECT_EQ(asn_free_pdu(&ctx, kSignatureAlgorithm, later), 0);
    // An algorithm no set holds: 43 with detail 0 from the pass as well.
    EXPECT_EQ(decode(kSignatureAlgorithm, hex(kUnknownAlgorithm)), asn_message(MSG_OPEN_TYPE_UNKNOWN)->returnCode);
    EXPECT_EQ(g_seen.id, MSG_OPEN_TYPE_UNKNOWN) << ctx.diagText;
    EXPECT_EQ(g_seen.number, 0);
}

// The decode writes into the stack buffer that `value` points at, so nothing is freed here. Even
// then the open type keeps both its decoded value and its 54-byte encoding.
TEST_F(LibraryTable, OpenTypesInCallerMemoryKeepTheirEncodings) {
    asn_set_decode_flags(&ctx, ctx.decodeFlags | CALL_TABLE_CONSTRAINTS | ber::CALL_CALLER_BUFFER);
    // Aligned so that the records the decoder places in the buffer have aligned fields.
    alignas(8) unsigned char buffer[4096];
    ctx.resultBufferSize = sizeof buffer;
    Bytes bytes = hex(kPss);
    AsnBuffer in{static_cast<uint32_t>(bytes.size()), bytes.data()};
    void *value = buffer;
    int pdu = kSignatureAlgorithm;
    ASSERT_EQ(asn_decode(&ctx, &pdu, &in, &value), 0) << ctx.diagText;
    // Cleared while `buffer` is still in scope, so the context no longer holds a size for a buffer
    // that is about to go away.
    ctx.resultBufferSize = 0;
    const auto *pss = static_cast<const RSAES_AlgorithmIdentifier *>(value);
    EXPECT_EQ(pss->parameters.pdu, kPssParams);
    EXPECT_NE(pss->parameters.decoded, nullptr);
    EXPECT_EQ(pss->parameters.length, 54u);
    EXPECT_NE(pss->parameters.encoding, nullptr);
}

// With object sets unlinked, the unknown algorithm is neither resolved nor refused: the decode
// succeeds and the parameters stay as their 2-byte encoding (the NULL).
TEST_F(LibraryTable, UnlinkedObjectSetsLeaveAnUnknownAlgorithmsParametersEncoded) {
    asn_set_decode_flags(&ctx, ctx.decodeFlags | CALL_TABLE_CONSTRAINTS);
    ctx.modeBits &= ~MODE_OBJECT_SETS_LINKED;
    auto *other = static_cast<RSAES_AlgorithmIdentifier *>(decode_kept(kSignatureAlgorithm, hex(kUnknownAlgorithm)));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->parameters.pdu, 0);
    EXPECT_EQ(other->parameters.decoded, nullptr);
    EXPECT_EQ(other->parameters.length, 2u);
    EXPECT_EQ(asn_free_pdu(&ctx, kSignatureAlgorithm, other), 0);
}

// An algorithm in no object of the closed PKCS #1 set: with parameters the
// relation that types them decides (35), decoding and encoding alike;
// without parameters no relation is pending and the algorithm's own table
// constraint refuses it (34).
TEST_F(LibraryTable, AnAlgorithmOutsideItsSetBreaksTheRelation) {
    // Each case is checked twice. The checked decode must raise the message. Then the same bytes,
    // decoded with the check off, must raise the same message when encoded with the check on.
    // rsaEncryption is the control case that passes both ways.
    struct Case {
        const char *what;
        const char *encoding;
        int message;
    } cases[] = {
        {"with parameters", "300e 060a2a864886f70d0101ff7f 0500", MSG_CK_RELATION},
        {"without parameters", "300c 060a2a864886f70d0101ff7f", MSG_CK_NOT_IN_SET},
        {"rsaEncryption with parameters", "300d 06092a864886f70d010101 0500", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode(kSignatureAlgorithm, hex(c.encoding)), c.message ? asn_message(c.message)->returnCode : 0)
            << ctx.diagText;
        if (c.message) { EXPECT_EQ(ctx.state->lastMessage, c.message) << ctx.diagText; }

        // The same value decoded unchecked, then encoded with the check on.
        uint32_t flags = ctx.decodeFlags;
        asn_set_decode_flags(&ctx, flags | FLAG_NO_CONSTRAINT_CHECK);
        void *value = decode_kept(kSignatureAlgorithm, hex(c.encoding));
        asn_set_decode_flags(&ctx, flags);
        ASSERT_NE(value, nullptr);
        // Cleared so the encode's message is compared, not one left over from the first decode.
        ctx.state->lastMessage = 0;
        AsnBuffer out{0, nullptr};
        EXPECT_EQ(asn_encode(&ctx, kSignatureAlgorithm, value, &out),
                  c.message ? asn_message(c.message)->returnCode : 0)
            << ctx.diagText;
        if (c.message) { EXPECT_EQ(ctx.state->lastMessage, c.message) << ctx.diagText; }
        // The encoder allocated the output through the context, so it is freed with mem_free.
        if (out.data) mem_free(&ctx, out.data);
        EXPECT_EQ(asn_free_pdu(&ctx, kSignatureAlgorithm, value), 0);
    }
}

// Each Name holds one RDN of several CNs. Order must not matter but counts must, so {1,2,2} equals
// {2,2,1}, while {1,1,2} against {1,2,2} gives 1. The result is 1 in both argument orders, so 1
// marks unequal values rather than an ordering.
TEST_F(LibraryTable, NamesCompareTheirRdnsAsMultisets) {
    asn_set_rules(&ctx, ASN_BER);  // the sets below are not in DER order
    // Puts every value into one SET, producing a Name with a single multi-valued RDN.
    auto rdn = [](std::vector<std::string> values) {
        Bytes set;
        for (const auto &v : values) set = set + common_name(v);
        return tlv(0x30, tlv(0x31, set));
    };
    struct Case {
        std::vector<std::string> a, b;
        int result;
    } cases[] = {
        {{"1", "2", "2"}, {"2", "1", "2"}, 0}, {{"1", "2", "2"}, {"2", "2", "1"}, 0},
        {{"1", "1", "2"}, {"1", "2", "2"}, 1}, {{"1", "2"}, {"1", "2", "2"}, 1},
        {{"1", "2", "3"}, {"3", "2", "1"}, 0},
    };
    for (const Case &c : cases) {
        void *a = decode_kept(kName, rdn(c.a));
        void *b = decode_kept(kName, rdn(c.b));
        ASSERT_TRUE(a && b);
        EXPECT_EQ(asn_compare_pdu(&ctx, kName, a, b), c.result) << c.a.size() << " against " << c.b.size();
        EXPECT_EQ(asn_compare_pdu(&ctx, kName, b, a), c.result);
        EXPECT_EQ(asn_compare_pdu(&ctx, kName, a, a), 0);
        EXPECT_EQ(asn_free_pdu(&ctx, kName, a), 0);
        EXPECT_EQ(asn_free_pdu(&ctx, kName, b), 0);
    }
}

// A null context or value gives ASN_RC_BAD_ARGUMENT, and a PDU number beyond the table gives
// ASN_RC_BAD_PDU.
TEST_F(LibraryTable, CompareEntryRefusesBadArguments) {
    int v = 0;
    EXPECT_EQ(asn_compare_pdu(nullptr, kTime, &v, &v), ASN_RC_BAD_ARGUMENT);
    EXPECT_EQ(asn_compare_pdu(&ctx, kTime, nullptr, &v), ASN_RC_BAD_ARGUMENT);
    EXPECT_EQ(asn_compare_pdu(&ctx, 100000, &v, &v), ASN_RC_BAD_PDU);
}

}  // namespace
