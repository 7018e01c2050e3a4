// The rules every runtime keeps, each case run on the simulated runtime (the
// test bed of every logic scenario) and on the Qt runtime (the real program):
// modal loads, the heartbeat, message boxes, the start-up window and the end
// of the process.
#include "Driver.h"
#include "FormTimers.h"
#include "SimDriver.h"
#if ZAX_CONTRACT_QT
#include "QtDriver.h"
#endif

#include "forms/Forms.h"
#include "forms/Names.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace zax::test {
namespace {

using namespace std::chrono_literals;
using namespace zax::names;

// Each case makes its runtime once its own state exists, so the runtime and
// the program's loops are gone before that state is.
struct Runtime {
    // Shown in the parameterised test names and in failure messages.
    const char *name;
    // Called once per case through runtime(), so each case gets a fresh driver and program.
    std::unique_ptr<Driver> (*make)();
};

// gtest uses this to print the parameter as the runtime's name instead of its raw bytes.
void PrintTo(const Runtime &r, std::ostream *os) { *os << r.name; }

class RuntimeContract : public ::testing::TestWithParam<Runtime> {
protected:
    // Locals declared before this call are destroyed after the driver, since destruction runs in
    // reverse order of declaration.
    static std::unique_ptr<Driver> runtime() { return GetParam().make(); }
};

// clang-format off
const Runtime kRuntimes[] = {
    {"Sim", [] { return std::unique_ptr<Driver>(new SimDriver); }},
#if ZAX_CONTRACT_QT
    {"Qt", [] { return std::unique_ptr<Driver>(new QtDriver); }},
#endif
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(, RuntimeContract, ::testing::ValuesIn(kRuntimes),
                         [](const ::testing::TestParamInfo<Runtime> &row) { return std::string(row.param.name); });

// Every tick, as "window/timer".
struct TickLog {
    // In the order the ticks were delivered, across every heartbeat.
    std::vector<std::string> entries;
    // Binds a tick handler to every timer the window defines, each appending its own
    // "window/timer" entry.
    void bindAll(UiRuntime &rt, const forms::WindowDef &def) {
        for (const std::string &timer : timerNames(def))
            rt.bind(def.name, timer, Event::Tick,
                    [this, w = std::string(def.name), timer](int) { entries.push_back(w + "/" + timer); });
    }
    // Builds the same form as the bound handlers, for the expected lists.
    static std::string entry(Name window, Name timer) { return std::string(window) + "/" + std::string(timer); }
};

// Every tick of one timer, with the driver's clock since its start.
struct Tick {
    std::string timer;
    // Some cases store the clock since startMs and others the raw clock, as each case's lambda
    // shows.
    std::int64_t ms;
};

// ---- Modal loads ----------------------------------------------------------------

TEST_P(RuntimeContract, DestroyInsideCreatedReturnsAtOnce) {
    int created = 0;
    // loadedAfter starts true, so an assignment that never happens fails the last check instead of
    // passing it.
    bool returned = false, loadedAfter = true;
    const std::unique_ptr<Driver> runtime = this->runtime();
    Driver &d = *runtime;
    // The window destroys itself from inside its own created event, before its load can enter any
    // wait.
    d.start(bareProgram([&](UiRuntime &rt) {
        rt.bind(kCountdown, {}, Event::Created, [&](int) {
            ++created;
            rt.destroyWindow(kCountdown);
        });
    }));
    // loadWindow must return here even though the window is gone before its modal wait begins.
    d.run([&](UiRuntime &rt) {
        rt.loadWindow(kCountdown);
        returned = true;
        loadedAfter = rt.isLoaded(kCountdown);
    });
    EXPECT_TRUE(returned);
    EXPECT_EQ(created, 1);
    EXPECT_FALSE(loadedAfter);
}

TEST_P(RuntimeContract, WindowIsShownAndPaintedBeforeItsCreatedEvent) {
    bool drawn = false, drawnAtCreated = false, visibleAtCreated = false, modalAtCreated = false;
    const std::unique_ptr<Driver> runtime = this->runtime();
    Driver &d = *runtime;
    d.start(bareProgram([&](UiRuntime &rt) {
        rt.bind(kAbout, kAboutCanvas, Event::Drawing, [&](int) { drawn = true; });
        rt.bind(kAbout, {}, Event::Created, [&](int) {
            drawnAtCreated = drawn;
            visibleAtCreated = rt.visible(kAbout);
            // Modal means the new window takes input while the window beneath it does not.
            modalAtCreated = d.takesInput(kAbout) && !d.takesInput(kMain);
            rt.destroyWindow(kAbout);
        });
    }));
    // The load returns within the same call, because the created handler destroys the window.
    d.run([](UiRuntime &rt) { rt.loadWindow(kAbout); });
    EXPECT_TRUE(visibleAtCreated);
    EXPECT_TRUE(modalAtCreated);
    EXPECT_TRUE(drawnAtCreated);
}

TEST_P(RuntimeContract, EveryLoadCreatesTheWindowAnewInItsDefinedState) {
    std::vector<std::optional<ControlSnapshot>> first, second;
    int loads = 0;
    const std::unique_ptr<Driver> runtime = this->runtime();
    Driver &d = *runtime;
    // Captures every control of the countdown window through the inspector, in definition order,
    // so both snapshots line up index by index.
    auto snapshot = [&] {
        std::vector<std::optional<ControlSnapshot>> all;
        for (const forms::ControlDef &c : forms::countdownWindow().controls)
            all.push_back(d.inspector().inspectControl(kCountdown, c.name));
        return all;
    };
    d.start(bareProgram([&](UiRuntime &rt) {
        rt.bind(kCountdown, {}, Event::Created, [&](int) {
            // Only the first load snapshots and then changes the window. The second load only
            // snapshots it.
            if (loads++ == 0) {
                first = snapshot();
                // Leave it changed: the next load must not see any of this.
                rt.setText(kCountdown, kCountdownLabel, Text::fromUtf8("3"));
                rt.startTimer(kCountdown, kCountdownTimer);
                rt.setVisible(kCountdown, kCountdownNow, false);
                rt.setDisabled(kCountdown, kCountdownCancel, true);
            } else {
                second = snapshot();
            }
            rt.destroyWindow(kCountdown);
        });
    }));
    // Two separate loads, each returning because the created handler destroys the window.
    d.run([](UiRuntime &rt) { rt.loadWindow(kCountdown); });
    d.run([](UiRuntime &rt) { rt.loadWindow(kCountdown); });
    ASSERT_EQ(loads, 2);
    ASSERT_EQ(first.size(), second.size());
    // SCOPED_TRACE names the control in any failure. The assertion requires both snapshots to have
    // found the control before its fields are compared.
    for (std::size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(std::string(forms::countdownWindow().controls[i].name));
        ASSERT_TRUE(first[i] && second[i]);
        EXPECT_EQ(second[i]->text, first[i]->text);
        EXPECT_EQ(second[i]->interval, first[i]->interval);
        EXPECT_EQ(second[i]->visible, first[i]->visible);
        EXPECT_EQ(second[i]->disabled, first[i]->disabled);
    }
}

TEST_P(RuntimeContract, ClosingFromTheTitleBarEndsTheLoad) {
    bool returned = false;
    const std::unique_ptr<Driver> runtime = this->runtime();
    Driver &d = *runtime;
    d.start(bareProgram({}));
    // The load waits while the About window stays open, so this call returns with returned still
    // false.
    d.run([&](UiRuntime &rt) {
        rt.loadWindow(kAbout);
        returned = true;
    });
    EXPECT_FALSE(returned);
    // Closing through the title bar ends the wait, and the rest of the action runs before this
    // call returns.
    EXPECT_TRUE(d.closeFromTitleBar(kAbout));
    EXPECT_TRUE(returned);
    // query only reads the runtime, without moving time.
    EXPECT_FALSE(d.query([](UiRuntime &rt) { return rt.isLoaded(kAbout); }));
}

TEST_P(RuntimeContract, LoadsNestAndReturnInnermostFirst) {
    std::vector<std::string> log;
    bool countdownTookInput = false, aboutLoadedAfterCountdown = false;
    const std::unique_ptr<Driver> runtime = this->runtime();
    Driver &d = *runtime;
    d.start(bareProgram([&](UiRuntime &rt) {
        // The newest modal window takes the input.
        rt.bind(kCountdown, {}, Event::Created,
                [&](int) { countdownTookInput = d.takesInput(kCountdown) && !d.takesInput(kAbout); });
    }));
    // The first load waits. The second run's load then nests inside that wait's loop.
    d.run([&](UiRuntime &rt) {
        rt.loadWindow(kAbout);
        log.push_back("about load returned");
    });
    d.run([&](UiRuntime &rt) {
        rt.loadWindow(kCountdown);
        log.push_back("countdown load returned");
        aboutLoadedAfterCountdown = rt.isLoaded(kAbout);
        rt.destroyWindow(kAbout);
    });
    // Neither load has returned while both windows are open.
    EXPECT_TRUE(log.empty());
    // Destroying the inner window lets the inner load return. Its action then destroys About,
    // which lets the outer load return in turn.
    d.run([](UiRuntime &rt) { rt.destroyWindow(kCountdown); });
    EXPECT_TRUE(countdownTookInput);
    EXPECT_TRUE(aboutLoadedAfterCountdown);
    EXPECT_EQ(log, (std::vector<std::string>{"countdown load returned", "about load returned"}));
}

TEST_P(RuntimeContract, LoadingAnOpenWindowWaitsForThatWindow) {
    int created = 0, tickLoads = 0, clickLoadReturned = 0, tickLoadReturned = 0;
    const std::unique_ptr<Driver> runtime = this->runtime();
    Driver &d = *runtime;
    // The click opens the window. Ticks of the clock timer then try a second load of the same open
    // window while the first load waits.
    d.start(bareProgram([&](UiRuntime &rt) {
        rt.bind(kCountdown, {}, Event::Created, [&](int) { ++created; });
        rt.bind(kCountdown, kCountdownNow, Event::Clicked, [&rt](int) { rt.destroyWindow(kCountdown); });
        rt.bind(kMain, kAboutButton, Event::Clicked, [&](int) {
            rt.loadWindow(kCountdown);
            ++clickLoadReturned;
        });
        // A second load of the same window, from a tick while the first waits.
        rt.bind(kMain, kTimerClock, Event::Tick, [&](int) {
            // tickLoads++ == 0 limits the nested load to the first tick that finds the window
            // loaded. Later ticks skip it.
            if (rt.isLoaded(kCountdown) && tickLoads++ == 0) {
                rt.loadWindow(kCountdown);
                ++tickLoadReturned;
            }
        });
    }));
    ASSERT_TRUE(d.click(kMain, kAboutButton));
    // Two seconds bring clock ticks while the window waits, so the nested load happens within this
    // call.
    d.advance(2s);
    EXPECT_EQ(created, 1); // the same window, not a second one on top
    EXPECT_EQ(clickLoadReturned + tickLoadReturned, 0);
    // One click on Now destroys the window and releases both waiting loads, the nested one first.
    ASSERT_TRUE(d.click(kCountdown, kCountdownNow));
    EXPECT_FALSE(d.query([](UiRuntime &rt) { return rt.isLoaded(kCountdown); }));
    EXPECT_EQ(clickLoadReturned, 1);
    EXPECT_EQ(tickLoadReturned, 1);
}

// ---- The heartbeat --------------------------------------------------------------

TEST_P(RuntimeContract, TimersTickOnceASecondJustAfterTheBoundary) {
    std::vector<Tick> ticks;
    const std::unique_ptr<Driver> runtime = this->runtime();
    Driver &d = *runtime;
    d.start(bareProgram([&](UiRuntime &rt) {
        rt.bind(kMain, kTimerClock, Event::Tick, [&](int) { ticks.push_back({"clock", d.nowMs() - d.startMs()}); });
    }));
    // Heartbeats fall at 0, 1000, 2000 and 3000 ms plus kBeatAfterBoundaryMs. The expected count
    // of four needs the last of them to fall within 3500 ms.
    d.advance(3500ms);
    ASSERT_EQ(ticks.size(), 4u);
    for (std::size_t i = 0; i < ticks.size(); ++i)
        EXPECT_EQ(ticks[i].ms, static_cast<std::int64_t>(i) * 1000 + kBeatAfterBoundaryMs);
}

TEST_P(RuntimeContract, ATimerStartedMidSecondFirstTicksOnTheNextHeartbeat) {
    std::vector<Tick> ticks;
    const std::unique_ptr<Driver> runtime = this->runtime();
    Driver &d = *runtime;
    d.start(bareProgram([&](UiRuntime &rt) {
        rt.bind(kMain, kTimerShutdownWatcher, Event::Tick, [&](int) {
            ticks.push_back({"watcher", d.nowMs() - d.startMs()});
        });
        rt.bind(kMain, kArmShutdown, Event::Clicked, [&rt](int) { rt.startTimer(kMain, kTimerShutdownWatcher); });
    }));
    // The click comes at 1400 ms, after the beat of second 1. The advance then reaches 3400 ms,
    // covering the beats of seconds 2 and 3 only.
    d.advance(1400ms);
    ASSERT_TRUE(d.click(kMain, kArmShutdown));
    d.advance(2000ms);
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_EQ(ticks[0].ms, 2000 + kBeatAfterBoundaryMs);
    EXPECT_EQ(ticks[1].ms, 3000 + kBeatAfterBoundaryMs);
}

// A beat falls inside the wait for a modal window's first paint, in which no
// handler runs: its ticks come once the window is up, late but not lost.
TEST_P(RuntimeContract, ABeatDuringAModalWindowsFirstPaintTicksLateRatherThanNever) {
    std::vector<Tick> ticks;
    std::size_t ticksAtCreated = 0;
    const std::unique_ptr<Driver> runtime = this->runtime();
    Driver &d = *runtime;
    d.start(bareProgram([&](UiRuntime &rt) {
        rt.bind(kMain, kTimerClock, Event::Tick, [&](int) { ticks.push_back({"clock", d.nowMs() - d.startMs()}); });
        rt.bind(kAbout, {}, Event::Created, [&](int) { ticksAtCreated = ticks.size(); });
    }));
    // At 1800 ms the beats of seconds 0 and 1 have ticked.
    d.advance(1800ms);
    ASSERT_EQ(ticks.size(), 2u);
    // Each first paint from now on takes 400 ms of the driver's clock.
    d.slowFirstPaints(400ms);
    // Painted from 1800 to 2200 ms: the beat of the second at 2000 falls in it.
    d.run([](UiRuntime &rt) { rt.loadWindow(kAbout); });
    // The clock reaches 3700 ms, past the beat of second 3.
    d.advance(1500ms);
    d.run([](UiRuntime &rt) { rt.destroyWindow(kAbout); });
    ASSERT_EQ(ticks.size(), 4u) << "every second ticks once";
    EXPECT_EQ(ticksAtCreated, 2u) << "no handler runs before the created event";
    // The late tick comes at the end of the paint, 2200 ms, and not at 2000 ms plus the offset.
    EXPECT_EQ(ticks[2].ms, 2200);
    EXPECT_EQ(ticks[3].ms, 3000 + kBeatAfterBoundaryMs);
}

TEST_P(RuntimeContract, TicksSecondaryWindowsFirstThenTheStartupWindowInDefinitionOrder) {
    TickLog log;
    const std::unique_ptr<Driver> runtime = this->runtime();
    Driver &d = *runtime;
    d.start(bareProgram([&](UiRuntime &rt) {
        log.bindAll(rt, forms::mainWindow());
        log.bindAll(rt, forms::countdownWindow());
        // The countdown window's timer runs from its creation, so it is due in the heartbeat
        // below.
        rt.bind(kCountdown, {}, Event::Created, [&rt](int) { rt.startTimer(kCountdown, kCountdownTimer); });
    }));
    // Started in reverse: the order is the definition's, not the starting one.
    const std::vector<std::string> mainTimers = timerNames(forms::mainWindow());
    // The main window's timers are started last to first, so that starting order and definition
    // order differ.
    d.run([&](UiRuntime &rt) {
        for (auto it = mainTimers.rbegin(); it != mainTimers.rend(); ++it)
            rt.startTimer(kMain, *it);
    });
    // Expected: every countdown timer in definition order, then every main timer in definition
    // order.
    std::vector<std::string> expected;
    for (const std::string &t : timerNames(forms::countdownWindow()))
        expected.push_back(TickLog::entry(kCountdown, t));
    for (const std::string &t : mainTimers)
        expected.push_back(TickLog::entry(kMain, t));

    // The load waits, so this call returns while the countdown window is open. The beat then runs
    // inside its loop.
    d.run([](UiRuntime &rt) { rt.loadWindow(kCountdown); });
    d.beat();
    d.run([](UiRuntime &rt) { rt.destroyWindow(kCountdown); });
    EXPECT_EQ(log.entries, expected);
}

TEST_P(RuntimeContract, TimerStartedDuringAHeartbeatFirstTicksOnTheNext) {
    TickLog log;
    bool first = true;
    const std::unique_ptr<Driver> runtime = this->runtime();
    Driver &d = *runtime;
    d.start(bareProgram([&](UiRuntime &rt) {
        log.bindAll(rt, forms::mainWindow());
        rt.bind(kMain, kTimerClock, Event::Tick, [&](int) {
            log.entries.push_back(TickLog::entry(kMain, kTimerClock));
            // std::exchange makes only the first clock tick change the other timers.
            if (std::exchange(first, false)) {
                // All three come later in the order of this same heartbeat.
                rt.startTimer(kMain, kTimerShutdownWatcher);
                rt.stopTimer(kMain, kTimerHibernateWatcher);
                rt.stopTimer(kMain, kTimerRestartWatcher);
                rt.startTimer(kMain, kTimerRestartWatcher);
            }
        });
    }));
    // Both watchers are started before any heartbeat, so they would be due in the first one.
    d.run([](UiRuntime &rt) {
        rt.startTimer(kMain, kTimerHibernateWatcher);
        rt.startTimer(kMain, kTimerRestartWatcher);
    });
    const std::string clock = TickLog::entry(kMain, kTimerClock);
    // First heartbeat: the clock ticks first. The hibernate watcher is stopped, and the restart
    // watcher is restarted, before their turns, so neither ticks.
    d.beat();
    EXPECT_EQ(log.entries, (std::vector<std::string>{clock}));
    // Second heartbeat: the clock, then the watchers still running, in definition order. The
    // hibernate watcher has stayed stopped.
    d.beat();
    EXPECT_EQ(log.entries, (std::vector<std::string>{clock, clock, TickLog::entry(kMain, kTimerShutdownWatcher),
                                                     TickLog::entry(kMain, kTimerRestartWatcher)}));
}

TEST_P(RuntimeContract, TickHandlerThatOpensAWindowKeepsGettingTicks) {
    int ticks = 0;
    const std::unique_ptr<Driver> runtime = this->runtime();
    Driver &d = *runtime;
    d.start(bareProgram([&](UiRuntime &rt) {
        rt.bind(kMain, kTimerClock, Event::Tick, [&](int) {
            // Only the first tick opens About. The second and third beats run inside its modal
            // loop.
            if (++ticks == 1)
                rt.loadWindow(kAbout);
        });
    }));
    // Each beat returns once the runtime settles, even while the first tick's handler is still
    // waiting in its load.
    d.beat();
    d.beat();
    d.beat();
    d.run([](UiRuntime &rt) { rt.destroyWindow(kAbout); });
    EXPECT_EQ(ticks, 3);
}

TEST_P(RuntimeContract, AModalWindowsTimersTickFirstAndTheOpenerKeepsTicking) {
    std::vector<Tick> ticks;
    int openerTicks = 0;
    bool loadReturned = false;
    const std::unique_ptr<Driver> runtime = this->runtime();
    Driver &d = *runtime;
    d.start(bareProgram([&](UiRuntime &rt) {
        rt.bind(kMain, kTimerClock, Event::Tick, [&](int) { ticks.push_back({"clock", d.nowMs()}); });
        rt.bind(kCountdown, kCountdownTimer, Event::Tick, [&](int) {
            ticks.push_back({std::string(kCountdownTimer), d.nowMs()});
        });
        rt.bind(kCountdown, {}, Event::Created, [&rt](int) { rt.startTimer(kCountdown, kCountdownTimer); });
        rt.bind(kMain, kTimerShutdownWatcher, Event::Tick, [&](int) {
            ++openerTicks;
            if (openerTicks == 1) {
                rt.loadWindow(kCountdown); // returns once the window is gone
                loadReturned = true;
            }
        });
        rt.bind(kMain, kArmShutdown, Event::Clicked, [&rt](int) { rt.startTimer(kMain, kTimerShutdownWatcher); });
    }));
    // The click starts the watcher at time 0. Its first tick, at the first heartbeat, opens the
    // countdown window and waits there.
    ASSERT_TRUE(d.click(kMain, kArmShutdown));
    // 3100 ms covers the heartbeats of seconds 0 to 3.
    d.advance(3100ms);
    EXPECT_TRUE(d.query([](UiRuntime &rt) { return rt.isLoaded(kCountdown); }));
    EXPECT_FALSE(loadReturned);
    EXPECT_EQ(openerTicks, 4); // ticks at 0, 1, 2, 3 s: its own timer keeps ticking while it waits
    // In every heartbeat with both running, the modal window's timer came first.
    for (std::size_t i = 0; i + 1 < ticks.size(); ++i) {
        if (ticks[i].ms == ticks[i + 1].ms) {
            EXPECT_EQ(ticks[i].timer, std::string(kCountdownTimer));
        }
    }
    // The main window takes no input while the modal window covers it.
    EXPECT_FALSE(d.click(kMain, kArmShutdown)); // covered by the modal window
}

TEST_P(RuntimeContract, RestOfAHeartbeatIsDroppedOnceNewerOnesRanInANestedLoop) {
    std::vector<std::string> log;
    int clockTicks = 0;
    const std::unique_ptr<Driver> runtime = this->runtime();
    Driver &d = *runtime;
    d.start(bareProgram([&](UiRuntime &rt) {
        rt.bind(kMain, kTimerClock, Event::Tick, [&](int) {
            log.push_back("clock");
            if (++clockTicks == 1)
                rt.loadWindow(kAbout);
        });
        rt.bind(kMain, kTimerShutdownWatcher, Event::Tick, [&](int) { log.push_back("watcher"); });
    }));
    // With the watcher running, each heartbeat would tick the clock first and then the watcher.
    d.run([](UiRuntime &rt) { rt.startTimer(kMain, kTimerShutdownWatcher); });
    // The first heartbeat stops after the clock's tick, with the watcher's tick still to come.
    d.beat(); // the clock's tick opens the window; this heartbeat waits below it
    // A newer heartbeat runs fully inside the About window's loop.
    d.beat();
    // Destroying About lets the first heartbeat resume. Its remaining watcher tick is then
    // dropped.
    d.run([](UiRuntime &rt) { rt.destroyWindow(kAbout); });
    // The first heartbeat's watcher tick would come after the newer one's.
    EXPECT_EQ(log, (std::vector<std::string>{"clock", "clock", "watcher"}));
}

TEST_P(RuntimeContract, TheRestOfAHeartbeatIsDroppedWhenANestedLoopRanNewerOnes) {
    std::vector<std::string> order;
    const std::unique_ptr<Driver> runtime = this->runtime();
    Driver &d = *runtime;
    // Seconds since the start, of the heartbeats just after them.
    auto since = [&d] { return std::to_string((d.nowMs() - d.startMs() - kBeatAfterBoundaryMs) / 1000); };
    d.start(bareProgram([&](UiRuntime &rt) {
        rt.bind(kMain, kTimerShutdownWatcher, Event::Tick, [&](int) {
            order.push_back("opener@" + since());
            if (order.size() == 1)
                rt.loadWindow(kHibernateNotice);
        });
        rt.bind(kMain, kTimerRestartWatcher, Event::Tick, [&](int) { order.push_back("later@" + since()); });
        // Both watchers start together at time 0.
        rt.bind(kMain, kArmShutdown, Event::Clicked, [&rt](int) {
            rt.startTimer(kMain, kTimerShutdownWatcher);
            rt.startTimer(kMain, kTimerRestartWatcher);
        });
        // The notice closes itself on the second heartbeat after it opened.
        rt.bind(kMain, kTimerClock, Event::Tick, [&](int) {
            // The check on the time keeps the notice open through the heartbeat of second 1 and
            // closes it at second 2.
            if (rt.isLoaded(kHibernateNotice) && d.nowMs() - d.startMs() >= 2000 + kBeatAfterBoundaryMs)
                rt.destroyWindow(kHibernateNotice);
        });
    }));
    ASSERT_TRUE(d.click(kMain, kArmShutdown));
    // 3100 ms covers the heartbeats of seconds 0 to 3.
    d.advance(3100ms);
    const std::vector<std::string> expected = {
        "opener@0", // opens the window; heartbeat 0 waits below it
        "opener@1",
        "later@1",
        "opener@2",
        "later@2", // the window closed on the clock's tick at 2 s
        // heartbeat 0 resumes here and is stale: no "later@0"
        "opener@3",
        "later@3",
    };
    EXPECT_EQ(order, expected);
}

// ---- Message boxes --------------------------------------------------------------

TEST_P(RuntimeContract, MessageBoxesKeepTicksComingAndBlockInput) {
    std::vector<Tick> ticks;
    const std::unique_ptr<Driver> runtime = this->runtime();
    Driver &d = *runtime;
    d.start(bareProgram([&](UiRuntime &rt) {
        rt.bind(kMain, kTimerClock, Event::Tick, [&](int) { ticks.push_back({"clock", d.nowMs()}); });
        // The box is opened from a click handler, and its own wait runs the heartbeats that
        // follow.
        rt.bind(kMain, kAboutButton, Event::Clicked, [&rt](int) { rt.messageBox(Text::fromUtf8("提示")); });
    }));
    ASSERT_TRUE(d.click(kMain, kAboutButton));
    // The box waits from time 0. The beats of seconds 0, 1 and 2 fall in 2100 ms and tick while it
    // is open.
    d.advance(2100ms);
    EXPECT_TRUE(d.messageBoxOpen());
    EXPECT_TRUE(d.query([](UiRuntime &rt) { return rt.messageBoxOpen(); })) << "the program knows it too";
    EXPECT_EQ(ticks.size(), 3u);
    // The box blocks input to the main window, so the platform refuses the click.
    EXPECT_FALSE(d.click(kMain, kAboutButton));
    EXPECT_TRUE(d.dismissMessageBox());
    EXPECT_FALSE(d.messageBoxOpen());
    EXPECT_FALSE(d.query([](UiRuntime &rt) { return rt.messageBoxOpen(); }));
    // The box's text stays recorded after it is dismissed.
    const std::vector<std::string> texts = d.messageTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "提示");
}

// A command from outside acts through the user's events, and the message
// boxes it opens are kept for its answer, not shown.
TEST_P(RuntimeContract, CapturedMessageBoxesAreKeptNotShownAndUserInputRunsTheHandler) {
    std::vector<Text> kept;
    int linkClicks = 0;
    const std::unique_ptr<Driver> runtime = this->runtime();
    Driver &d = *runtime;
    d.start(bareProgram([&](UiRuntime &rt) {
        rt.bind(kMain, kLinkButton, Event::Clicked, [&](int) {
            ++linkClicks;
            rt.messageBox(Text::fromUtf8("命令的提示"));
        });
        rt.bind(kMain, kAboutButton, Event::Clicked, [&](int) {
            // Redirects boxes into kept and returns the previous target. Restoring that target
            // afterwards limits the capture to this handler.
            std::vector<Text> *previous = rt.captureMessageBoxes(&kept);
            // The link's handler runs through the user's event path within this call, and its box
            // goes to kept.
            EXPECT_TRUE(rt.userInput(kMain, kLinkButton, Event::Clicked));
            rt.captureMessageBoxes(previous);
        });
    }));
    ASSERT_TRUE(d.click(kMain, kAboutButton));
    EXPECT_EQ(linkClicks, 1);
    EXPECT_FALSE(d.messageBoxOpen());
    EXPECT_FALSE(d.query([](UiRuntime &rt) { return rt.messageBoxOpen(); })) << "a kept box is not open";
    // Captured boxes are not recorded as shown.
    EXPECT_TRUE(d.messageTexts().empty());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].toUtf8(), "命令的提示");
    // Capturing ended: the next box is shown again.
    ASSERT_TRUE(d.click(kMain, kLinkButton));
    EXPECT_TRUE(d.messageBoxOpen());
    EXPECT_TRUE(d.dismissMessageBox());
    // The shown box was not added to kept.
    EXPECT_EQ(kept.size(), 1u);
}

