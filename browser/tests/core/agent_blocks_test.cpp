/*
 * Checks the agent block layouts byte by byte: where the host and port land, how long texts are
 * cut, and that the exception list keeps a terminator and zero padding whatever its character
 * count.
 */
#include "agent_blocks.h"

#include <gtest/gtest.h>

#include <string>

namespace browser {
namespace {

TEST(HostRegistrationBlock, HostAtZeroAndPortAt128) {
    const HostBlock block = HostRegistrationBlock("bank.example", "443");
    EXPECT_EQ(std::string(block.data()), "bank.example");
    EXPECT_EQ(std::string(block.data() + kPortOffset), "443");
    // The last byte stays zero because the port is cut to 127 bytes from offset 128.
    EXPECT_EQ(block[255], '\0');
}

// A 200-byte host is cut to 127 bytes, so it never runs into the port at offset 128.
TEST(HostRegistrationBlock, LongTextsAreCutTo127BytesAndLeaveThePortIntact) {
    const HostBlock block = HostRegistrationBlock(std::string(200, 'h'), "8443");
    EXPECT_EQ(std::string(block.data()), std::string(127, 'h'));
    EXPECT_EQ(std::string(block.data() + kPortOffset), "8443");
    const HostBlock longPort = HostRegistrationBlock("h", std::string(300, '9'));
    EXPECT_EQ(std::string(longPort.data() + kPortOffset), std::string(127, '9'));
}

TEST(ExceptProxyListBlock, UpTo4095CharactersAreSent) {
    const std::string list(4095, 'x');
    const auto block = ExceptProxyListBlock(list.size(), list);
    ASSERT_TRUE(block);
    EXPECT_EQ(std::string(block->data()), list);
    // 4096 characters leave no room for the terminator and are refused.
    EXPECT_FALSE(ExceptProxyListBlock(4096, std::string(4096, 'x')));
}

TEST(ExceptProxyListBlock, MultiByteTextIsCutToTheBlock) {
    // 3000 characters of two bytes each: allowed by count, cut to the block's 4095 bytes.
    const std::string bytes(6000, '\xB0');
    const auto block = ExceptProxyListBlock(3000, bytes);
    ASSERT_TRUE(block);
    // 6000 bytes cut to 4095 leave the final byte as the terminator.
    EXPECT_EQ(std::string(block->data()).size(), 4095u);
    EXPECT_EQ(block->back(), '\0');
}

TEST(ExceptProxyListBlock, TheRestOfTheBlockIsZero) {
    const auto block = ExceptProxyListBlock(9, "*.example");
    ASSERT_TRUE(block);
    for (std::size_t i = 9; i < block->size(); ++i) ASSERT_EQ((*block)[i], '\0') << i;
}

}  // namespace
}  // namespace browser
