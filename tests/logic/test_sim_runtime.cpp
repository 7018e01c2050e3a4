// The simulated runtime is the test bed of every scenario, so its own rules
// (heartbeat, nesting, input) are held to the real runtime's here.
#include "SimFixture.h"

#include <string>
#include <vector>

namespace zax::test {
namespace {

struct Tick {
    std::string timer;
    std::int64_t ms;
};

class SimMechanics : public ::testing::Test {
protected:
    // A bare program: only the bindings a test adds, no handlers of the real one.
    void startBare(DateTime moment, std::function<void(UiRuntime &)> bindings) {
        sim = std::make_unique<SimRuntime>(moment);
        sim->start([bindings](UiRuntime &rt) {
            bindings(rt);
            rt.registerExitRoutine([] {});
            rt.loadStartupWindow(kMain);
            return rt.runEventLoop();
        });
    }
    void record(UiRuntime &rt, Name window, Name timer) {
        rt.bind(window, timer, Event::Tick, [this, timer](int) {
            ticks.push_back({std::string(timer), sim->nowMs()});
        });
    }
    // The simulated clock keeps UTC unless given a zone.
    std::int64_t base() const { return civilSeconds(at(2026, 12, 13, 9, 0, 0)) * 1000; }

    std::unique_ptr<SimRuntime> sim;
    std::vector<Tick> ticks;
};

TEST_F(SimMechanics, TimersTickOnceASecondJustAfterTheBoundary) {
    startBare(at(2026, 12, 13, 9, 0, 0), [this](UiRuntime &rt) { record(rt, kMain, kTimerClock); });
    sim->advance(3500ms);
    ASSERT_EQ(ticks.size(), 4u);
    for (std::size_t i = 0; i < ticks.size(); ++i)
        EXPECT_EQ(ticks[i].ms - base(), static_cast<std::int64_t>(i) * 1000 + 5);
}

TEST_F(SimMechanics, ATimerStartedMidSecondFirstTicksOnTheNextHeartbeat) {
    startBare(at(2026, 12, 13, 9, 0, 0), [this](UiRuntime &rt) {
        record(rt, kMain, kTimerShutdownWatcher);
        rt.bind(kMain, kArmShutdown, Event::Clicked, [&rt](int) { rt.startTimer(kMain, kTimerShutdownWatcher); });
    });
    sim->advance(1400ms);
    ASSERT_TRUE(sim->click(kMain, kArmShutdown));
    sim->advance(2000ms);
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_EQ(ticks[0].ms - base(), 2005);
    EXPECT_EQ(ticks[1].ms - base(), 3005);
}

TEST_F(SimMechanics, AModalWindowsTimersTickFirstAndTheOpenerKeepsTicking) {
    int openerTicks = 0;
    bool loadReturned = false;
    startBare(at(2026, 12, 13, 9, 0, 0), [&](UiRuntime &rt) {
        record(rt, kMain, kTimerClock);
        record(rt, kCountdown, kCountdownTimer);
        rt.bind(kCountdown, {}, Event::Created, [&rt](int) { rt.startTimer(kCountdown, kCountdownTimer); });
        rt.bind(kMain, kTimerShutdownWatcher, Event::Tick, [&](int) {
            ++openerTicks;
            if (openerTicks == 1) {
                rt.loadWindow(kCountdown); // returns once the window is gone
                loadReturned = true;
            }
        });
        rt.bind(kMain, kArmShutdown, Event::Clicked, [&rt](int) { rt.startTimer(kMain, kTimerShutdownWatcher); });
    });
    ASSERT_TRUE(sim->click(kMain, kArmShutdown));
    sim->advance(3100ms);
    EXPECT_TRUE(sim->isLoaded(kCountdown));
    EXPECT_FALSE(loadReturned);
    EXPECT_EQ(openerTicks, 4); // ticks at 5, 1005, 2005, 3005: its own timer keeps ticking while it waits
    // In every heartbeat with both running, the modal window's timer came first.
    for (std::size_t i = 0; i + 1 < ticks.size(); ++i) {
        if (ticks[i].ms == ticks[i + 1].ms) {
            EXPECT_EQ(ticks[i].timer, std::string(kCountdownTimer));
        }
    }
    EXPECT_FALSE(sim->click(kMain, kArmShutdown)); // covered by the modal window
}

TEST_F(SimMechanics, TheRestOfAHeartbeatIsDroppedWhenANestedLoopRanNewerOnes) {
    std::vector<std::string> order;
    startBare(at(2026, 12, 13, 9, 0, 0), [&](UiRuntime &rt) {
        rt.bind(kMain, kTimerShutdownWatcher, Event::Tick, [&](int) {
            order.push_back("opener@" + std::to_string(sim->nowMs() - base()));
            if (order.size() == 1)
                rt.loadWindow(kHibernateNotice);
        });
        rt.bind(kMain, kTimerRestartWatcher, Event::Tick,
                [&](int) { order.push_back("later@" + std::to_string(sim->nowMs() - base())); });
        rt.bind(kMain, kArmShutdown, Event::Clicked, [&rt](int) {
            rt.startTimer(kMain, kTimerShutdownWatcher);
            rt.startTimer(kMain, kTimerRestartWatcher);
        });
        // The notice closes itself on the second heartbeat after it opened.
        rt.bind(kMain, kTimerClock, Event::Tick, [&rt, this](int) {
            if (rt.isLoaded(kHibernateNotice) && sim->nowMs() - base() >= 2005)
                rt.destroyWindow(kHibernateNotice);
        });
    });
    ASSERT_TRUE(sim->click(kMain, kArmShutdown));
    sim->advance(3100ms);
    const std::vector<std::string> expected = {
        "opener@5", // opens the window; heartbeat 5 waits below it
        "opener@1005", "later@1005",
        "opener@2005", "later@2005", // the window closed on the clock's tick at 2005
        // heartbeat 5 resumes here and is stale: no "later@5"
        "opener@3005", "later@3005",
    };
    EXPECT_EQ(order, expected);
}

TEST_F(SimMechanics, LoadingAnOpenWindowWaitsForThatWindow) {
    int created = 0, tickLoads = 0, clickLoadReturned = 0, tickLoadReturned = 0;
    startBare(at(2026, 12, 13, 9, 0, 0), [&](UiRuntime &rt) {
        rt.bind(kCountdown, {}, Event::Created, [&](int) { ++created; });
        rt.bind(kCountdown, kCountdownNow, Event::Clicked, [&rt](int) { rt.destroyWindow(kCountdown); });
        rt.bind(kMain, kAboutButton, Event::Clicked, [&](int) {
            rt.loadWindow(kCountdown);
            ++clickLoadReturned;
        });
        // A second load of the same window, from a tick while the first waits.
        rt.bind(kMain, kTimerClock, Event::Tick, [&](int) {
            if (rt.isLoaded(kCountdown) && tickLoads++ == 0) {
                rt.loadWindow(kCountdown);
                ++tickLoadReturned;
            }
        });
    });
    ASSERT_TRUE(sim->click(kMain, kAboutButton));
    sim->advance(2s);
    EXPECT_EQ(created, 1); // the same window, not a second one on top
    EXPECT_EQ(clickLoadReturned + tickLoadReturned, 0);
    ASSERT_TRUE(sim->click(kCountdown, kCountdownNow));
    EXPECT_FALSE(sim->isLoaded(kCountdown));
    EXPECT_EQ(clickLoadReturned, 1);
    EXPECT_EQ(tickLoadReturned, 1);
}

TEST_F(SimMechanics, EndingTheProcessInsideAModalLoopEndsEverything) {
    int ticksAfterEnd = 0;
    int exitRoutineRuns = 0;
    sim = std::make_unique<SimRuntime>(at(2026, 12, 13, 9, 0, 0));
    sim->start([&](UiRuntime &rt) {
        rt.registerExitRoutine([&] { ++exitRoutineRuns; });
        rt.bind(kMain, kAboutButton, Event::Clicked, [&rt](int) { rt.loadWindow(kCountdown); });
        rt.bind(kCountdown, kCountdownNow, Event::Clicked, [&rt](int) { rt.endProcess(0); });
        rt.bind(kMain, kTimerClock, Event::Tick, [&](int) {
            if (sim->ended())
                ++ticksAfterEnd;
        });
        rt.loadStartupWindow(kMain);
        return rt.runEventLoop();
    });
    ASSERT_TRUE(sim->click(kMain, kAboutButton));
    ASSERT_TRUE(sim->click(kCountdown, kCountdownNow));
    sim->advance(5s);
    EXPECT_TRUE(sim->ended());
    EXPECT_TRUE(sim->finished());
    EXPECT_EQ(sim->exitCode(), 0);
    EXPECT_EQ(exitRoutineRuns, 1);
    EXPECT_EQ(ticksAfterEnd, 0);
}

TEST_F(SimMechanics, HeldMessageBoxesKeepTicksComingAndBlockInput) {
    startBare(at(2026, 12, 13, 9, 0, 0), [this](UiRuntime &rt) {
        record(rt, kMain, kTimerClock);
        rt.bind(kMain, kAboutButton, Event::Clicked, [&rt](int) { rt.messageBox(Text::fromUtf8("提示")); });
    });
    sim->holdMessageBoxes(true);
    ASSERT_TRUE(sim->click(kMain, kAboutButton));
    sim->advance(2100ms);
    EXPECT_TRUE(sim->messageBoxOpen());
    EXPECT_EQ(ticks.size(), 3u);
    EXPECT_FALSE(sim->click(kMain, kAboutButton));
    EXPECT_TRUE(sim->dismissMessageBox());
    EXPECT_FALSE(sim->messageBoxOpen());
    ASSERT_EQ(sim->messages().size(), 1u);
    EXPECT_EQ(u8(sim->messages()[0].text), "提示");
}

TEST_F(SimMechanics, EditBoxesTakeDigitsUpToTheirLimit) {
    startBare(at(2026, 12, 13, 9, 0, 0), [](UiRuntime &rt) {
        rt.bind(kMain, kRadioAbsolute, Event::Clicked, [&rt](int) {
            for (Name f : {kEditYear, kEditMonth})
                rt.setDisabled(kMain, f, false);
        });
    });
    EXPECT_FALSE(sim->type(kMain, kEditYear, "1")); // disabled
    ASSERT_TRUE(sim->click(kMain, kRadioAbsolute));
    EXPECT_TRUE(sim->checked(kMain, kRadioAbsolute));
    EXPECT_FALSE(sim->checked(kMain, kRadioDelay)); // one group
    EXPECT_FALSE(sim->type(kMain, kEditYear, "20a26x9"));
    EXPECT_EQ(sim->text(kMain, kEditYear).toUtf8(), "2026");
    EXPECT_TRUE(sim->retype(kMain, kEditMonth, "12"));
    EXPECT_FALSE(sim->type(kMain, kEditMonth, "3"));
    EXPECT_EQ(sim->text(kMain, kEditMonth).toUtf8(), "12");
    EXPECT_TRUE(sim->retype(kMain, kEditMonth, ""));
    EXPECT_EQ(sim->text(kMain, kEditMonth).toUtf8(), "");
}

TEST_F(SimMechanics, SleepPassesTimeWithoutTicks) {
    startBare(at(2026, 12, 13, 9, 0, 0), [this](UiRuntime &rt) { record(rt, kMain, kTimerClock); });
    sim->sleep(3600s);
    EXPECT_TRUE(ticks.empty());
    EXPECT_EQ(sim->now(), at(2026, 12, 13, 10, 0, 0));
    sim->advance(1s);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(ticks[0].ms - base(), 3600 * 1000 + 5);
}

} // namespace
} // namespace zax::test