// ---- Power requests -------------------------------------------------------------

// The answer may wait for the user at an authorisation prompt, for as long as
// they take: every timer ticks on meanwhile, the request stays pending, and
// it returns the answer once it comes.
TEST_P(RuntimeContract, TimersTickWhileAPowerRequestWaitsForItsAnswer) {
    std::vector<Tick> ticks;
    std::optional<bool> answer;
    const std::unique_ptr<Driver> runtime = this->runtime();
    Driver &d = *runtime;
    // Set before start, so the first request the program makes is already held.
    d.holdPowerAnswers(true);
    d.start(bareProgram([&](UiRuntime &rt) {
        rt.bind(kMain, kTimerClock, Event::Tick, [&](int) { ticks.push_back({"clock", d.nowMs() - d.startMs()}); });
        rt.bind(kCountdown, kCountdownTimer, Event::Tick, [&](int) {
            ticks.push_back({"countdown", d.nowMs() - d.startMs()});
        });
        rt.bind(kCountdown, {}, Event::Created, [&rt, &answer](int) {
            rt.startTimer(kCountdown, kCountdownTimer);
            // The request waits inside the created handler, so answer stays empty until the answer
            // is given.
            answer = rt.powerRequest(PowerAction::Shutdown, true).ok;
        });
    }));
    // This call returns once the runtime settles, with the load and the request both still
    // waiting.
    d.run([](UiRuntime &rt) { rt.loadWindow(kCountdown); });
    EXPECT_FALSE(answer.has_value());
    EXPECT_TRUE(d.query([](UiRuntime &rt) { return rt.powerRequestPending(); }));
    // Forty seconds of heartbeats while the request waits: each timer ticks once per second.
    d.advance(40s);
    EXPECT_FALSE(answer.has_value());
    std::size_t clockTicks = 0, countdownTicks = 0;
    for (const Tick &t : ticks)
        ++(t.timer == "clock" ? clockTicks : countdownTicks);
    EXPECT_EQ(clockTicks, 40u);
    EXPECT_EQ(countdownTicks, 40u);
    EXPECT_EQ(d.powerRequestCount(), 1u);

    // Releases the held answer. The request returns ok, and the created handler finishes.
    EXPECT_TRUE(d.answerPower());
    EXPECT_EQ(answer, std::optional<bool>(true));
    EXPECT_FALSE(d.query([](UiRuntime &rt) { return rt.powerRequestPending(); }));
    EXPECT_FALSE(d.answerPower()) << "nothing else waits";
    // Answering does not add a request.
    EXPECT_EQ(d.powerRequestCount(), 1u);
    EXPECT_TRUE(d.messageTexts().empty());
}

