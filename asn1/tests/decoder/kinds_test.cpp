// Every value kind through the decoder, the copy walker and the free walker,
// on small tables built by hand: each value is decoded, checked, copied; the
// original is freed and the copy checked again (a pointer the two shared
// would be read after its release, which ASan reports), then freed; no block
// may be left. Lenient runs of the faults are in decoder_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../schema_builder.h"
#include "kinds_table.h"
#include "../test_support.h"
#include "asn_free.h"
#include "asn_memory.h"
#include "entries.h"

namespace {

using asntest::Bytes;
using asntest::hex;
using asntest::hex_of;

template <class T>
T read_as(const void *p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

using namespace kindstable;

class KindsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(static_cast<void *>(&ctx), 0, sizeof ctx);
        ASSERT_EQ(asn_init_context(&ctx, kinds.header), ASN_RC_OK);
        counter.install(&ctx);
        ASSERT_EQ(asn_set_rules(&ctx, ASN_DER), 0);
        asn_set_flags(&ctx, 0xA00);
    }
    void TearDown() override {
        asn_term_context(&ctx);
        EXPECT_TRUE(counter.live.empty()) << counter.live.size() << " blocks left";
    }

    int decode(int pdu, const Bytes &bytes, void **value) {
        AsnBuffer in{static_cast<uint32_t>(bytes.size()), const_cast<unsigned char *>(bytes.data())};
        *value = nullptr;
        return asn_decode(&ctx, &pdu, &in, value);
    }

    // Decodes, checks, copies, frees the original, checks the copy, frees it.
    void round(int pdu, const std::string &encoding, const std::function<void(const void *)> &check) {
        SCOPED_TRACE(encoding);
        Bytes bytes = hex(encoding);
        void *value = nullptr;
        ASSERT_EQ(decode(pdu, bytes, &value), 0) << ctx.diagText;
        check(value);
        void *copy = nullptr;
        ASSERT_EQ(asn_copy_pdu(&ctx, pdu, value, &copy), 0);
        ASSERT_EQ(asn_free_pdu(&ctx, pdu, value), 0);
        check(copy);
        ASSERT_EQ(asn_free_pdu(&ctx, pdu, copy), 0);
    }

    void refused(int pdu, const std::string &encoding, int message) {
        SCOPED_TRACE(encoding);
        void *value = nullptr;
        EXPECT_EQ(decode(pdu, hex(encoding), &value), asn_message(message)->returnCode) << ctx.diagText;
        EXPECT_EQ(ctx.state->lastMessage, message) << ctx.diagText;
        EXPECT_EQ(value, nullptr);
    }

    static Kinds kinds;
    AsnContext ctx;
    BlockCounter counter;
};

Kinds KindsTest::kinds;

TEST_F(KindsTest, ObjectIdentifierArcsInlineListAndPointer) {
    round(kinds.arcsInline, "06 03 2A 86 48", [](const void *v) {
        auto &a = *static_cast<const ArcsInline *>(v);
        ASSERT_EQ(a.count, 3);
        EXPECT_EQ(a.arcs[0], 1u);
        EXPECT_EQ(a.arcs[1], 2u);
        EXPECT_EQ(a.arcs[2], 840u);
    });
    round(kinds.arcsList, "06 04 55 1D 88 37", [](const void *v) {
        const ArcNode *n = read_as<const ArcNode *>(v);
        std::vector<uint32_t> arcs;
        for (; n; n = n->next) arcs.push_back(n->arc);
        EXPECT_EQ(arcs, (std::vector<uint32_t>{2, 5, 29, 1079}));
    });
    round(kinds.arcsPointer, "06 03 88 37 03", [](const void *v) {
        auto &a = *static_cast<const ArcsPointer *>(v);
        ASSERT_EQ(a.count, 3);
        EXPECT_EQ(a.arcs[0], 2u);
        EXPECT_EQ(a.arcs[1], 999u);
        EXPECT_EQ(a.arcs[2], 3u);
    });
    // Nine arcs into room for eight; a sub-identifier over 32 bits; a leading empty group.
    refused(kinds.arcsInline, "06 08 2A 01 02 03 04 05 06 07", 27);
    refused(kinds.arcsPointer, "06 06 2A 90 80 80 80 00", 98);
    refused(kinds.arcsList, "06 03 2A 80 01", 97);
}

