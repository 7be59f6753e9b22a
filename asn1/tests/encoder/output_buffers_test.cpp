// The encoder's output buffers: chunks of the manager and the caller's
// buffer, filled forwards and backwards, nested levels whose pieces are
// sorted and put back, the joins, and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "../../src/encoder/ber_encoder.h"
#include "encoder_test_support.h"

namespace {

using namespace enctest;
using ber_encoder::Encoder;

class OutputBuffers : public CountedContext {
protected:
    // Runs writes on an encoder over the caller's buffer (or chunks when
    // NULL); the finished octets, or the code of the raise.
    template <class Writes>
    int run_output(bool forwards, unsigned char *buffer, uint32_t size, bool atStart, Writes &&writes, Bytes *result,
                   unsigned char **where = nullptr) {
        return run([&] {
            Encoder e(&ctx, 0, forwards);
            e.open(buffer, size);
            writes(e);
            unsigned char *data = nullptr;
            uint32_t length = e.finish(atStart, &data);
            result->assign(data, data + length);
            if (where) *where = data;
            if (!buffer && data) mem_free(&ctx, data);
        });
    }
    void put_text(Encoder &e, const char *text) {
        e.put_octets(reinterpret_cast<const unsigned char *>(text), static_cast<uint32_t>(std::strlen(text)));
    }
};

TEST(SortGaps, AlternateFibonacciNumbersDownToOne) {
    uint32_t gaps[24];
    ASSERT_EQ(mem_sort_gaps(100, gaps), 5u);
    EXPECT_EQ(std::vector<uint32_t>(gaps, gaps + 5), (std::vector<uint32_t>{55, 21, 8, 3, 1}));
    ASSERT_EQ(mem_sort_gaps(10, gaps), 2u);
    EXPECT_EQ(gaps[0], 3u);
    EXPECT_EQ(gaps[1], 1u);
    ASSERT_EQ(mem_sort_gaps(2, gaps), 1u);
    EXPECT_EQ(gaps[0], 1u);
    EXPECT_EQ(mem_sort_gaps(1, gaps), 0u) << "one entry is not sorted";
    ASSERT_EQ(mem_sort_gaps(13, gaps), 3u);
    EXPECT_EQ(gaps[0], 8u);
    ASSERT_EQ(mem_sort_gaps(0xFFFFFFFFu, gaps), 23u);
    EXPECT_EQ(gaps[0], 1836311903u);
}

// A level of entries that point at the given octet strings.
struct Level {
    explicit Level(const std::vector<Bytes> &pieces) : data(pieces) {
        table =
            static_cast<AsnAllocTable *>(std::calloc(1, sizeof(AsnAllocTable) + pieces.size() * sizeof(AsnAllocEntry)));
        table->count = static_cast<uint32_t>(pieces.size());
        for (size_t i = 0; i < pieces.size(); ++i) {
            auto n = static_cast<uint32_t>(data[i].size());
            table->entries[i] = {data[i].data(), n, n};
        }
    }
    ~Level() { std::free(table); }
    std::vector<std::string> order() const {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < table->count; ++i)
            out.push_back(
                hex_of(static_cast<const unsigned char *>(table->entries[i].pointer), table->entries[i].used));
        return out;
    }
    std::vector<Bytes> data;
    AsnAllocTable *table;
};

TEST(SortEncodings, PlainOrderIsOctetOrderShorterFirst) {
    Level level({hex("30 01"), hex("30 00"), hex("02 01 05 00"), hex("02 01 05"), {}});
    mem_sort_encodings(nullptr, level.table, 0);
    EXPECT_EQ(level.order(), (std::vector<std::string>{"", "02 01 05", "02 01 05 00", "30 00", "30 01"}));
}

TEST(SortEncodings, TagOrderDisregardsTheConstructedBit) {
    Level level({hex("A1 03 02 01 05"), hex("30 00"), hex("80 01 07"), hex("02 01 01"), hex("22 00")});
    mem_sort_encodings(nullptr, level.table, 0x20);
    // 22 00 and 02 01 01 have equal first octets under the mask; the next octet decides.
    EXPECT_EQ(level.order(), (std::vector<std::string>{"22 00", "02 01 01", "30 00", "80 01 07", "A1 03 02 01 05"}));
    // Equal under the mask: the original order stays.
    Level same({hex("22 01 AA"), hex("02 01 AB"), hex("02 01 AA")});
    mem_sort_encodings(nullptr, same.table, 0x20);
    EXPECT_EQ(same.order(), (std::vector<std::string>{"22 01 AA", "02 01 AA", "02 01 AB"}));
}

