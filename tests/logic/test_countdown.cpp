// Inside the countdown window: ten seconds, and the user's two ways out.
#include "SimFixture.h"

namespace zax::test {
namespace {

// Delay 1 minute armed at 10:00:00: the countdown opens at 10:00:50, the
// shutdown is due at 10:01:00.
class Countdown : public Program {
protected:
    void armAndOpen() {
        startAt(at(2024, 5, 7, 10, 0, 0));
        chooseDelay("0", "1");
        ASSERT_TRUE(sim->click(kMain, kArmShutdown));
        runThrough(at(2024, 5, 7, 10, 0, 50));
        ASSERT_TRUE(sim->isLoaded(kCountdown));
    }
    // What a screen reader was told: the window, the text and the second
    // after the arming at 10:00:00.
    std::vector<std::string> told() const {
        std::vector<std::string> out;
        for (const SimRuntime::AnnouncementRecord &r : sim->announcements())
            out.push_back(r.window + " " + u8(r.text) + " @" +
                          std::to_string((r.atMs - sim->msOf(at(2024, 5, 7, 10, 0, 0))) / 1000));
        return out;
    }
    void expectArmed() {
        EXPECT_FALSE(sim->visible(kMain));
        EXPECT_TRUE(sim->visible(kMain, kCancelButton));
        EXPECT_TRUE(running(kTimerShutdownWatcher));
        ASSERT_TRUE(sim->trayNow());
        EXPECT_EQ(sim->trayNow()->icon, TrayIcon::Armed);
    }
};

TEST_F(Countdown, CountsFromTenToZeroAndClosesAtTheTarget) {
    armAndOpen();
    std::vector<std::string> shown{text(kCountdown, kCountdownLabel)};
    for (int s = 51; s <= 59; ++s) {
        runThrough(at(2024, 5, 7, 10, 0, s));
        ASSERT_TRUE(sim->isLoaded(kCountdown)) << s;
        shown.push_back(text(kCountdown, kCountdownLabel));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"10", "9", "8", "7", "6", "5", "4", "3", "2", "1"}));
    EXPECT_TRUE(sim->powerRequests().empty());
    runThrough(at(2024, 5, 7, 10, 1, 0));
    EXPECT_FALSE(sim->isLoaded(kCountdown));
    ASSERT_EQ(powerCodes(), std::vector<int>{1});
    EXPECT_EQ(sim->powerRequests()[0].at, at(2024, 5, 7, 10, 1, 0));
    EXPECT_FALSE(running(kTimerShutdownWatcher)); // once per arming
    sim->advance(1min);
    EXPECT_EQ(sim->powerRequests().size(), 1u);
    EXPECT_EQ(loadsOf(kCountdown), 1);
}

// The arming is told as the status line says it, the countdown at its
// opening (read whole, as an alert) and then at 5, 3, 2 and 1.
TEST_F(Countdown, AScreenReaderIsToldTheArmingAndTheLastSeconds) {
    armAndOpen();
    const std::string armed = std::string(kMain) + " " + mainText(kStatusLine) + " @0";
    const std::string countdown(kCountdown);
    runThrough(at(2024, 5, 7, 10, 1, 0));
    ASSERT_EQ(powerCodes(), std::vector<int>{1});
    EXPECT_EQ(told(), (std::vector<std::string>{armed, countdown + " 5 @55", countdown + " 3 @57", countdown + " 2 @58",
                                                countdown + " 1 @59"}));
    EXPECT_TRUE(forms::countdownWindow().alert);
    EXPECT_TRUE(forms::hibernateNoticeWindow().alert);
}

TEST_F(Countdown, CancelShowsTheWindowAndDisarms) {
    armAndOpen();
    runThrough(at(2024, 5, 7, 10, 0, 53));
    ASSERT_TRUE(sim->click(kCountdown, kCountdownCancel));
    EXPECT_FALSE(sim->isLoaded(kCountdown));
    EXPECT_TRUE(sim->visible(kMain));
    EXPECT_EQ(mainText(kStatusLine), "定时关机(或定时休眠)已取消，请重新设定！");
    ASSERT_FALSE(told().empty());
    EXPECT_EQ(told().back(), std::string(kMain) + " 定时关机(或定时休眠)已取消，请重新设定！ @53") << "heard too";
    EXPECT_FALSE(running(kTimerShutdownWatcher));
    EXPECT_FALSE(running(kTimerDelayCountdown));
    EXPECT_FALSE(running(kTimerAbsoluteCountdown));
    sim->advance(5min);
    EXPECT_TRUE(sim->powerRequests().empty());
    EXPECT_EQ(loadsOf(kCountdown), 1);
}