TEST_F(KindsTest, InlineStrings) {
    round(kinds.bitsInline, "03 03 04 A5 F0", [](const void *v) {
        auto &b = *static_cast<const BitsInline *>(v);
        EXPECT_EQ(b.bits, 12u);
        EXPECT_EQ(b.data[0], 0xA5);
        EXPECT_EQ(b.data[1], 0xF0);
    });
    round(kinds.octetsInline, "24 80 04 02 01 02 04 01 03 00 00", [](const void *v) {
        auto &o = *static_cast<const OctetsInline *>(v);
        ASSERT_EQ(o.count, 3u);
        EXPECT_EQ(std::memcmp(o.data, "\x01\x02\x03", 3), 0);
    });
    round(kinds.charsInline, "13 02 4B 52",
          [](const void *v) { EXPECT_EQ(std::memcmp(static_cast<const OctetsInline *>(v)->data, "KR", 2), 0); });
    round(kinds.oidInline, "06 03 2A 86 48", [](const void *v) {
        auto &o = *static_cast<const OidInline *>(v);
        ASSERT_EQ(o.length, 3);
        EXPECT_EQ(o.bytes[2], 0x48);
    });
    round(kinds.textInline, "16 03 61 62 63", [](const void *v) { EXPECT_STREQ(static_cast<const char *>(v), "abc"); });
    round(kinds.textPointer, "16 03 61 62 63", [](const void *v) { EXPECT_STREQ(read_as<const char *>(v), "abc"); });
    // Held in place inside a record: the room is the bound.
    round(kinds.inPlace, "30 17 80 02 00 FF 81 02 41 42 82 02 68 69 A3 09 02 01 01 02 01 02 02 01 03",
          [](const void *v) {
              auto &r = *static_cast<const InPlace *>(v);
              EXPECT_EQ(r.bits.bits, 8u);
              EXPECT_EQ(r.octets.count, 2u);
              EXPECT_STREQ(r.text, "hi");
              EXPECT_EQ(r.present, 0x80);
              ASSERT_EQ(r.numbers.count, 3u);
              EXPECT_EQ(r.numbers.elements[2], 3);
          });
    // On its own an inline record is as long as its contents; in place its room is the bound.
    round(kinds.octetsInline, "04 09 01 02 03 04 05 06 07 08 09", [](const void *v) {
        auto *o = static_cast<const OctetsInline *>(v);
        ASSERT_EQ(o->count, 9u);
        EXPECT_EQ(reinterpret_cast<const unsigned char *>(o)[offsetof(OctetsInline, data) + 8], 9);
    });
    refused(kinds.inPlace, "30 13 80 02 00 FF 81 09 01 02 03 04 05 06 07 08 09 82 02 68 69", 27);
    refused(kinds.textInline, "16 08 61 62 63 64 65 66 67 68", 27);
    refused(kinds.oidInline, "26 03 06 01 2A", 142);
}

TEST_F(KindsTest, FixedStrings) {
    round(kinds.fixedBits, "03 03 04 AB C0", [](const void *v) {
        auto *b = static_cast<const unsigned char *>(v);
        EXPECT_EQ(b[0], 0xAB);
        EXPECT_EQ(b[1], 0xC0);
    });
    round(kinds.fixedChars, "13 02 4F 4B", [](const void *v) {
        EXPECT_EQ(std::memcmp(v, "OK  ", 4), 0);  // padded with blanks
    });
    refused(kinds.fixedChars, "13 05 41 42 43 44 45", 27);
}

