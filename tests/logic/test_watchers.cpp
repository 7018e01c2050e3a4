// The watchers act on the first tick at or after the target, once.
#include "SimFixture.h"

namespace zax::test {
namespace {

// One row: the start moment, the mode and its field texts, the arm button, the expected power code
// and the moment the request should come.
struct FireCase {
    const char *name;
    DateTime start;
    bool absolute;
    // Delay: hours, minutes; Absolute: year, month, day, hour, minute.
    std::vector<const char *> fields;
    Name button;
    int code;
    DateTime target;
};

class Watchers : public Program {
protected:
    // Restarts the program at the row's start, fills the chosen mode's fields and clicks the row's
    // button. Arming must hide the main window.
    void arm(const FireCase &c) {
        startAt(c.start);
        if (c.absolute)
            chooseAbsolute(c.fields[0], c.fields[1], c.fields[2], c.fields[3], c.fields[4]);
        else
            chooseDelay(c.fields[0], c.fields[1]);
        ASSERT_TRUE(sim->click(kMain, c.button));
        ASSERT_FALSE(sim->visible(kMain));
    }
};

// Armed at 12:00:15, either a Delay of 0 h 30 or an Absolute 12:30 gives a target of 12:30:15,
// because the seconds of the arming moment are kept. Shutdown is code 1, restart 2 and hibernation
// 5. Delay hibernation is left out because its request comes five seconds early.
TEST_F(Watchers, ActAtTheTargetSecondAndNeverBefore) {
    // clang-format off
    const FireCase cases[] = {
        {"restart, delay", at(2024, 5, 7, 12, 0, 15), false, {"0", "30"}, kArmRestart, 2, at(2024, 5, 7, 12, 30, 15)},
        {"restart, absolute", at(2024, 5, 7, 12, 0, 15), true, {"2024", "5", "7", "12", "30"}, kArmRestart, 2,
         at(2024, 5, 7, 12, 30, 15)},
        {"shutdown, delay", at(2024, 5, 7, 12, 0, 15), false, {"0", "30"}, kArmShutdown, 1,
         at(2024, 5, 7, 12, 30, 15)},
        {"shutdown, absolute", at(2024, 5, 7, 12, 0, 15), true, {"2024", "5", "7", "12", "30"}, kArmShutdown, 1,
         at(2024, 5, 7, 12, 30, 15)},
        {"hibernation, absolute", at(2024, 5, 7, 12, 0, 15), true, {"2024", "5", "7", "12", "30"}, kArmHibernate,
         5, at(2024, 5, 7, 12, 30, 15)},
        {"restart across new year, delay", at(2024, 12, 31, 23, 30, 15), false, {"1", "0"}, kArmRestart, 2,
         at(2025, 1, 1, 0, 30, 15)},
        {"shutdown across new year, absolute", at(2024, 12, 31, 23, 59, 30), true, {"2025", "1", "1", "0", "0"},
         kArmShutdown, 1, at(2025, 1, 1, 0, 0, 30)},
        {"leading zeros", at(2024, 5, 7, 4, 0, 30), true, {"2024", "05", "07", "05", "05"}, kArmRestart, 2,
         at(2024, 5, 7, 5, 5, 30)},
    };
    // clang-format on
    for (const FireCase &c : cases) {
        SCOPED_TRACE(c.name);
        arm(c);
        // No request up to the target, then exactly one, made at the target itself.
        runTo(c.target);
        EXPECT_TRUE(sim->powerRequests().empty());
        runThrough(c.target);
        ASSERT_EQ(powerCodes(), std::vector<int>{c.code});
        EXPECT_EQ(sim->powerRequests()[0].at, c.target);
        EXPECT_TRUE(sim->powerRequests()[0].flag);
        // One request per arming.
        sim->advance(std::chrono::minutes(2));
        EXPECT_EQ(sim->powerRequests().size(), 1u);
        EXPECT_TRUE(sim->messages().empty());
        EXPECT_FALSE(sim->ended());
    }
}

// A Delay of 0 h 0 min makes the target the arming moment, 12:00:15. The request comes on the
// first tick and carries that second, with no countdown even for a shutdown.
TEST_F(Watchers, AZeroDelayActsOnTheFirstTick) {
    struct Case {
        Name button;
        int code;
    };
    for (const Case &c : {Case{kArmShutdown, 1}, Case{kArmRestart, 2}, Case{kArmHibernate, 5}}) {
        SCOPED_TRACE(c.button);
        arm({"", at(2024, 5, 7, 12, 0, 15), false, {"0", "0"}, c.button, c.code, {}});
        sim->advance(1s);
        ASSERT_EQ(powerCodes(), std::vector<int>{c.code});
        EXPECT_EQ(sim->powerRequests()[0].at, at(2024, 5, 7, 12, 0, 15));
        EXPECT_EQ(loadsOf(kCountdown), 0);
        sim->advance(1min);
        EXPECT_EQ(sim->powerRequests().size(), 1u);
    }
}

// Ticks that do not come (sleep) or a clock set forward cannot skip the target.
TEST_F(Watchers, AMissedTargetIsActedOnAtTheNextTick) {
    struct Case {
        const char *name;
        Name button;
        bool jump; // else a sleep
        int code;
        // How many times the countdown is expected to load.
        int countdownLoads;
        DateTime requestAt;
    };
    // Armed 12:00:15 for 12:30:15 (Delay 30 min); the machine comes back at 13:00:50.
    const Case cases[] = {
        {"restart after sleep", kArmRestart, false, 2, 0, at(2024, 5, 7, 13, 0, 50)},
        {"restart after a clock jump", kArmRestart, true, 2, 0, at(2024, 5, 7, 13, 0, 50)},
        {"hibernation after sleep", kArmHibernate, false, 5, 0, at(2024, 5, 7, 13, 0, 50)},
        // A shutdown still warns: it waits for a full countdown.
        {"shutdown after sleep", kArmShutdown, false, 1, 1, at(2024, 5, 7, 13, 1, 0)},
        {"shutdown after a clock jump", kArmShutdown, true, 1, 1, at(2024, 5, 7, 13, 1, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Armed for 12:30:15, run to 12:20:00, then either jump the clock or sleep until 13:00:50.
        // The sleep length is that moment in milliseconds minus the current time.
        arm({"", at(2024, 5, 7, 12, 0, 15), false, {"0", "30"}, c.button, c.code, {}});
        runTo(at(2024, 5, 7, 12, 20, 0));
        if (c.jump)
            sim->jumpClock(at(2024, 5, 7, 13, 0, 50));
        else
            sim->sleep(std::chrono::milliseconds(sim->msOf(at(2024, 5, 7, 13, 0, 50)) - sim->nowMs()));
        EXPECT_TRUE(sim->powerRequests().empty());
        runThrough(at(2024, 5, 7, 13, 5, 0));
        // Restart and hibernation act at the 13:00:50 tick. A shutdown first runs its ten-second
        // countdown, so its request comes at 13:01:00.
        ASSERT_EQ(powerCodes(), std::vector<int>{c.code});
        EXPECT_EQ(sim->powerRequests()[0].at, c.requestAt);
        EXPECT_EQ(loadsOf(kCountdown), c.countdownLoads);
        // The notice may load once for hibernation; for the other actions it stays at zero.
        EXPECT_LE(loadsOf(kHibernateNotice), 1);
    }
}

// 30 May 22:00:05 + 99 h: 96 h reach 3 June 22:00:05, and 3 more hours give 4 June 01:00:05. The
// clock jump skips the days in between and lands five seconds before the target.
TEST_F(Watchers, A99HourDelayActsFourDaysLater) {
    arm({"", at(2024, 5, 30, 22, 0, 5), false, {"99", "0"}, kArmRestart, 2, {}});
    sim->advance(1min);
    // The days between pass in a moment: the clock is set to just before.
    sim->jumpClock(at(2024, 6, 4, 1, 0, 0));
    runTo(at(2024, 6, 4, 1, 0, 5));
    EXPECT_TRUE(sim->powerRequests().empty());
    runThrough(at(2024, 6, 4, 1, 0, 5));
    ASSERT_EQ(powerCodes(), std::vector<int>{2});
    EXPECT_EQ(sim->powerRequests()[0].at, at(2024, 6, 4, 1, 0, 5));
}

// The target is two hours after arming, across the change of year.
TEST_F(Watchers, ATargetInAnotherYearWaitsForIt) {
    // Armed on 31 December for 1 January: the year is later, so the target is ahead.
    arm({"", at(2024, 12, 31, 22, 0, 0), true, {"2025", "1", "1", "0", "0"}, kArmRestart, 2, {}});
    runTo(at(2025, 1, 1, 0, 0, 0));
    EXPECT_TRUE(sim->powerRequests().empty());
    runThrough(at(2025, 1, 1, 0, 0, 0));
    EXPECT_EQ(powerCodes(), std::vector<int>{2});
}

TEST_F(Watchers, NothingFollowsACancel) {
    for (Name button : {kArmShutdown, kArmRestart, kArmHibernate}) {
        SCOPED_TRACE(button);
        arm({"", at(2024, 5, 7, 12, 0, 15), false, {"0", "30"}, button, 0, {}});
        runTo(at(2024, 5, 7, 12, 10, 0));
        // Clicking the tray icon shows the main window again, which is needed before its cancel
        // button can be clicked.
        sim->trayEvent(TrayClick::Left);
        ASSERT_TRUE(sim->click(kMain, kCancelButton));
        // An hour passes, well beyond the 12:30:15 target, with no request, no countdown and no
        // notice.
        sim->advance(std::chrono::hours(1));
        EXPECT_TRUE(sim->powerRequests().empty());
        EXPECT_EQ(loadsOf(kCountdown), 0);
        EXPECT_EQ(loadsOf(kHibernateNotice), 0);
    }
}

// With Absolute hibernation the notice loads once at the target and the hibernate watcher timer
// has stopped. A minute later there is still one notice and one code 5 request.
TEST_F(Watchers, TheHibernationWatcherOpensTheNoticeOnce) {
    arm({"", at(2024, 5, 7, 12, 0, 15), true, {"2024", "5", "7", "12", "30"}, kArmHibernate, 5, {}});
    runThrough(at(2024, 5, 7, 12, 30, 15));
    EXPECT_EQ(loadsOf(kHibernateNotice), 1);
    EXPECT_FALSE(running(kTimerHibernateWatcher));
    sim->advance(1min);
    EXPECT_EQ(loadsOf(kHibernateNotice), 1);
    EXPECT_EQ(powerCodes(), std::vector<int>{5});
}

} // namespace
} // namespace zax::test