TEST_F(Countdown, ShutDownNowIsTheArmingsOneRequest) {
    armAndOpen();
    runThrough(at(2024, 5, 7, 10, 0, 53));
    const int stepsBefore = sim->eventSteps();
    ASSERT_TRUE(sim->click(kCountdown, kCountdownNow));
    EXPECT_EQ(sim->eventSteps(), stepsBefore + 1);
    ASSERT_EQ(powerCodes(), std::vector<int>{1});
    EXPECT_EQ(sim->powerRequests()[0].at, at(2024, 5, 7, 10, 0, 53));
    EXPECT_FALSE(sim->isLoaded(kCountdown));
    EXPECT_FALSE(sim->ended());
    // Nothing is left to repeat it at the target, nor to count down again.
    for (Name t : {kTimerShutdownWatcher, kTimerDelayCountdown, kTimerAbsoluteCountdown})
        EXPECT_FALSE(running(t)) << t;
    runThrough(at(2024, 5, 7, 10, 2, 0));
    EXPECT_EQ(powerCodes(), std::vector<int>{1});
    EXPECT_EQ(loadsOf(kCountdown), 1);
    EXPECT_TRUE(sim->messages().empty());
}

TEST_F(Countdown, ASecondArmingCountsFromTenAgain) {
    armAndOpen();
    runThrough(at(2024, 5, 7, 10, 0, 53));
    ASSERT_EQ(text(kCountdown, kCountdownLabel), "7");
    ASSERT_TRUE(sim->click(kCountdown, kCountdownCancel));

    chooseDelay("0", "1");
    ASSERT_TRUE(sim->click(kMain, kArmShutdown)); // armed at 10:00:53.5: due 10:01:53
    runTo(at(2024, 5, 7, 10, 1, 43));
    EXPECT_FALSE(sim->isLoaded(kCountdown));
    runThrough(at(2024, 5, 7, 10, 1, 43));
    ASSERT_TRUE(sim->isLoaded(kCountdown));
    EXPECT_EQ(text(kCountdown, kCountdownLabel), "10");
    runThrough(at(2024, 5, 7, 10, 1, 44));
    EXPECT_EQ(text(kCountdown, kCountdownLabel), "9");
    runThrough(at(2024, 5, 7, 10, 1, 53));
    EXPECT_FALSE(sim->isLoaded(kCountdown));
    ASSERT_EQ(powerCodes(), std::vector<int>{1});
    EXPECT_EQ(sim->powerRequests()[0].at, at(2024, 5, 7, 10, 1, 53));
    EXPECT_EQ(loadsOf(kCountdown), 2);
}