TEST_F(KindsTest, PieceLists) {
    // One piece per segment, in order, with the segment's own length.
    round(kinds.pieces31, "24 80 04 02 41 42 04 00 04 01 43 00 00", [](const void *v) {
        const CountedPiece *p = read_as<const CountedPiece *>(v);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->length, 2u);
        EXPECT_EQ(std::memcmp(p->data, "AB", 2), 0);
        ASSERT_NE(p->next, nullptr);
        EXPECT_EQ(p->next->length, 0u);
        EXPECT_EQ(p->next->data, nullptr);
        ASSERT_NE(p->next->next, nullptr);
        EXPECT_EQ(p->next->next->data[0], 'C');
        EXPECT_EQ(p->next->next->next, nullptr);
    });
    round(kinds.pieces32, "04 03 01 02 03", [](const void *v) {
        const InlinePiece *p = read_as<const InlinePiece *>(v);
        ASSERT_EQ(p->length, 3u);
        EXPECT_EQ(p->data[2], 3);
    });
    round(kinds.pieces33, "23 08 03 02 00 0A 03 02 04 F0", [](const void *v) {
        const CountedPiece *p = read_as<const CountedPiece *>(v);
        EXPECT_EQ(p->length, 8u);
        EXPECT_EQ(p->next->length, 4u);
        EXPECT_EQ(p->next->data[0], 0xF0);
    });
    round(kinds.pieces36, "36 09 04 02 61 62 04 03 63 64 65", [](const void *v) {
        const TextPiece *p = read_as<const TextPiece *>(v);
        EXPECT_STREQ(p->text, "ab");
        EXPECT_STREQ(p->next->text, "cde");
    });
    round(kinds.pieces38, "24 06 04 01 41 04 01 42", [](const void *v) {
        const CountedPiece2 *p = read_as<const CountedPiece2 *>(v);
        EXPECT_EQ(p->previous, nullptr);
        ASSERT_NE(p->next, nullptr);
        EXPECT_EQ(p->next->previous, p);
        EXPECT_EQ(p->next->data[0], 'B');
    });
    round(kinds.pieces41, "23 07 03 02 00 0A 03 01 00", [](const void *v) {
        const InlinePiece2 *p = read_as<const InlinePiece2 *>(v);
        EXPECT_EQ(p->length, 8u);
        EXPECT_EQ(p->data[0], 0x0A);
        EXPECT_EQ(p->next->length, 0u);
        EXPECT_EQ(p->next->previous, p);
    });
    round(kinds.pieces43, "16 01 7A", [](const void *v) {
        const TextPiece2 *p = read_as<const TextPiece2 *>(v);
        EXPECT_STREQ(p->text, "z");
        EXPECT_EQ(p->next, nullptr);
    });
    refused(kinds.pieces31, "24 03 13 01 41", 104);
}

TEST_F(KindsTest, TimeTypesTakeTheirTextForm) {
    round(kinds.date, "1F 1F 08 32 30 32 34 30 32 32 39",
          [](const void *v) { EXPECT_STREQ(read_as<const char *>(v), "2024-02-29"); });
    round(kinds.timeOfDay, "1F 20 06 32 33 35 39 30 31",
          [](const void *v) { EXPECT_STREQ(read_as<const char *>(v), "23:59:01"); });
    round(kinds.dateTime, "1F 21 0E 32 30 32 34 30 32 32 39 31 32 33 30 30 35",
          [](const void *v) { EXPECT_STREQ(read_as<const char *>(v), "2024-02-29T12:30:05"); });
    round(kinds.duration, "1F 22 04 31 59 32 4D",
          [](const void *v) { EXPECT_STREQ(read_as<const char *>(v), "P1Y2M"); });
    refused(kinds.date, "1F 1F 07 32 30 32 34 30 32 32", MSG_TIME_MALFORMED);
    // DER asks for the canonical text: PT0H30M says its zero hours.
    refused(kinds.duration, "1F 22 06 54 30 48 33 30 4D", MSG_TIME_VALUE);
}

