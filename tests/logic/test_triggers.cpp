// When the warning windows open: by the clock, once per arming.
#include "SimFixture.h"

#include <array>

namespace zax::test {
namespace {

// One row of a table: the moment the program starts, which mode is chosen, the text typed into
// that mode's fields, the moment the warning window should open and the moment of the power
// request. Delay rows fill only the first two field entries.
struct OpenCase {
    const char *name;
    DateTime start;
    bool absolute;
    std::vector<const char *> fields; // Delay: hours, minutes; Absolute: year .. minute
    DateTime opens;
    DateTime target;
};

class Triggers : public Program {
protected:
    // Each case restarts the program at its own start through startAt, so no state carries over
    // from the previous case. It then fills the chosen mode's fields and presses the given arm
    // button, and arming must hide the main window.
    void arm(const OpenCase &c, Name button) {
        startAt(c.start);
        if (c.absolute)
            chooseAbsolute(c.fields[0], c.fields[1], c.fields[2], c.fields[3], c.fields[4]);
        else
            chooseDelay(c.fields[0], c.fields[1]);
        ASSERT_TRUE(sim->click(kMain, button));
        ASSERT_FALSE(sim->visible(kMain));
    }
};

// In every row the window opens ten seconds before the target, and the target keeps the seconds of
// the arming moment. For example, armed at 14:10:25 for 14:30 gives a target of 14:30:25, so the
// window opens at 14:30:15; armed at second 0 for 14:30, it opens at 14:29:50.
TEST_F(Triggers, TheCountdownOpensTenSecondsBeforeTheShutdown) {
    // clang-format off
    const OpenCase cases[] = {
        {"armed at second 25", at(2024, 5, 7, 14, 10, 25), true, {"2024", "5", "7", "14", "30"},
         at(2024, 5, 7, 14, 30, 15), at(2024, 5, 7, 14, 30, 25)},
        {"armed at second 7", at(2024, 5, 7, 14, 10, 7), true, {"2024", "5", "7", "14", "30"},
         at(2024, 5, 7, 14, 29, 57), at(2024, 5, 7, 14, 30, 7)},
        {"armed at second 0", at(2024, 5, 7, 14, 10, 0), true, {"2024", "5", "7", "14", "30"},
         at(2024, 5, 7, 14, 29, 50), at(2024, 5, 7, 14, 30, 0)},
        {"minute 0, second 5", at(2024, 5, 7, 14, 10, 5), true, {"2024", "5", "7", "15", "0"},
         at(2024, 5, 7, 14, 59, 55), at(2024, 5, 7, 15, 0, 5)},
        {"minute typed 05", at(2024, 5, 7, 4, 50, 30), true, {"2024", "5", "7", "5", "05"},
         at(2024, 5, 7, 5, 5, 20), at(2024, 5, 7, 5, 5, 30)},
        {"fields typed 05 07 08", at(2024, 5, 7, 4, 50, 30), true, {"2024", "05", "07", "08", "00"},
         at(2024, 5, 7, 8, 0, 20), at(2024, 5, 7, 8, 0, 30)},
        {"across midnight", at(2024, 5, 7, 23, 30, 3), true, {"2024", "5", "8", "0", "0"},
         at(2024, 5, 7, 23, 59, 53), at(2024, 5, 8, 0, 0, 3)},
        {"across new year", at(2024, 12, 31, 23, 50, 4), true, {"2025", "1", "1", "0", "0"},
         at(2024, 12, 31, 23, 59, 54), at(2025, 1, 1, 0, 0, 4)},
        {"delay 1 hour", at(2024, 5, 7, 10, 0, 0), false, {"1", "0"}, at(2024, 5, 7, 10, 59, 50),
         at(2024, 5, 7, 11, 0, 0)},
        {"delay 1 minute", at(2024, 5, 7, 10, 0, 42), false, {"0", "1"}, at(2024, 5, 7, 10, 1, 32),
         at(2024, 5, 7, 10, 1, 42)},
    };
    // clang-format on
    for (const OpenCase &c : cases) {
        SCOPED_TRACE(c.name);
        arm(c, kArmShutdown);
        // The check between runTo and runThrough shows that the countdown has not loaded before
        // c.opens and has loaded once that moment is passed.
        runTo(c.opens);
        EXPECT_EQ(loadsOf(kCountdown), 0);
        runThrough(c.opens);
        ASSERT_TRUE(sim->isLoaded(kCountdown));
        // The label starts at the ten seconds that lie between the opening and the target.
        EXPECT_EQ(text(kCountdown, kCountdownLabel), "10");
        // The trigger stopped itself before the window opened.
        EXPECT_FALSE(running(c.absolute ? kTimerAbsoluteCountdown : kTimerDelayCountdown));
        // While the countdown is showing, no power request has been made yet.
        EXPECT_TRUE(sim->powerRequests().empty());
        runTo(c.target);
        EXPECT_TRUE(sim->powerRequests().empty());
        // The request comes exactly at the target, and the countdown unloads when it is made.
        runThrough(c.target);
        EXPECT_FALSE(sim->isLoaded(kCountdown));
        ASSERT_EQ(powerCodes(), std::vector<int>{1});
        EXPECT_EQ(sim->powerRequests()[0].at, c.target);
        // Neither this mode's trigger nor the other mode's opens a second one.
        sim->advance(1min);
        // loadsOf counts the loads over the whole run, so 1 means the countdown never opened a
        // second time.
        EXPECT_EQ(loadsOf(kCountdown), 1);
        EXPECT_EQ(sim->powerRequests().size(), 1u);
    }
}

// Restart with a Delay of 0 h 1 min from 10:00:00: the target is 10:01:00, and two minutes pass
// it. Code 2 arrives with neither a countdown nor a hibernation notice ever loaded. The empty
// opens and target entries are not read by arm.
TEST_F(Triggers, ARestartHasNoWarningWindow) {
    arm({"", at(2024, 5, 7, 10, 0, 0), false, {"0", "1"}, {}, {}}, kArmRestart);
    sim->advance(2min);
    EXPECT_EQ(powerCodes(), std::vector<int>{2});
    EXPECT_EQ(loadsOf(kCountdown), 0);
    EXPECT_EQ(loadsOf(kHibernateNotice), 0);
}

// For hibernation the notice opens five seconds before a Delay target but at the target itself for
// an Absolute one. The code 5 request is made at that same opening moment.
TEST_F(Triggers, TheHibernationNoticeHibernatesAndDisarms) {
    // clang-format off
    const OpenCase cases[] = {
        {"delay 1 minute: five seconds early", at(2024, 5, 7, 10, 0, 0), false, {"0", "1"},
         at(2024, 5, 7, 10, 0, 55), at(2024, 5, 7, 10, 1, 0)},
        {"delay 1 hour: five seconds early", at(2024, 5, 7, 10, 0, 33), false, {"1", "0"},
         at(2024, 5, 7, 11, 0, 28), at(2024, 5, 7, 11, 0, 33)},
        {"absolute: at the target", at(2024, 5, 7, 10, 0, 20), true, {"2024", "5", "7", "10", "30"},
         at(2024, 5, 7, 10, 30, 20), at(2024, 5, 7, 10, 30, 20)},
        {"absolute across new year", at(2024, 12, 31, 23, 58, 9), true, {"2025", "1", "1", "0", "0"},
         at(2025, 1, 1, 0, 0, 9), at(2025, 1, 1, 0, 0, 9)},
    };
    // clang-format on
    for (const OpenCase &c : cases) {
        SCOPED_TRACE(c.name);
        arm(c, kArmHibernate);
        runTo(c.opens);
        EXPECT_TRUE(sim->powerRequests().empty());
        EXPECT_EQ(loadsOf(kHibernateNotice), 0);
        runThrough(c.opens);
        // The hibernation request comes at the moment the notice opens. The notice loaded once and
        // has already unloaded again.
        ASSERT_EQ(powerCodes(), std::vector<int>{5});
        EXPECT_EQ(sim->powerRequests()[0].at, c.opens);
        EXPECT_EQ(loadsOf(kHibernateNotice), 1);
        EXPECT_FALSE(sim->isLoaded(kHibernateNotice));
        // Disarmed, and the window stays in the tray.
        for (Name t : kScheduleTimers)
            EXPECT_FALSE(running(t)) << t;
        EXPECT_FALSE(sim->visible(kMain));
        // After the request the status line shows the cancellation text. The cancel button is
        // hidden and the hibernate button is enabled again, which is the unarmed state.
        EXPECT_EQ(mainText(kStatusLine), "定时关机(或定时休眠)已取消，请重新设定！");
        EXPECT_EQ(sim->trayNow()->icon, TrayIcon::Idle);
        EXPECT_FALSE(sim->visible(kMain, kCancelButton));
        EXPECT_FALSE(sim->disabled(kMain, kArmHibernate));
        // No message box is shown along the way.
        EXPECT_TRUE(sim->messages().empty());
        // A minute later nothing has repeated: one request, one notice and never a countdown.
        sim->advance(1min);
        EXPECT_EQ(powerCodes(), std::vector<int>{5});
        EXPECT_EQ(loadsOf(kHibernateNotice), 1);
        EXPECT_EQ(loadsOf(kCountdown), 0);
    }
}

// The wake time is 10:00:30 + 27 s = 10:00:57, already past the notice time of 10:00:55. The
// request is made at the wake tick, with a single notice.
TEST_F(Triggers, AWakeInsideTheNoticeLeadStillGivesOneNotice) {
    // Delay 1 minute from 10:00:00: the notice is due at 10:00:55; the machine
    // sleeps from 10:00:30 until 10:00:57.
    arm({"", at(2024, 5, 7, 10, 0, 0), false, {"0", "1"}, {}, {}}, kArmHibernate);
    runTo(at(2024, 5, 7, 10, 0, 30));
    sim->sleep(27s);
    sim->advance(2min);
    ASSERT_EQ(powerCodes(), std::vector<int>{5});
    EXPECT_EQ(sim->powerRequests()[0].at, at(2024, 5, 7, 10, 0, 57));
    EXPECT_EQ(loadsOf(kHibernateNotice), 1);
}

} // namespace
} // namespace zax::test