// While a power request or check waits for its answer, what the user does is
// put off, not lost and not run in between: it runs once the answer is in,
// in the order it came.
TEST_P(RuntimeContract, TheUsersInputWaitsForAPowerAnswerAndComesAfterIt) {
    // Runs the same scenario twice, with a fresh runtime each time: once for a request and once
    // for a check.
    for (const bool check : {false, true}) {
        SCOPED_TRACE(check ? "a check" : "a request");
        std::vector<std::string> happened;
        const std::unique_ptr<Driver> runtime = this->runtime();
        Driver &d = *runtime;
        d.holdPowerAnswers(true);
        // Silenced checks get no answer and end only at their time limit.
        if (check)
            d.silencePowerChecks();
        d.start(bareProgram([&](UiRuntime &rt) {
            rt.bind(kMain, kAboutButton, Event::Clicked, [&, check](int) {
                happened.push_back("asked");
                if (check)
                    rt.powerCheck(PowerAction::Shutdown);
                else
                    rt.powerRequest(PowerAction::Shutdown, true);
                happened.push_back("answered");
            });
            rt.bind(kMain, kLinkButton, Event::Clicked, [&](int) { happened.push_back("link"); });
            rt.bind(kMain, kLogOff, Event::Clicked, [&](int) { happened.push_back("log off"); });
        }));
        ASSERT_TRUE(d.click(kMain, kAboutButton));
        // Half a second into the wait, the clicks below arrive while the answer is still pending.
        d.advance(500ms);
        // The click is accepted, yet its handler is put off until the answer.
        EXPECT_TRUE(d.click(kMain, kLinkButton)) << "the platform takes the click";
        EXPECT_TRUE(d.click(kMain, kLogOff));
        d.advance(500ms);
        EXPECT_EQ(happened, std::vector<std::string>{"asked"});
        // For a check, two more seconds carry the clock past its limit. For a request, the held
        // answer is released instead.
        if (check)
            d.advance(2s);
        else
            EXPECT_TRUE(d.answerPower());
        // A further 10 ms lets the deferred clicks run, after the handler that asked has finished.
        d.advance(10ms);
        EXPECT_EQ(happened, (std::vector<std::string>{"asked", "answered", "link", "log off"}));
    }
}