TEST_F(KindsTest, ListsSinglyDoublyAndHeaded) {
    round(kinds.list, "30 09 02 01 01 02 01 02 02 01 03", [](const void *v) {
        std::vector<int32_t> got;
        for (const IntNode *n = read_as<const IntNode *>(v); n; n = n->next) got.push_back(n->value);
        EXPECT_EQ(got, (std::vector<int32_t>{1, 2, 3}));
    });
    round(kinds.dlist, "30 06 02 01 07 02 01 08", [](const void *v) {
        const IntNode2 *a = read_as<const IntNode2 *>(v);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(a->next, nullptr);
        EXPECT_EQ(a->previous, nullptr);
        EXPECT_EQ(a->next->previous, a);
        EXPECT_EQ(a->next->value, 8);
    });
    round(kinds.headed, "30 06 02 01 07 02 01 08", [](const void *v) {
        auto &head = *static_cast<const IntHead *>(v);
        ASSERT_NE(head.first, nullptr);
        EXPECT_EQ(head.first->value, 7);
        EXPECT_EQ(head.last, head.first->next);
        EXPECT_EQ(head.last->previous, head.first);
        EXPECT_EQ(head.last->next, nullptr);
    });
    round(kinds.headed, "30 00", [](const void *v) {
        auto &head = *static_cast<const IntHead *>(v);
        EXPECT_EQ(head.first, nullptr);
        EXPECT_EQ(head.last, nullptr);
    });
    refused(kinds.list, "30 03 04 01 00", 104);
}

TEST_F(KindsTest, CountedAndInlineArrays) {
    // 70 elements cross the 64-element gathering chunks and come out in order.
    std::string seventy = "30 81 D2";
    for (int i = 0; i < 70; ++i) {
        char part[16];
        std::snprintf(part, sizeof part, " 02 01 %02X", i);
        seventy += part;
    }
    round(kinds.counted, seventy, [](const void *v) {
        auto &a = *static_cast<const IntArray *>(v);
        ASSERT_EQ(a.count, 70u);
        for (int i = 0; i < 70; ++i) EXPECT_EQ(a.elements[i], i);
    });
    round(kinds.counted, "30 00", [](const void *v) {
        EXPECT_EQ(static_cast<const IntArray *>(v)->count, 0u);
        EXPECT_EQ(static_cast<const IntArray *>(v)->elements, nullptr);
    });
    round(kinds.inlineArray, "30 06 02 01 05 02 01 06", [](const void *v) {
        auto &a = *static_cast<const IntInline *>(v);
        ASSERT_EQ(a.count, 2u);
        EXPECT_EQ(a.elements[1], 6);
    });
    round(kinds.setArray, "31 03 02 01 05",
          [](const void *v) { EXPECT_EQ(static_cast<const IntInline *>(v)->count, 1u); });
    round(kinds.pointerArray, "30 09 02 01 01 02 01 02 02 01 03", [](const void *v) {
        const IntInline *a = read_as<const IntInline *>(v);
        ASSERT_EQ(a->count, 3u);
        EXPECT_EQ(a->elements[2], 3);
    });
}

TEST_F(KindsTest, OpenTypesKeptAndTyped) {
    round(kinds.any, "04 02 41 42", [](const void *v) {
        auto &o = *static_cast<const AsnOpen *>(v);
        ASSERT_EQ(o.length, 4u);
        EXPECT_EQ(o.encoding[0], 0x04);
    });
    round(kinds.openList, "30 80 05 00 00 00", [](const void *v) {
        const OpenNode *n = read_as<const OpenNode *>(v);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->length, 6u);
        EXPECT_EQ(n->next, nullptr);
    });
    // Without the typed flag the known type's encoding is kept as it stands.
    round(kinds.typed, "02 01 2A", [](const void *v) {
        auto &o = *static_cast<const TypedOpen *>(v);
        EXPECT_EQ(o.length, 3u);
        EXPECT_EQ(o.decoded, nullptr);
    });
    round(kinds.typedTagged, "A0 03 02 01 2A", [](const void *v) {
        auto &o = *static_cast<const TypedOpen *>(v);
        ASSERT_EQ(o.length, 3u);
        EXPECT_EQ(o.encoding[2], 0x2A);
    });
    asn_set_decode_flags(&ctx, ctx.decodeFlags | 0x400000);
    round(kinds.typedTagged, "A0 03 02 01 2A", [this](const void *v) {
        auto &o = *static_cast<const TypedOpen *>(v);
        EXPECT_EQ(o.pdu, kinds.int32);
        ASSERT_NE(o.decoded, nullptr);
        EXPECT_EQ(*static_cast<const int32_t *>(o.decoded), 42);
        EXPECT_EQ(o.encoding, nullptr);
    });
}

