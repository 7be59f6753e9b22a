// The memory manager's decoding half: area, tracked blocks, stack, input.
#include "test_support.h"

namespace {

class Memory : public CountedContext {
protected:
    void SetUp() override {
        CountedContext::SetUp();
        ops = ctx.memOps;
    }
    const AsnMemoryOps *ops = nullptr;
};

TEST_F(Memory, OperationTableHasFixedResults) {
    int dummy = 0;
    EXPECT_EQ(ops->wholeInput(&ctx, &dummy), nullptr);
    EXPECT_EQ(ops->slot20(&ctx, &dummy, nullptr), &dummy);
    EXPECT_EQ(ops->slot21(&ctx, nullptr, &dummy, nullptr), &dummy);
    EXPECT_EQ(ops->slot35(&ctx, nullptr, nullptr), 0);
    EXPECT_EQ(ops->slot38(&ctx, nullptr), 0);
    EXPECT_EQ(ops->slot42(&ctx, nullptr), 48);
    EXPECT_EQ(ops->slot43(&ctx, nullptr), 47);
    EXPECT_EQ(ops->slot44(&ctx, nullptr), 57);
    EXPECT_EQ(ops->slot45(&ctx), 56);
    EXPECT_EQ(ops->slot46(&ctx, nullptr), 60);
    EXPECT_EQ(ops->slot47(&ctx), 59);
    EXPECT_EQ(ops->slot49(&ctx), 0);
    const unsigned char bytes[] = {7, 8, 9};
    EXPECT_EQ(ops->inputByte(&ctx, bytes, 2), 9);
}

TEST_F(Memory, ZeroSizedResultRaises46) {
    ops->resultBegin(&ctx, nullptr, 0, 0);
    EXPECT_EQ(run([&] { ops->allocResult(&ctx, 0); }), ASN_RC_INTERNAL);
    EXPECT_EQ(ctx.state->lastMessage, MSG_ZERO_ALLOCATION);
    ops->resultDiscard(&ctx);
}

TEST_F(Memory, BlockSizeLimitsRequestsAndStackChunks) {
    asn_set_block_size(&ctx, 100);
    EXPECT_EQ(ctx.stackChunkBytes, 96u);
    ops->resultBegin(&ctx, nullptr, 0, 0);
    EXPECT_EQ(run([&] { ops->allocResult(&ctx, 100); }), 0);
    EXPECT_EQ(run([&] { ops->allocResult(&ctx, 101); }), ASN_RC_INTERNAL);
    EXPECT_EQ(ctx.state->lastMessage, MSG_ALLOCATION_TOO_LARGE);
    ops->resultDiscard(&ctx);
}

TEST_F(Memory, SizesNearTheTopAreRefusedBeforeRounding) {
    ops->resultBegin(&ctx, nullptr, 0, 0);
    for (uint32_t size : {0xFFFFFFF9u, 0xFFFFFFFFu, 0x80000000u}) {
        EXPECT_EQ(run([&] { ops->allocResult(&ctx, size); }), ASN_RC_INTERNAL) << size;
        EXPECT_EQ(ctx.state->lastMessage, MSG_ALLOCATION_TOO_LARGE);
    }
    ops->sessionBegin(&ctx);
    EXPECT_EQ(run([&] { ops->allocBlock(&ctx, 0xFFFFFFFDu); }), ASN_RC_INTERNAL);
    ops->sessionEnd(&ctx);
    ops->resultDiscard(&ctx);
}

TEST_F(Memory, CallersBufferRunsOut) {
    alignas(8) unsigned char buffer[64];
    ops->resultBegin(&ctx, buffer, sizeof buffer, 0);
    void *first = nullptr;
    EXPECT_EQ(run([&] { first = ops->allocResult(&ctx, 40); }), 0);
    EXPECT_EQ(first, buffer);
    EXPECT_EQ(run([&] { ops->allocResult(&ctx, 30); }), ASN_RC_BUFFER_FULL);
    EXPECT_EQ(ctx.state->lastMessage, MSG_BUFFER_FULL);
    uint32_t room = 0;
    EXPECT_EQ(ops->resultRoom(&ctx, &room), buffer + 40);
    EXPECT_EQ(room, 24u);
    void *value = buffer;
    EXPECT_EQ(ops->resultEnd(&ctx, &value), 40u);
    EXPECT_EQ(value, buffer);
}

TEST_F(Memory, OverallLimitApplies) {
    ops->resultBegin(&ctx, nullptr, 0, 32);
    EXPECT_EQ(run([&] { ops->allocResult(&ctx, 16); }), 0);
    EXPECT_EQ(run([&] { ops->allocResult(&ctx, 24); }), ASN_RC_BUFFER_FULL);
    ops->resultDiscard(&ctx);
}

TEST_F(Memory, DiscardReleasesEveryResultBlockAndEndKeepsThem) {
    ops->resultBegin(&ctx, nullptr, 0, 0);
    std::vector<void *> blocks;
    ASSERT_EQ(run([&] {
                  for (int i = 0; i < 100; ++i) blocks.push_back(ops->allocResult(&ctx, 24));
              }),
              0);
    for (void *b : blocks) EXPECT_EQ(static_cast<unsigned char *>(b)[23], 0) << "zeroed";
    ops->resultDiscard(&ctx);
    EXPECT_TRUE(counter.live.empty());
    EXPECT_EQ(ctx.resultHandedOut, 0u);

    ops->resultBegin(&ctx, nullptr, 0, 0);
    void *value = nullptr;
    ASSERT_EQ(run([&] { value = ops->allocResult(&ctx, 8); }), 0);
    EXPECT_EQ(ops->resultEnd(&ctx, &value), 8u);
    EXPECT_EQ(counter.live.size(), 1u) << "the value's block outlives the area";
    ops->freeValueBlock(&ctx, value);
}

TEST_F(Memory, EmptyAreaEndsWithNoValue) {
    ops->resultBegin(&ctx, nullptr, 0, 0);
    void *value = &ctx;
    EXPECT_EQ(ops->resultEnd(&ctx, &value), 0u);
    EXPECT_EQ(value, nullptr);
}

TEST_F(Memory, TrackedBlocksReleaseSinglyAndAtSessionEnd) {
    ops->sessionBegin(&ctx);
    void *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_EQ(run([&] {
                  a = ops->allocBlock(&ctx, 10);
                  b = ops->allocBlock(&ctx, 20);
                  c = ops->allocBlock(&ctx, 30);
              }),
              0);
    EXPECT_EQ(ops->blockPtr(&ctx, b), b);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
    ops->blockRelease(&ctx, b, 1);
    ops->blockRelease(&ctx, c, 0);
    EXPECT_EQ(counter.live.size(), 3u) << "blocks a and c and the session table";
    ops->blockRelease(&ctx, c, 1);
    ASSERT_EQ(run([&] { c = ops->allocBlock(&ctx, 5); }), 0);
    ops->sessionEnd(&ctx);
    EXPECT_TRUE(counter.live.empty());
}

TEST_F(Memory, StackIsLastInFirstOutAcrossChunks) {
    asn_set_block_size(&ctx, 100);
    ASSERT_EQ(run([&] {
                  for (uintptr_t i = 1; i <= 200; ++i) ops->push(&ctx, i);
              }),
              0);
    for (uintptr_t i = 200; i >= 1; --i) {
        uintptr_t word = 0;
        ASSERT_EQ(run([&] { ops->pop(&ctx, &word, nullptr); }), 0);
        ASSERT_EQ(word, i);
    }
    uintptr_t untouched = 77;
    EXPECT_EQ(run([&] { ops->pop(&ctx, &untouched, nullptr); }), ASN_RC_INTERNAL);
    EXPECT_EQ(ctx.state->lastMessage, MSG_INCONSISTENT_CALL);
    ASSERT_EQ(run([&] { ops->push(&ctx, 0); }), 0);
    ASSERT_EQ(run([&] { ops->pop(&ctx, &untouched, nullptr); }), 0);
    EXPECT_EQ(untouched, 77u) << "a popped 0 leaves the output unchanged";
}

TEST_F(Memory, EmptyStackPopRaises49) {
    uintptr_t word = 0;
    EXPECT_EQ(run([&] { ops->pop(&ctx, &word, nullptr); }), ASN_RC_INTERNAL);
    EXPECT_EQ(ctx.state->lastMessage, MSG_INCONSISTENT_CALL);
}

TEST_F(Memory, InputTakeIsBoundsChecked) {
    const unsigned char bytes[] = {1, 2, 3, 4, 5, 6};
    const unsigned char *data = bytes;
    uint32_t length = sizeof bytes;
    EXPECT_EQ(ops->inputOpen(&ctx, &data, &length), bytes);
    const unsigned char *base = bytes, *out = nullptr;
    uint32_t pos = 2, len = 3;
    ASSERT_EQ(run([&] { ops->inputTake(&ctx, &base, &out, &pos, &len); }), 0);
    EXPECT_EQ(out, bytes + 2);
    EXPECT_EQ(pos, 5u);
    EXPECT_EQ(len, 6u);
    len = 2;
    EXPECT_EQ(run([&] { ops->inputTake(&ctx, &base, &out, &pos, &len); }), ASN_RC_MORE_INPUT);
    EXPECT_EQ(ctx.state->lastMessage, MSG_MORE_INPUT);
    pos = 0xFFFFFFFF;
    len = 2;
    EXPECT_EQ(run([&] { ops->inputTakeAt(&ctx, &base, &out, &pos, &len, nullptr); }), ASN_RC_MORE_INPUT);
    const unsigned char *end = nullptr;
    uint32_t left = 0;
    ASSERT_EQ(run([&] { left = ops->inputClose(&ctx, &end, 4); }), 0);
    EXPECT_EQ(left, 2u);
    EXPECT_EQ(end, bytes + 4);
    EXPECT_EQ(run([&] { ops->inputClose(&ctx, &end, 7); }), ASN_RC_MORE_INPUT);
    EXPECT_EQ(run([&] { ops->inputMore(&ctx); }), ASN_RC_MORE_INPUT);
}

int copy_decompress(AsnContext *, void *destination, uint32_t *size, const void *source, uint32_t sourceSize, void *) {
    if (sourceSize > *size) return -3;
    std::memcpy(destination, source, sourceSize);
    *size = sourceSize;
    return 0;
}

TEST_F(Memory, CompressedInputNeedsItsHooks) {
    asn_set_decode_flags(&ctx, FLAG_COMPRESSED);
    const unsigned char frame[] = {0x03, 0x03, 'a', 'b', 'c'};
    const unsigned char *data = frame;
    uint32_t length = sizeof frame;
    EXPECT_EQ(run([&] { ops->inputOpen(&ctx, &data, &length); }), ASN_RC_DATA_ERROR);
    EXPECT_EQ(ctx.state->lastMessage, MSG_NO_COMPRESSION_HOOK);

    int argument = 0;
    ctx.state->decompressHook = copy_decompress;
    ctx.state->compressArg = &argument;
    ASSERT_EQ(run([&] { ops->inputOpen(&ctx, &data, &length); }), 0);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(std::memcmp(data, "abc", 3), 0);
    const unsigned char *end = nullptr;
    uint32_t left = 0;
    ASSERT_EQ(run([&] { left = ops->inputClose(&ctx, &end, 3); }), 0);
    EXPECT_EQ(end, frame + sizeof frame);
    EXPECT_EQ(left, 0u);

    const unsigned char longNumber[] = {0x81, 0x81, 0x81, 0x81, 0x81, 0x01, 0x00, 0x00};
    data = longNumber;
    length = sizeof longNumber;
    EXPECT_EQ(run([&] { ops->inputOpen(&ctx, &data, &length); }), ASN_RC_DATA_ERROR);
    EXPECT_EQ(ctx.state->lastMessage, MSG_BAD_COMPRESSION_FRAME);

    const unsigned char failing[] = {0x02, 0x03, 'a', 'b', 'c'};
    data = failing;
    length = sizeof failing;
    EXPECT_EQ(run([&] { ops->inputOpen(&ctx, &data, &length); }), ASN_RC_DATA_ERROR);
    EXPECT_EQ(ctx.state->lastMessage, MSG_COMPRESSION_HOOK_FAILED);
}

TEST_F(Memory, AllocatorFailureRaisesOutOfMemory) {
    ops->resultBegin(&ctx, nullptr, 0, 0);
    counter.failAfter = 0;
    EXPECT_EQ(run([&] { ops->allocResult(&ctx, 8); }), ASN_RC_OUT_OF_MEMORY);
    EXPECT_EQ(ctx.state->lastMessage, MSG_OUT_OF_MEMORY);
    counter.failAfter = SIZE_MAX;
    ops->resultDiscard(&ctx);
}

TEST_F(Memory, HooksReadBackAndGettersRefuseNull) {
    AsnHookAlloc a = nullptr;
    AsnHookRelease r = nullptr;
    EXPECT_EQ(ops->getHooks(&ctx, &a, &r, nullptr), &ctx);
    EXPECT_EQ(a, BlockCounter::allocate);
    EXPECT_EQ(r, BlockCounter::release);
    EXPECT_EQ(asn_get_relax_flags(nullptr), -1);
    EXPECT_EQ(asn_set_relax_flags(nullptr, 1), ASN_RC_BAD_ARGUMENT);
    EXPECT_EQ(asn_set_relax_flags(&ctx, 0x8000), 0);
    EXPECT_EQ(asn_get_relax_flags(&ctx), 0x8000);
    EXPECT_EQ(asn_get_compression(nullptr, nullptr, nullptr, nullptr), ASN_RC_BAD_ARGUMENT);
}

TEST(Base128, ReadWriteAndSize) {
    struct Case {
        uint32_t value;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {{0, {0x00}},
                          {127, {0x7F}},
                          {128, {0x81, 0x00}},
                          {113549, {0x86, 0xF7, 0x0D}},
                          {0xFFFFFFFF, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}}};
    for (const Case &c : cases) {
        uint32_t n = asn_base128_size(c.value);
        ASSERT_EQ(n, c.bytes.size()) << c.value;
        unsigned char out[5];
        asn_write_base128(out, c.value, n);
        EXPECT_EQ(std::vector<unsigned char>(out, out + n), c.bytes);
        uint32_t length = static_cast<uint32_t>(c.bytes.size());
        EXPECT_EQ(asn_read_base128(c.bytes.data(), &length), n);
        EXPECT_EQ(length, c.value);
    }
    const unsigned char unfinished[] = {0x81, 0x82};
    uint32_t length = 2;
    EXPECT_EQ(asn_read_base128(unfinished, &length), 0u);
}

}  // namespace
