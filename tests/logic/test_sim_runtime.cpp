// What only the simulated runtime shows: its input model and a machine that
// sleeps. The rules it shares with the real runtime (heartbeat, nesting, the
// start-up window, the end) are held to both in tests/contract.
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
    EXPECT_EQ(ticks[0].ms - base(), 3600 * 1000 + kBeatAfterBoundaryMs);
}

// A box opened inside another box's loop (by a tick) covers it: each
// dismissal closes one, the one opened last first.
TEST_F(SimMechanics, ABoxOpenedWhileAnotherStandsNeedsADismissalOfItsOwn) {
    int boxes = 0;
    startBare(at(2026, 12, 13, 9, 0, 0), [&boxes](UiRuntime &rt) {
        rt.bind(kMain, kAboutButton, Event::Clicked, [&rt](int) { rt.messageBox(Text::fromUtf8("first")); });
        rt.bind(kMain, kTimerClock, Event::Tick, [&rt, &boxes](int) {
            if (rt.messageBoxOpen() && ++boxes == 1)
                rt.messageBox(Text::fromUtf8("second"));
        });
    });
    sim->holdMessageBoxes(true);
    ASSERT_TRUE(sim->click(kMain, kAboutButton));
    sim->advance(1500ms);
    ASSERT_EQ(sim->messages().size(), 2u);
    EXPECT_TRUE(sim->dismissMessageBox());
    EXPECT_TRUE(sim->messageBoxOpen());
    EXPECT_FALSE(sim->acceptsInput(kMain));
    EXPECT_TRUE(sim->dismissMessageBox());
    EXPECT_FALSE(sim->messageBoxOpen());
    EXPECT_TRUE(sim->acceptsInput(kMain));
    EXPECT_FALSE(sim->dismissMessageBox());
}

// Setting the clock by a span keeps the millisecond within the second; the
// beats come from the new clock's next second on, forward or back.
TEST_F(SimMechanics, ShiftingTheClockKeepsTheMillisecond) {
    startBare(at(2026, 12, 13, 9, 0, 0), [this](UiRuntime &rt) { record(rt, kMain, kTimerClock); });
    sim->advance(1250ms);
    ticks.clear();
    sim->shiftClock(-90s);
    EXPECT_EQ(sim->nowMs() - base(), 1250 - 90000);
    sim->advance(1s);
    sim->shiftClock(std::chrono::hours(50));
    sim->advance(1s);
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_EQ(ticks[0].ms - base(), -88000 + kBeatAfterBoundaryMs);
    EXPECT_EQ(ticks[1].ms - base(), 50 * 3600000LL - 87000 + kBeatAfterBoundaryMs);
}

} // namespace
} // namespace zax::test