TEST_F(KindsTest, RetaggedOpenTypesKeepTheKnownTypesOwnHeader) {
    struct Case {
        uint16_t pdu;
        const char *encoding;
    } cases[] = {{kinds.retagged, "85 01 07"}, {kinds.retaggedExplicit, "A0 03 85 01 07"}};
    auto keepsInteger = [](const void *v) {
        auto &o = *static_cast<const TypedOpen *>(v);
        ASSERT_EQ(o.length, 3u);
        EXPECT_EQ(hex_of(o.encoding, o.length), "02 01 07");
        EXPECT_EQ(o.decoded, nullptr);
    };
    for (const Case &c : cases) {
        round(c.pdu, c.encoding, keepsInteger);
        // The encoder puts the tag back in place of the kept one.
        void *value = nullptr;
        ASSERT_EQ(decode(c.pdu, hex(c.encoding), &value), 0) << ctx.diagText;
        AsnBuffer out{0, nullptr};
        EXPECT_EQ(asn_encode(&ctx, c.pdu, value, &out), 0) << ctx.diagText;
        EXPECT_EQ(hex_of(out.data, out.length), c.encoding);
        if (out.data) mem_free(&ctx, out.data);
        ASSERT_EQ(asn_free_pdu(&ctx, c.pdu, value), 0);
    }
    asn_set_decode_flags(&ctx, ctx.decodeFlags | 0x400000);
    round(kinds.retaggedExplicit, "A0 03 85 01 07", [](const void *v) {
        auto &o = *static_cast<const TypedOpen *>(v);
        ASSERT_NE(o.decoded, nullptr);
        EXPECT_EQ(*static_cast<const int32_t *>(o.decoded), 7);
    });
    // The tag read must be the re-tagging one.
    refused(kinds.retagged, "02 01 07", 105);
}

TEST_F(KindsTest, ContainedEncodingsAreDecodedAfterTheValue) {
    round(kinds.containing, "04 03 02 01 7F", [](const void *v) {
        auto &c = *static_cast<const Containing *>(v);
        ASSERT_NE(c.decoded, nullptr);
        EXPECT_EQ(*c.decoded, 127);
        EXPECT_EQ(c.encoded.length, 0u);
        EXPECT_EQ(c.encoded.data, nullptr);
    });
    refused(kinds.containing, "04 00", 256);
    refused(kinds.containing, "04 03 04 01 7F", 105);
}

TEST_F(KindsTest, UnknownExtensionsGoToTheHolder) {
    round(kinds.holderSeq, "30 0C 02 01 05 85 01 AA A6 80 05 00 00 00", [](const void *v) {
        auto &r = *static_cast<const WithHolder *>(v);
        EXPECT_EQ(r.a, 5);
        EXPECT_EQ(r.present, 0x40);  // the holder's presence bit
        ASSERT_EQ(r.extensions.unknown.count, 2u);
        EXPECT_EQ(r.extensions.unknown.entries[0].length, 3u);
        EXPECT_EQ(r.extensions.unknown.entries[0].encoding[0], 0x85);
        EXPECT_EQ(r.extensions.unknown.entries[1].length, 6u);
        EXPECT_EQ(r.extensions.presence.bitCount, 2u);
        EXPECT_EQ(r.extensions.presence.bits[0], 0xC0);
    });
    round(kinds.plainExtensible, "30 06 02 01 05 85 01 AA",
          [](const void *v) { EXPECT_EQ(static_cast<const WithHolder *>(v)->a, 5); });
    // Strict decoding refuses what it does not know past the insertion point.
    asn_set_decode_flags(&ctx, ctx.decodeFlags | 0x20000000);
    refused(kinds.plainExtensible, "30 06 02 01 05 85 01 AA", 116);
}