TEST(SortEncodings, HundredEntriesAgreeWithAStableSort) {
    std::mt19937 random(7);
    std::vector<Bytes> pieces;
    for (int i = 0; i < 100; ++i) {
        Bytes b(1 + random() % 4);
        for (auto &octet : b) octet = static_cast<unsigned char>(random() % 3);
        pieces.push_back(b);
    }
    Level level(pieces);
    mem_sort_encodings(nullptr, level.table, 0);
    std::vector<Bytes> expected = pieces;
    std::stable_sort(expected.begin(), expected.end());
    std::vector<std::string> want;
    for (const Bytes &b : expected) want.push_back(hex_of(b));
    EXPECT_EQ(level.order(), want);
}

TEST_F(OutputBuffers, ChunksJoinInOrderBothWays) {
    asn_set_block_size(&ctx, 64);
    Bytes data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
    for (bool forwards : {true, false}) {
        Bytes out;
        ASSERT_EQ(run_output(
                      forwards, nullptr, 0, false,
                      [&](Encoder &e) {
                          // In pieces of uneven size, in the order of the direction.
                          size_t at = 0;
                          std::vector<std::pair<size_t, size_t>> parts;
                          for (size_t n = 1; at < data.size(); n = n % 97 + 13) {
                              size_t k = std::min(n, data.size() - at);
                              parts.push_back({at, k});
                              at += k;
                          }
                          if (!forwards) std::reverse(parts.begin(), parts.end());
                          for (auto [from, k] : parts) e.put_octets(data.data() + from, static_cast<uint32_t>(k));
                      },
                      &out),
                  0)
            << ctx.diagText;
        EXPECT_EQ(out, data) << (forwards ? "forwards" : "backwards");
    }
}

TEST_F(OutputBuffers, CallersBufferKeepsTheEncodingAtTheAskedEnd) {
    unsigned char buffer[16];
    Bytes out;
    unsigned char *where = nullptr;
    ASSERT_EQ(run_output(
                  false, buffer, sizeof buffer, true, [&](Encoder &e) { put_text(e, "ABCDE"); }, &out, &where),
              0);
    EXPECT_EQ(where, buffer) << "moved to the first octet";
    EXPECT_EQ(std::string(out.begin(), out.end()), "ABCDE");
    ASSERT_EQ(run_output(
                  false, buffer, sizeof buffer, false, [&](Encoder &e) { put_text(e, "ABCDE"); }, &out, &where),
              0);
    EXPECT_EQ(where, buffer + 11) << "stays at the end";
    ASSERT_EQ(run_output(
                  true, buffer, sizeof buffer, false, [&](Encoder &e) { put_text(e, "ABCDE"); }, &out, &where),
              0);
    EXPECT_EQ(where, buffer + 11) << "forwards, moved to the end";
    EXPECT_EQ(std::string(out.begin(), out.end()), "ABCDE");
}

TEST_F(OutputBuffers, CallersBufferTooSmallRaisesMessage1) {
    unsigned char buffer[10];
    Bytes out;
    for (bool forwards : {true, false}) {
        EXPECT_EQ(run_output(
                      forwards, buffer, sizeof buffer, false, [&](Encoder &e) { put_text(e, "ABCDEFGHIJK"); }, &out),
                  ASN_RC_BUFFER_FULL);
        EXPECT_EQ(ctx.state->lastMessage, 1);
        ctx.memOps->outputDiscard(&ctx);
        EXPECT_EQ(run_output(
                      forwards, buffer, sizeof buffer, false, [&](Encoder &e) { put_text(e, "ABCDEFGHIJ"); }, &out),
                  0);
    }
}

TEST_F(OutputBuffers, BufferAndSizeMustAgree) {
    unsigned char buffer[4];
    Bytes out;
    EXPECT_EQ(run_output(
                  false, buffer, 0, false, [](Encoder &) {}, &out),
              ASN_RC_INTERNAL);
    EXPECT_EQ(ctx.state->lastMessage, 49);
    EXPECT_EQ(run_output(
                  false, nullptr, 4, false, [](Encoder &) {}, &out),
              ASN_RC_INTERNAL);
    ctx.memOps->outputDiscard(&ctx);
}

// Pieces between a push and a pop come back sorted, in place of the level,
// with what was written before and after them around them.
TEST_F(OutputBuffers, LevelsSortTheirPiecesInPlace) {
    struct Case {
        bool forwards;
        bool callerBuffer;
        uint32_t blockSize;
    } cases[] = {{true, false, 0}, {false, false, 0},  {true, true, 0},
                 {false, true, 0}, {false, false, 32}, {true, false, 32}};
    const char *pieces[] = {"P3-", "P1-long-piece-that-crosses-a-small-chunk-", "P2-"};
    for (const Case &c : cases) {
        asn_set_block_size(&ctx, c.blockSize);
        unsigned char buffer[200];
        Bytes out;
        int rc = run_output(
            c.forwards, c.callerBuffer ? buffer : nullptr, c.callerBuffer ? sizeof buffer : 0, true,
            [&](Encoder &e) {
                put_text(e, c.forwards ? "head-" : "-tail");
                e.level_push();
                for (const char *p : pieces) {
                    put_text(e, p);
                    e.level_join();
                }
                e.level_sort_merge(0);
                put_text(e, c.forwards ? "-tail" : "head-");
            },
            &out);
        ASSERT_EQ(rc, 0) << ctx.diagText;
        std::string text(out.begin(), out.end());
        std::string sorted = "head-P1-long-piece-that-crosses-a-small-chunk-P2-P3--tail";
        EXPECT_EQ(text, sorted) << "forwards " << c.forwards << " caller's buffer " << c.callerBuffer << " block "
                                << c.blockSize;
    }
}