// A countdown that opens late (the machine slept through its start) still runs
// its full ten seconds; the shutdown waits for its "0".
TEST_F(Countdown, ALateCountdownDelaysTheShutdownUntilZero) {
    struct Case {
        const char *name;
        bool absolute;
        DateTime wake;
    };
    // Armed 14:10:25 for 14:30:25 (Absolute 14:30, or Delay 20 minutes).
    const Case cases[] = {
        {"absolute, woken inside the ten seconds", true, at(2024, 5, 7, 14, 30, 21)},
        {"absolute, woken after the target", true, at(2024, 5, 7, 15, 2, 0)},
        {"delay, woken inside the ten seconds", false, at(2024, 5, 7, 14, 30, 21)},
        {"delay, woken after the target", false, at(2024, 5, 7, 15, 2, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startAt(at(2024, 5, 7, 14, 10, 25));
        if (c.absolute)
            chooseAbsolute("2024", "5", "7", "14", "30");
        else
            chooseDelay("0", "20");
        ASSERT_TRUE(sim->click(kMain, kArmShutdown));
        runTo(at(2024, 5, 7, 14, 20, 0));
        sim->sleep(std::chrono::milliseconds(sim->msOf(c.wake) - sim->nowMs()));
        const DateTime zero = fromCivilSeconds(civilSeconds(c.wake) + 10);
        runTo(zero);
        EXPECT_TRUE(sim->powerRequests().empty());
        ASSERT_TRUE(sim->isLoaded(kCountdown));
        EXPECT_EQ(text(kCountdown, kCountdownLabel), "1");
        runThrough(zero);
        EXPECT_FALSE(sim->isLoaded(kCountdown));
        ASSERT_EQ(powerCodes(), std::vector<int>{1});
        EXPECT_EQ(sim->powerRequests()[0].at, zero);
        EXPECT_EQ(loadsOf(kCountdown), 1);
    }
}

// The clock set back while the countdown shows: it runs out without a
// request, and when the target comes near again a new countdown precedes the
// shutdown; no shutdown ever comes without one.
TEST_F(Countdown, AClockSetBackDuringTheCountdownGetsAFreshCountdownLater) {
    struct Case {
        const char *name;
        bool absolute;
        DateTime setBackTo, setForwardTo, target;
    };
    // Armed at 10:00:07: Absolute for 10:01 (due 10:01:07), or Delay 1 minute.
    const Case cases[] = {
        {"absolute", true, at(2024, 5, 7, 9, 0, 50), at(2024, 5, 7, 10, 0, 55), at(2024, 5, 7, 10, 1, 7)},
        {"delay", false, at(2024, 5, 7, 9, 0, 50), at(2024, 5, 7, 10, 0, 55), at(2024, 5, 7, 10, 1, 7)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startAt(at(2024, 5, 7, 10, 0, 7));
        if (c.absolute)
            chooseAbsolute("2024", "5", "7", "10", "1");
        else
            chooseDelay("0", "1");
        ASSERT_TRUE(sim->click(kMain, kArmShutdown));
        runThrough(at(2024, 5, 7, 10, 1, 0));
        ASSERT_TRUE(sim->isLoaded(kCountdown));
        ASSERT_EQ(text(kCountdown, kCountdownLabel), "7");

        sim->jumpClock(c.setBackTo);
        sim->advance(8s); // the countdown runs out: no request, the target is still ahead
        EXPECT_FALSE(sim->isLoaded(kCountdown));
        EXPECT_TRUE(sim->powerRequests().empty());
        sim->jumpClock(c.setForwardTo);

        const DateTime open = fromCivilSeconds(civilSeconds(c.target) - 10);
        runThrough(open);
        ASSERT_TRUE(sim->isLoaded(kCountdown));
        EXPECT_EQ(text(kCountdown, kCountdownLabel), "10");
        runTo(c.target);
        EXPECT_TRUE(sim->powerRequests().empty());
        EXPECT_EQ(text(kCountdown, kCountdownLabel), "1");
        runThrough(c.target);
        EXPECT_FALSE(sim->isLoaded(kCountdown));
        ASSERT_EQ(powerCodes(), std::vector<int>{1});
        EXPECT_EQ(sim->powerRequests()[0].at, c.target);
        EXPECT_EQ(loadsOf(kCountdown), 2);
    }
}

// Set back by less than the countdown's length, the target is near when the
// countdown runs out: the next one opens at once and the shutdown waits for it.
TEST_F(Countdown, ACountdownThatRanOutEarlyIsFollowedByAnotherAtOnce) {
    startAt(at(2024, 5, 7, 10, 0, 7));
    chooseAbsolute("2024", "5", "7", "10", "1"); // due 10:01:07
    ASSERT_TRUE(sim->click(kMain, kArmShutdown));
    runThrough(at(2024, 5, 7, 10, 1, 0));
    ASSERT_EQ(text(kCountdown, kCountdownLabel), "7");
    sim->jumpClock(at(2024, 5, 7, 10, 0, 56));
    runThrough(at(2024, 5, 7, 10, 1, 2)); // "0": five seconds short of the target
    EXPECT_EQ(loadsOf(kCountdown), 1);
    runThrough(at(2024, 5, 7, 10, 1, 3));
    ASSERT_TRUE(sim->isLoaded(kCountdown));
    EXPECT_EQ(text(kCountdown, kCountdownLabel), "10");
    EXPECT_EQ(loadsOf(kCountdown), 2);
    runTo(at(2024, 5, 7, 10, 1, 13));
    EXPECT_TRUE(sim->powerRequests().empty());
    runThrough(at(2024, 5, 7, 10, 1, 13));
    ASSERT_EQ(powerCodes(), std::vector<int>{1});
    EXPECT_EQ(sim->powerRequests()[0].at, at(2024, 5, 7, 10, 1, 13));
    EXPECT_FALSE(sim->isLoaded(kCountdown));
}

} // namespace
} // namespace zax::test