// A check the platform does not answer says nothing after kPowerCheckWait on
// the runtime's clock, timers ticking meanwhile; an answer that comes later
// changes nothing.
TEST_P(RuntimeContract, APowerCheckWithoutAnAnswerGivesUpAtItsLimit) {
    std::optional<PowerCheck> answer;
    std::int64_t askedAt = 0, answeredAt = 0;
    int ticks = 0;
    const std::unique_ptr<Driver> runtime = this->runtime();
    Driver &d = *runtime;
    d.silencePowerChecks();
    d.start(bareProgram([&](UiRuntime &rt) {
        rt.bind(kMain, kTimerClock, Event::Tick, [&](int) { ++ticks; });
        rt.bind(kMain, kAboutButton, Event::Clicked, [&](int) {
            askedAt = d.nowMs();
            answer = rt.powerCheck(PowerAction::Hibernate);
            answeredAt = d.nowMs();
        });
    }));
    // The check is asked 300 ms after the start.
    d.advance(300ms);
    ASSERT_TRUE(d.click(kMain, kAboutButton));
    const int before = ticks;
    // Just short of the limit: the check still waits, and two heartbeats have ticked during it.
    d.advance(1999ms);
    EXPECT_FALSE(answer.has_value());
    EXPECT_TRUE(d.query([](UiRuntime &rt) { return rt.powerRequestPending(); }));
    EXPECT_EQ(ticks - before, 2) << "the clock went on";
    // Five more milliseconds cross the limit. The answer is Unknown, and its waiting time equals
    // kPowerCheckWait exactly.
    d.advance(5ms);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->availability, PowerAvailability::Unknown);
    EXPECT_EQ(answeredAt - askedAt, std::chrono::milliseconds(UiRuntime::kPowerCheckWait).count());
    EXPECT_FALSE(d.query([](UiRuntime &rt) { return rt.powerRequestPending(); }));
}

