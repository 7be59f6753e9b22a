#include "pid_slots.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Threads = std::vector<uint32_t>;

// Reports the threads it was asked about; a thread runs when listed in running.
struct ThreadProbe {
    Threads running;
    std::vector<Threads> asked;
    bool operator()(uint32_t, std::span<const uint32_t> ids) {
        asked.emplace_back(ids.begin(), ids.end());
        for (uint32_t id : ids)
            if (std::find(running.begin(), running.end(), id) != running.end()) return true;
        return false;
    }
};

SignOffOutcome SignOff(PidTable &table, uint32_t pid, uint32_t tid, bool alive, ThreadProbe &probe) {
    return SignOffClient(table, pid, tid, alive, std::ref(probe));
}

TEST(PidTable, SameThreadTwiceKeepsOneCopyAndThreadsStayAscending) {
    PidTable table(4);
    table.Insert(10, 30, 100);
    table.Insert(10, 20, 101);
    table.Insert(10, 30, 102);
    EXPECT_EQ(table.Entries()[0].threadIds, (Threads{20, 30}));
    EXPECT_EQ(table.Entries()[0].registeredAt, 102u);
    EXPECT_EQ(table.Entries()[1].processId, 0u);
}

TEST(PidTable, FreeEntryInFrontOfTheProcessGetsASecondEntry) {
    PidTable table(3);
    table.Insert(10, 1, 100);
    table.Insert(11, 2, 100);
    table.Delete(10);
    table.Insert(11, 3, 101);
    EXPECT_EQ(table.Entries()[0].processId, 11u);
    EXPECT_EQ(table.Entries()[0].threadIds, (Threads{3}));
    EXPECT_EQ(table.Entries()[1].threadIds, (Threads{2}));
}

TEST(PidTable, FullTableReusesTheOldestEntryAndForgetsItsThreads) {
    PidTable table(3);
    table.Insert(10, 1, 200);
    table.Insert(11, 2, 150);
    table.Insert(11, 5, 150);
    table.Insert(12, 3, 180);
    table.Insert(13, 4, 300);
    EXPECT_EQ(table.Entries()[1].processId, 13u);
    EXPECT_EQ(table.Entries()[1].threadIds, (Threads{4}));
    EXPECT_EQ(table.Entries()[1].registeredAt, 300u);
}

TEST(PidTable, FullTableWithNothingOlderThanNowReusesEntryZero) {
    PidTable table(2);
    table.Insert(10, 1, 500);
    table.Insert(11, 2, 500);
    table.Insert(12, 3, 500);
    EXPECT_EQ(table.Entries()[0].processId, 12u);
    EXPECT_EQ(table.Entries()[1].processId, 11u);
}

TEST(PidTable, DeleteOfZeroFreesNothing) {
    PidTable table(2);
    table.Insert(10, 1, 1);
    table.Delete(0);
    EXPECT_TRUE(table.HoldsAnyProcess());
}

TEST(SignOff, EndedProcessIsRemovedAndTheAgentClosesWhenItWasTheOnlyOne) {
    PidTable table(4);
    table.Insert(10, 1, 1);
    ThreadProbe probe;
    EXPECT_EQ(SignOff(table, 10, 1, false, probe), SignOffOutcome::CloseAgent);
    EXPECT_FALSE(table.HoldsAnyProcess());
}

TEST(SignOff, RunningProcessWithAnotherRegisteredThreadRunningIsKept) {
    PidTable table(4);
    table.Insert(10, 1, 1);
    table.Insert(10, 2, 1);
    ThreadProbe probe{{2}, {}};
    EXPECT_EQ(SignOff(table, 10, 1, true, probe), SignOffOutcome::Kept);
    EXPECT_EQ(table.Entries()[0].threadIds, (Threads{2}));
    ASSERT_EQ(probe.asked.size(), 1u);
    EXPECT_EQ(probe.asked[0], (Threads{2}));
}

TEST(SignOff, RunningProcessWhoseOtherThreadsEndedIsRemoved) {
    PidTable table(4);
    table.Insert(10, 1, 1);
    table.Insert(10, 2, 1);
    table.Insert(11, 7, 1);
    ThreadProbe probe;
    EXPECT_EQ(SignOff(table, 10, 1, true, probe), SignOffOutcome::Removed);
    EXPECT_EQ(table.Entries()[0].processId, 0u);
    EXPECT_EQ(table.Entries()[1].processId, 11u);
}

TEST(SignOff, RunningProcessSigningOffItsOnlyThreadIsRemovedWithoutAskingAboutThreads) {
    PidTable table(4);
    table.Insert(10, 1, 1);
    ThreadProbe probe{{1}, {}};
    EXPECT_EQ(SignOff(table, 10, 1, true, probe), SignOffOutcome::CloseAgent);
    EXPECT_TRUE(probe.asked.empty());
}

TEST(SignOff, ThreadStillRunningInASecondEntryOfTheProcessKeepsIt) {
    PidTable table(3);
    table.Insert(10, 1, 1);
    table.Insert(11, 2, 1);
    table.Delete(10);
    table.Insert(11, 3, 2);  // lands in entry 0, in front of the process's own entry
    ThreadProbe probe{{2}, {}};
    EXPECT_EQ(SignOff(table, 11, 3, true, probe), SignOffOutcome::Kept);
    EXPECT_EQ(table.Entries()[1].processId, 11u);
    ASSERT_EQ(probe.asked.size(), 1u);
    EXPECT_EQ(probe.asked[0], (Threads{2}));
}

TEST(SignOff, UnregisteredProcessRemovesNothingAndClosesOnlyAnEmptyTable) {
    PidTable table(4);
    ThreadProbe probe;
    EXPECT_EQ(SignOff(table, 0, 0, false, probe), SignOffOutcome::CloseAgent);
    table.Insert(10, 1, 1);
    EXPECT_EQ(SignOff(table, 99, 1, true, probe), SignOffOutcome::Removed);
    EXPECT_EQ(table.Entries()[0].processId, 10u);
}

TEST(AutoCloseValue, OnlyAFirstByteOfOneTurnsItOn) {
    const uint8_t one[] = {1, 0, 0, 0}, two[] = {2, 0, 0, 0}, high[] = {0, 1, 0, 0};
    EXPECT_EQ(AutoCloseFlagFromValue(one), 1);
    EXPECT_EQ(AutoCloseFlagFromValue(two), 0);
    EXPECT_EQ(AutoCloseFlagFromValue(high), 0);
    EXPECT_EQ(AutoCloseFlagFromValue({}), 0);
}

}  // namespace
