#include "agent_text.h"

#include <gtest/gtest.h>

namespace agentlink {
namespace {

TEST(ControlChannelText, CarriesTheMessageWithoutCopyData) {
    EXPECT_EQ(ControlChannelText(kProxyStart, 100, nullptr, 200),
              "SENDMESSAGE MSG=1035 PARAM=100 COPYDATA=NONE LPARAM=200");
}

TEST(ControlChannelText, CopyDataTravelsUpToItsFirstZeroByte) {
    const char block[] = "bank.example\0\0\0\0443";
    const CopyDataView view{99, 256, std::string_view(block, sizeof block)};
    EXPECT_EQ(ControlChannelText(kWmCopyData, 0, &view, 0),
              "SENDMESSAGE MSG=74 PARAM=0 COPYDATA=99$256$bank.example LPARAM=0");
    const std::string longData(3000, 'x');
    const CopyDataView big{100, 4096, longData};
    EXPECT_EQ(ControlChannelText(kWmCopyData, 0, &big, 0),
              "SENDMESSAGE MSG=74 PARAM=0 COPYDATA=100$4096$" + std::string(1023, 'x') + " LPARAM=0");
}

TEST(ShapeWindowMessage, EachNumberCarriesItsOwnArguments) {
    const struct {
        unsigned message;
        std::intptr_t w, l;
    } cases[] = {
        {kWmDestroy, 5, 0},
        {kWmCopyData, 0, 999},
        {kProxyStart, 5, 6},
        {kProxyClose, 5, 6},
        {kProxyCloseSessions, 5, 6},
        {kProxyReloadEncFilter, 0, 0},
        {kProxyKeepAliveOff, 0, 0},
        {kProxyWsAutoClose, 0, 0},
        {kProxyCloseCertDialog, 0, 0},
        {kProxyCompulsionDestroy, 5, 0},
    };
    for (const auto &c : cases) {
        const auto shaped = ShapeWindowMessage(c.message, 5, 6, 999);
        ASSERT_TRUE(shaped) << c.message;
        EXPECT_EQ(shaped->wParam, c.w) << c.message;
        EXPECT_EQ(shaped->lParam, c.l) << c.message;
    }
    EXPECT_FALSE(ShapeWindowMessage(1044, 1, 1, 0));
    EXPECT_FALSE(ShapeWindowMessage(1099, 1, 1, 0));
}

}  // namespace
}  // namespace agentlink