// ---- The start-up window --------------------------------------------------------

// Whichever window the program loads first is the start-up window: the tray
// reaches it, and it is the one kept reachable where there is no tray.
TEST_P(RuntimeContract, TheStartupWindowIsTheOneTheProgramLoaded) {
    std::vector<int> trayEvents;
    const std::unique_ptr<Driver> runtime = this->runtime();
    Driver &d = *runtime;
    // The second argument names the countdown window as the one the program loads first.
    d.start(bareProgram(
        [&](UiRuntime &rt) {
            rt.bind(kCountdown, {}, Event::TrayEvent, [&](int kind) { trayEvents.push_back(kind); });
            rt.bind(kCountdown, {}, Event::Created, [&rt](int) {
                rt.startTimer(kCountdown, kCountdownTimer); // the heartbeat runs
                rt.setTrayIcon(TrayIcon::Idle, Text::fromUtf8("ZAX定时关机"));
            });
        },
        kCountdown));
    // The tray's click reaches the start-up window's handler, with the click's kind as the
    // handler's argument.
    d.trayClick(TrayClick::Right);
    EXPECT_EQ(trayEvents, std::vector<int>{3});

    // visible is the program's own view. minimized and shown are read from the platform's window.
    auto visible = [&] { return d.query([](UiRuntime &rt) { return rt.visible(kCountdown); }); };
    auto hide = [&] { d.run([](UiRuntime &rt) { rt.setWindowVisible(kCountdown, false); }); };
    auto show = [&] { d.run([](UiRuntime &rt) { rt.setWindowVisible(kCountdown, true); }); };

    // Without a tray, hiding it minimises it to the task bar.
    d.setTrayAvailable(false);
    hide();
    EXPECT_FALSE(visible());
    // Hidden from the program's view, yet shown on the platform and minimised there.
    EXPECT_TRUE(d.minimized(kCountdown));
    EXPECT_TRUE(d.shown(kCountdown));
    show();
    EXPECT_TRUE(visible());
    EXPECT_FALSE(d.minimized(kCountdown));

    // Hidden in the tray when the tray goes away: the next heartbeat puts it
    // in the task bar.
    d.setTrayAvailable(true);
    // With a tray, hiding removes the window entirely: neither shown nor minimised.
    hide();
    EXPECT_FALSE(d.shown(kCountdown));
    EXPECT_FALSE(d.minimized(kCountdown));
    d.setTrayAvailable(false);
    // The change of tray takes effect only at the next heartbeat.
    d.beat();
    EXPECT_TRUE(d.shown(kCountdown));
    EXPECT_TRUE(d.minimized(kCountdown));
    // None of these steps ends the process.
    EXPECT_FALSE(d.ended());
}