TEST_F(KindsTest, ExtensionGroupNeedsItsMandatoryMembers) {
    round(kinds.grouped, "30 09 02 01 01 80 01 02 81 01 03", [](const void *v) {
        auto &g = *static_cast<const Grouped *>(v);
        EXPECT_EQ(g.present, 0xC0);
        EXPECT_EQ(g.g2, 3);
    });
    round(kinds.grouped, "30 03 02 01 01",
          [](const void *v) { EXPECT_EQ(static_cast<const Grouped *>(v)->present, 0); });
    refused(kinds.grouped, "30 06 02 01 01 80 01 02", 87);
    EXPECT_NE(std::strstr(ctx.diagText, "missing"), nullptr) << ctx.diagText;
}

TEST_F(KindsTest, UnknownAlternativeIsKeptByTheLastOne) {
    round(kinds.choice, "80 01 09", [](const void *v) {
        auto &c = *static_cast<const Choice *>(v);
        EXPECT_EQ(c.choice, 1);
        EXPECT_EQ(c.u.x, 9);
    });
    round(kinds.choice, "87 01 AA", [](const void *v) {
        auto &c = *static_cast<const Choice *>(v);
        EXPECT_EQ(c.choice, 2);
        EXPECT_EQ(c.u.unknown.tag, context(7));
        ASSERT_EQ(c.u.unknown.encoding.length, 3u);
        EXPECT_EQ(c.u.unknown.encoding.encoding[2], 0xAA);
    });
}

TEST_F(KindsTest, ExplicitTagsNestExactly) {
    round(kinds.explicitInt, "A0 03 02 01 05", [](const void *v) { EXPECT_EQ(*static_cast<const int32_t *>(v), 5); });
    round(kinds.explicitInt, "A0 80 02 01 05 00 00",
          [](const void *v) { EXPECT_EQ(*static_cast<const int32_t *>(v), 5); });
    refused(kinds.explicitInt, "A0 04 02 01 05 00", 103);
    refused(kinds.explicitInt, "80 01 05", 121);
    refused(kinds.explicitInt, "A0 80 02 01 05 05 00", 119);
}

TEST_F(KindsTest, EnumerationsStoredAsIndexes) {
    round(kinds.enumIndex, "0A 01 09", [](const void *v) { EXPECT_EQ(*static_cast<const int32_t *>(v), 2); });
    refused(kinds.enumIndex, "0A 01 07", 36);
}

TEST_F(KindsTest, StrictFlagRefusesABitStringWithoutContents) {
    round(kinds.bits, "03 00", [](const void *v) { EXPECT_EQ(static_cast<const AsnBits *>(v)->bitCount, 0u); });
    asn_set_decode_flags(&ctx, ctx.decodeFlags | 0x20000000);
    refused(kinds.bits, "03 00", 107);
}

TEST_F(KindsTest, ExternalStoreRefersToTheInput) {
    Bytes bytes = hex("04 03 41 42 43");
    void *value = nullptr;
    ASSERT_EQ(decode(kinds.external, bytes, &value), 0);
    auto &o = *static_cast<const AsnOctets *>(value);
    EXPECT_EQ(o.data, bytes.data() + 2);  // no copy: the store is the input
    void *copy = nullptr;
    ASSERT_EQ(asn_copy_pdu(&ctx, kinds.external, value, &copy), 0);
    EXPECT_EQ(static_cast<const AsnOctets *>(copy)->data, bytes.data() + 2);
    EXPECT_EQ(asn_free_pdu(&ctx, kinds.external, copy), 0);
    EXPECT_EQ(asn_free_pdu(&ctx, kinds.external, value), 0);
    refused(kinds.external, "24 03 04 01 41", 153);
}