TEST_F(OutputBuffers, NestedLevelsAndAnEmptyLevel) {
    Bytes out;
    ASSERT_EQ(run_output(
                  false, nullptr, 0, false,
                  [&](Encoder &e) {
                      e.level_push();
                      e.level_sort_merge(0);  // nothing collected
                      e.level_push();
                      put_text(e, "B");
                      e.level_join();
                      e.level_push();
                      put_text(e, "y");
                      e.level_join();
                      put_text(e, "x");
                      e.level_join();
                      e.level_sort_merge(0);
                      put_text(e, "A");
                      e.level_join();
                      e.level_sort_merge(0);
                  },
                  &out),
              0)
        << ctx.diagText;
    EXPECT_EQ(std::string(out.begin(), out.end()), "AxyB");
    ASSERT_EQ(run_output(
                  true, nullptr, 0, false,
                  [&](Encoder &e) {
                      e.level_push();
                      e.level_sort_merge(0);
                  },
                  &out),
              0);
    EXPECT_TRUE(out.empty());
}

TEST_F(OutputBuffers, WriteAcrossChunksAndIntoTheCallersBuffer) {
    asn_set_block_size(&ctx, 32);
    Bytes data(150);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>('a' + i % 26);
    unsigned char buffer[160];
    for (bool forwards : {true, false}) {
        for (unsigned char *callerBuffer : {static_cast<unsigned char *>(nullptr), buffer}) {
            Bytes out;
            ASSERT_EQ(run_output(
                          forwards, callerBuffer, callerBuffer ? sizeof buffer : 0, true,
                          [&](Encoder &e) {
                              put_text(e, forwards ? "<" : ">");
                              e.put_external(data.data(), static_cast<uint32_t>(data.size()), true);
                              put_text(e, forwards ? ">" : "<");
                          },
                          &out),
                      0)
                << ctx.diagText;
            Bytes want{'<'};
            want.insert(want.end(), data.begin(), data.end());
            want.push_back('>');
            EXPECT_EQ(out, want) << "forwards " << forwards;
        }
    }
    Bytes out;
    EXPECT_EQ(run_output(
                  true, buffer, 100, true, [&](Encoder &e) { e.put_external(data.data(), 150, true); }, &out),
              ASN_RC_BUFFER_FULL);
    ctx.memOps->outputDiscard(&ctx);
    EXPECT_EQ(run_output(
                  true, nullptr, 0, true, [&](Encoder &e) { e.put_external(nullptr, 5, true); }, &out),
              asn_message(72)->returnCode);
    ctx.memOps->outputDiscard(&ctx);
}

// Compression is framed by the manager and done by the context's hooks,
// which nothing in the library installs.
int copy_compress(AsnContext *, void *to, uint32_t *toSize, const void *from, uint32_t fromSize, void *) {
    if (fromSize > *toSize) return -3;
    std::memcpy(to, from, fromSize);
    *toSize = fromSize;
    return 0;
}

TEST_F(OutputBuffers, CompressedOutputNeedsHooksAndIsFramed) {
    ctx.encodeFlags |= FLAG_COMPRESSED;
    Bytes out;
    EXPECT_EQ(run_output(
                  false, nullptr, 0, false, [&](Encoder &e) { put_text(e, "ABC"); }, &out),
              ASN_RC_DATA_ERROR);
    EXPECT_EQ(ctx.state->lastMessage, 251);
    ctx.memOps->outputDiscard(&ctx);
    int argument = 0;
    ctx.state->compressHook = copy_compress;
    ctx.state->compressArg = &argument;
    ASSERT_EQ(run_output(
                  false, nullptr, 0, false, [&](Encoder &e) { put_text(e, "ABC"); }, &out),
              0)
        << ctx.diagText;
    EXPECT_EQ(hex_of(out), "03 03 41 42 43");
    unsigned char buffer[8];
    ASSERT_EQ(run_output(
                  false, buffer, sizeof buffer, false, [&](Encoder &e) { put_text(e, "ABC"); }, &out),
              0);
    EXPECT_EQ(hex_of(out), "03 03 41 42 43");
    ctx.state->compressHook = nullptr;
    ctx.state->compressArg = nullptr;
}

}  // namespace