// ---- The end --------------------------------------------------------------------

struct Ending {
    // Labels the case in the trace.
    const char *what;
    // Runs the ending from inside the About window's loop, with the driver at hand for endings the
    // system brings.
    void (*end)(Driver &, UiRuntime &);
    // The exit code expected afterwards.
    int code;
};

// clang-format off
const Ending kEndings[] = {
    {"endProcess", [](Driver &, UiRuntime &rt) { rt.endProcess(7); }, 7},
    {"system closes the start-up window", [](Driver &d, UiRuntime &) { d.closeBySystem(kMain); }, 0},
    {"start-up window destroyed", [](Driver &, UiRuntime &rt) { rt.destroyWindow(kMain); }, 0},
};
// clang-format on

TEST_P(RuntimeContract, EndingEndsEveryLoopRunsTheExitRoutineOnceAndDispatchesNothingAfter) {
    // Each ending gets a fresh runtime and fresh counters.
    for (const Ending &ending : kEndings) {
        SCOPED_TRACE(ending.what);
        // The -1 starting values make a step that never ran fail its check.
        int exitRuns = 0, exitRunsAtFirstReturn = -1, ticksAfterEnd = 0, createdAfterEnd = 0, loopResult = -1;
        bool ended = false, outerReturned = false;
        const std::unique_ptr<Driver> runtime = this->runtime();
        Driver &d = *runtime;
        // This program runs the event loop twice. The second run must return at once, since the
        // process has already ended.
        d.start([&](UiRuntime &rt) {
            rt.registerExitRoutine([&] { ++exitRuns; });
            rt.bind(kMain, kTimerClock, Event::Tick, [&](int) { ticksAfterEnd += ended ? 1 : 0; });
            rt.bind(kCountdown, {}, Event::Created, [&](int) { createdAfterEnd += ended ? 1 : 0; });
            rt.loadStartupWindow(kMain);
            loopResult = rt.runEventLoop();
            exitRunsAtFirstReturn = exitRuns;
            rt.runEventLoop();
            return 0;
        });
        // About's load waits. The rest of the action runs only after the end, when every call it
        // makes must do nothing.
        d.run([&](UiRuntime &rt) {
            rt.loadWindow(kAbout);
            // The handler goes on after the end: nothing it asks for happens.
            rt.loadWindow(kCountdown);
            rt.messageBox(Text::fromUtf8("不应出现"));
            EXPECT_FALSE(rt.powerRequest(PowerAction::Shutdown, true).ok);
            outerReturned = true;
        });
        ASSERT_FALSE(outerReturned);
        // The ending runs inside About's loop, which itself sits inside the program's outer loop.
        d.run([&](UiRuntime &rt) {
            ending.end(d, rt);
            ended = true;
        });
        // A stray beat and five seconds of time after the end must dispatch nothing.
        d.strayBeat();
        d.advance(5s);
        EXPECT_TRUE(ended);
        EXPECT_TRUE(outerReturned);
        EXPECT_TRUE(d.finished());
        // The event loop returns 0 even when endProcess was given 7. The code travels in exitCode
        // instead.
        EXPECT_EQ(loopResult, 0);
        EXPECT_EQ(d.exitCode(), ending.code);
        // The exit routine has already run once by the time the first loop returns.
        EXPECT_EQ(exitRunsAtFirstReturn, 1);
        EXPECT_EQ(exitRuns, 1) << "the exit routine runs once";
        EXPECT_EQ(ticksAfterEnd, 0);
        EXPECT_EQ(createdAfterEnd, 0);
        EXPECT_EQ(d.powerRequestCount(), 0u);
        EXPECT_TRUE(d.messageTexts().empty());
        EXPECT_FALSE(d.shown(kMain));
    }
}