TEST_F(KindsTest, CopyIntoCallerMemory) {
    void *value = nullptr;
    ASSERT_EQ(decode(kinds.list, hex("30 06 02 01 07 02 01 08"), &value), 0);
    alignas(8) unsigned char buffer[256];
    ctx.resultBufferSize = sizeof buffer;
    void *copy = buffer;
    ASSERT_EQ(asn_copy_pdu(&ctx, kinds.list, value, &copy), 0);
    EXPECT_EQ(copy, buffer);
    const IntNode *first = read_as<const IntNode *>(copy);
    ASSERT_NE(first, nullptr);
    EXPECT_GE(reinterpret_cast<const unsigned char *>(first), buffer);
    EXPECT_LT(reinterpret_cast<const unsigned char *>(first), buffer + sizeof buffer);
    EXPECT_EQ(first->next->value, 8);
    // Too small a buffer: the caller's pointer stays, nothing is allocated.
    ctx.resultBufferSize = 16;
    copy = buffer;
    EXPECT_EQ(asn_copy_pdu(&ctx, kinds.list, value, &copy), ASN_RC_BUFFER_FULL);
    EXPECT_EQ(copy, buffer);
    ctx.resultBufferSize = 0;
    EXPECT_EQ(asn_free_pdu(&ctx, kinds.list, value), 0);
}

TEST_F(KindsTest, CopyLeavesOutWhatTheFlagsSay) {
    // Typed and kept: the decoded value and the encoding are both there.
    asn_set_decode_flags(&ctx, ctx.decodeFlags | 0x400000 | 0x40000);
    void *value = nullptr;
    ASSERT_EQ(decode(kinds.typedTagged, hex("A0 03 02 01 2A"), &value), 0);
    auto &open = *static_cast<const TypedOpen *>(value);
    ASSERT_NE(open.encoding, nullptr);
    ASSERT_NE(open.decoded, nullptr);
    const uint32_t base = ctx.decodeFlags;
    struct Case {
        uint32_t flags;
        bool encoding, decoded;
    } cases[] = {{0, true, true}, {0x80000, false, true}, {0x100000, true, false}};
    for (const Case &c : cases) {
        ctx.decodeFlags = base | c.flags;
        void *copy = nullptr;
        ASSERT_EQ(asn_copy_pdu(&ctx, kinds.typedTagged, value, &copy), 0);
        auto &copied = *static_cast<const TypedOpen *>(copy);
        EXPECT_EQ(copied.encoding != nullptr, c.encoding) << c.flags;
        EXPECT_EQ(copied.decoded != nullptr, c.decoded) << c.flags;
        if (copied.decoded) { EXPECT_EQ(*static_cast<const int32_t *>(copied.decoded), 42); }
        ctx.decodeFlags = base;
        EXPECT_EQ(asn_free_pdu(&ctx, kinds.typedTagged, copy), 0);
    }
    EXPECT_EQ(asn_free_pdu(&ctx, kinds.typedTagged, value), 0);
}

int refuse_copy(AsnContext *, const void *, void *) {
    return 1;
}

TEST_F(KindsTest, OpenTypeCopyHookMayRefuse) {
    void *value = nullptr;
    ASSERT_EQ(decode(kinds.typed, hex("02 01 2A"), &value), 0);
    ctx.state->openTypeCopyHook = refuse_copy;
    void *copy = nullptr;
    EXPECT_EQ(asn_copy_pdu(&ctx, kinds.typed, value, &copy), asn_message(33)->returnCode);
    EXPECT_EQ(copy, nullptr);
    ctx.state->openTypeCopyHook = nullptr;
    EXPECT_EQ(asn_free_pdu(&ctx, kinds.typed, value), 0);
}

