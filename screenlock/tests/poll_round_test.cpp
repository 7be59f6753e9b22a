#include "monitor/poll_round.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using namespace dornell;
using namespace dornell::monitor;

// A card and a user as a script: whether a connect finds the card, whether it is still
// there, what the user types (or cancels) and what the card says to it.
class FakeWorld final : public RoundActions {
public:
    bool cardIn = false;
    std::string cardPin = "1234";
    std::deque<const char *> typed;  // null: the user cancels
    std::vector<std::string> log;

    bool ConnectCard() override {
        log.push_back("connect");
        connected_ = cardIn;
        return connected_;
    }
    void DisconnectCard() override {
        log.push_back("disconnect");
        connected_ = false;
    }
    bool CardIsPresent() override { return connected_ && cardIn; }
    bool VerifyPin(std::string_view pin) override {
        log.push_back("verify " + std::string(pin));
        return connected_ && cardIn && pin == cardPin;
    }
    void LockScreen() override { log.push_back("lock"); }
    void UnlockScreen() override { log.push_back("unlock"); }
    void RefreshLockWindow() override { log.push_back("refresh"); }
    bool AskPin(pin::PinText &pin) override {
        log.push_back("ask");
        if (typed.empty()) return false;
        const char *entry = typed.front();
        typed.pop_front();
        if (!entry) return false;
        pin.Assign(entry);
        return true;
    }
    void ForgetPin() override { log.push_back("forget"); }
    void NotifyCardRemoved() override { log.push_back("notice"); }

    // Forgets what was logged so far.
    std::vector<std::string> Take() { return std::exchange(log, {}); }

private:
    bool connected_ = false;
};

class PollRoundTest : public ::testing::Test {
protected:
    void Round() { RunPollRound(state_, settled_, world_); }

    MonitorState state_;
    std::atomic<bool> settled_{false};
    FakeWorld world_;
};

TEST_F(PollRoundTest, StartWithoutACardLocksOnceAndSendsNoNotice) {
    Round();
    EXPECT_EQ(world_.Take(), (std::vector<std::string>{"connect", "lock", "forget"}));
    EXPECT_TRUE(state_.locked);
    Round();
    Round();
    EXPECT_EQ(world_.Take(), (std::vector<std::string>{"connect", "connect"}));
    EXPECT_FALSE(settled_);
}

TEST_F(PollRoundTest, AnInsertedCardBringsThePinDialogAndTheRightPinUnlocks) {
    Round();  // no card: locked
    world_.Take();
    world_.cardIn = true;
    world_.typed = {"1234"};
    Round();
    EXPECT_EQ(world_.Take(), (std::vector<std::string>{"connect"}));
    EXPECT_EQ(state_.phase, Phase::CardPresent);
    Round();
    EXPECT_EQ(world_.Take(), (std::vector<std::string>{"ask", "verify 1234", "unlock"}));
    EXPECT_FALSE(state_.locked);
    EXPECT_TRUE(state_.verified);
    EXPECT_TRUE(settled_);
    Round();
    EXPECT_TRUE(world_.Take().empty());
}

TEST_F(PollRoundTest, ACardFoundAtStartIsLockedUntilItsPinIsVerified) {
    world_.cardIn = true;
    world_.typed = {"9999", nullptr, "1234"};
    Round();
    Round();
    EXPECT_EQ(world_.Take(), (std::vector<std::string>{"connect", "lock", "ask", "verify 9999"}));
    EXPECT_TRUE(state_.locked);
    EXPECT_FALSE(settled_);
    Round();  // cancelled: the window comes back, the dialog next round
    EXPECT_EQ(world_.Take(), (std::vector<std::string>{"ask", "refresh"}));
    Round();
    EXPECT_EQ(world_.Take(), (std::vector<std::string>{"ask", "verify 1234", "unlock"}));
    EXPECT_TRUE(settled_);
}

TEST_F(PollRoundTest, PullingTheCardAfterAnUnlockLocksAgainAndNotifies) {
    world_.cardIn = true;
    world_.typed = {"1234"};
    Round();
    Round();
    ASSERT_TRUE(settled_);
    world_.Take();
    world_.cardIn = false;
    Round();
    EXPECT_EQ(world_.Take(), (std::vector<std::string>{"disconnect"}));
    Round();
    EXPECT_EQ(world_.Take(), (std::vector<std::string>{"connect", "lock", "forget", "notice"}));
    EXPECT_TRUE(state_.locked);
    Round();  // still locked: no second notice
    EXPECT_EQ(world_.Take(), (std::vector<std::string>{"connect"}));
    world_.cardIn = true;
    world_.typed = {"1234"};
    Round();
    Round();
    EXPECT_EQ(world_.Take(), (std::vector<std::string>{"connect", "ask", "verify 1234", "unlock"}));
}

TEST_F(PollRoundTest, PullingTheCardBeforeAnyUnlockSendsNoNotice) {
    world_.cardIn = true;
    world_.typed = {nullptr};
    Round();
    Round();
    world_.cardIn = false;
    Round();
    Round();
    Round();
    const auto log = world_.Take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "notice"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "lock"), 1);
    EXPECT_TRUE(state_.locked);
}

TEST_F(PollRoundTest, AVerifiedSessionStaysUnlockedThroughAReconnect) {
    // After a suspend the card's handle is gone: the next round passes through NoCard.
    world_.cardIn = true;
    world_.typed = {"1234"};
    Round();
    Round();
    world_.Take();
    world_.DisconnectCard();
    world_.Take();
    Round();
    Round();
    Round();
    EXPECT_EQ(world_.Take(), (std::vector<std::string>{"disconnect", "connect"}));
    EXPECT_FALSE(state_.locked);
    EXPECT_TRUE(settled_);
}

}  // namespace