TEST_P(RuntimeContract, EndingTheProcessInsideAModalLoopEndsEverything) {
    int ticksAfterEnd = 0;
    int exitRoutineRuns = 0;
    const std::unique_ptr<Driver> runtime = this->runtime();
    Driver &d = *runtime;
    d.start([&](UiRuntime &rt) {
        rt.registerExitRoutine([&] { ++exitRoutineRuns; });
        // The click opens the countdown window modally, and a click inside it ends the process
        // from within that nested loop.
        rt.bind(kMain, kAboutButton, Event::Clicked, [&rt](int) { rt.loadWindow(kCountdown); });
        rt.bind(kCountdown, kCountdownNow, Event::Clicked, [&rt](int) { rt.endProcess(0); });
        rt.bind(kMain, kTimerClock, Event::Tick, [&](int) {
            // The handler asks the driver, while it runs on the program's side, whether the
            // process has ended.
            if (d.ended())
                ++ticksAfterEnd;
        });
        rt.loadStartupWindow(kMain);
        return rt.runEventLoop();
    });
    ASSERT_TRUE(d.click(kMain, kAboutButton));
    ASSERT_TRUE(d.click(kCountdown, kCountdownNow));
    // Five seconds after the end, no tick may reach the clock's handler.
    d.advance(5s);
    EXPECT_TRUE(d.ended());
    EXPECT_TRUE(d.finished());
    EXPECT_EQ(d.exitCode(), 0);
    EXPECT_EQ(exitRoutineRuns, 1);
    EXPECT_EQ(ticksAfterEnd, 0);
}

} // namespace
} // namespace zax::test