TEST_F(KindsTest, LenientModeSubstitutesNulCharacters) {
    // The value stays in the caller's buffer after the failed decode, so the
    // substitution can be seen: 127 occurs least often (not at all) in "a b c".
    asn_set_decode_flags(&ctx, ctx.decodeFlags | 0x10);
    alignas(8) unsigned char buffer[64] = {};
    ctx.resultBufferSize = sizeof buffer;
    void *value = buffer;
    Bytes bytes = hex("16 05 61 00 62 00 63");
    int pdu = kinds.textPointer;
    AsnBuffer in{static_cast<uint32_t>(bytes.size()), bytes.data()};
    EXPECT_EQ(asn_decode(&ctx, &pdu, &in, &value), asn_message(115)->returnCode);
    EXPECT_EQ(value, buffer);
    EXPECT_STREQ(read_as<const char *>(buffer),
                 "a\x7F"
                 "b\x7F"
                 "c");
    ctx.resultBufferSize = 0;
}

// OpenSSL's encodings (decode_vectors.txt, checked against OpenSSL by
// test_decode_vectors.py) through every type that holds them: decoded,
// copied, and the copy encoded back to the same octets under DER.
TEST_F(KindsTest, OpenSslEncodingsRoundTripThroughEveryLayout) {
    const std::map<std::string, uint16_t> types = {
        {"arcsInline", kinds.arcsInline},
        {"arcsList", kinds.arcsList},
        {"arcsPointer", kinds.arcsPointer},
        {"oidInline", kinds.oidInline},
        {"bits", kinds.bits},
        {"bitsInline", kinds.bitsInline},
        {"pieces31", kinds.pieces31},
        {"pieces32", kinds.pieces32},
        {"pieces33", kinds.pieces33},
        {"pieces36", kinds.pieces36},
        {"pieces38", kinds.pieces38},
        {"pieces41", kinds.pieces41},
        {"pieces43", kinds.pieces43},
        {"octets", kinds.octets},
        {"octetsInline", kinds.octetsInline},
        {"charsInline", kinds.charsInline},
        {"fixedChars", kinds.fixedChars},
        {"textInline", kinds.textInline},
        {"textPointer", kinds.textPointer},
        {"int32", kinds.int32},
        {"enumIndex", kinds.enumIndex},
        {"list", kinds.list},
        {"dlist", kinds.dlist},
        {"headed", kinds.headed},
        {"counted", kinds.counted},
        {"inlineArray", kinds.inlineArray},
        {"pointerArray", kinds.pointerArray},
        {"setArray", kinds.setArray},
    };
    std::ifstream file("decoder/decode_vectors.txt");
    ASSERT_TRUE(file.is_open());
    std::string line;
    size_t rounds = 0;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string names, generator, octets;
        words >> names >> generator >> octets;
        Bytes expected = hex(octets);
        std::stringstream list(names);
        for (std::string name; std::getline(list, name, ',');) {
            SCOPED_TRACE(generator + " as " + name);
            ASSERT_EQ(types.count(name), 1u);
            int pdu = types.at(name);
            void *value = nullptr, *copy = nullptr;
            ASSERT_EQ(decode(pdu, expected, &value), 0) << ctx.diagText;
            ASSERT_EQ(asn_copy_pdu(&ctx, pdu, value, &copy), 0) << ctx.diagText;
            ASSERT_EQ(asn_free_pdu(&ctx, pdu, value), 0);
            AsnBuffer out{0, nullptr};
            EXPECT_EQ(asn_encode(&ctx, pdu, copy, &out), 0) << ctx.diagText;
            EXPECT_EQ(hex_of(out.data, out.length), hex_of(expected));
            if (out.data) mem_free(&ctx, out.data);
            ASSERT_EQ(asn_free_pdu(&ctx, pdu, copy), 0);
            ++rounds;
        }
    }
    EXPECT_GE(rounds, 40u);
}

}  // namespace
