#pragma once
#include "app/App.h"
#include "forms/Names.h"
#include "scheduling/SharedState.h"
#include "sim/SimRuntime.h"
#include "values/Values.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zax::test {

using namespace std::chrono_literals;
using namespace zax::names;

// What the program shows, as the tests expect it.
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kGreen{0, 128, 0};
inline constexpr Rgb kStatusBlue{0, 136, 255};
inline const char *const kIdleHint = "定时关机(休眠)有以上两种方式请选其一再按下相应按钮";

// The timers of a schedule, and the buttons that arm one or act at once.
inline constexpr std::array<Name, 6> kScheduleTimers{kTimerShutdownWatcher, kTimerAbsoluteCountdown,
                                                     kTimerDelayCountdown,  kTimerHibernateWatcher,
                                                     kTimerHibernateNotice, kTimerRestartWatcher};
inline constexpr std::array<Name, 6> kActionButtons{kArmShutdown,   kArmRestart,   kArmHibernate,
                                                    kQuickShutdown, kQuickRestart, kLogOff};

// UTF-8 view of a text, for readable assertions.
inline std::string u8(const Text &t) { return t.toUtf8(); }

inline DateTime at(int y, int mo, int d, int h, int mi, int s) { return DateTime{y, mo, d, h, mi, s}; }

// The real program on the simulated runtime, started at a chosen moment.
class Program : public ::testing::Test {
protected:
    void startAt(DateTime moment, PosixZone zone = PosixZone::utc()) {
        sim = std::make_unique<SimRuntime>(moment, std::move(zone));
        sim->start([](UiRuntime &rt) { return runProgram(rt); });
    }
    std::string text(Name w, Name c) { return u8(sim->text(w, c)); }
    std::string mainText(Name c) { return text(kMain, c); }
    bool running(Name timer) { return sim->running(kMain, timer); }
    DateTime clock() { return sim->now(); }

    // Picks a mode and fills its fields as a user would.
    void chooseDelay(std::string_view hours, std::string_view minutes) {
        EXPECT_TRUE(sim->click(kMain, kRadioDelay));
        EXPECT_TRUE(sim->retype(kMain, kEditDelayHours, hours));
        EXPECT_TRUE(sim->retype(kMain, kEditDelayMinutes, minutes));
    }
    void chooseAbsolute(std::string_view year, std::string_view month, std::string_view day, std::string_view hour,
                        std::string_view minute) {
        EXPECT_TRUE(sim->click(kMain, kRadioAbsolute));
        EXPECT_TRUE(sim->retype(kMain, kEditYear, year));
        EXPECT_TRUE(sim->retype(kMain, kEditMonth, month));
        EXPECT_TRUE(sim->retype(kMain, kEditDay, day));
        EXPECT_TRUE(sim->retype(kMain, kEditHour, hour));
        EXPECT_TRUE(sim->retype(kMain, kEditMinute, minute));
    }
    // Every heartbeat before this second runs; its own does not yet.
    void runTo(DateTime moment) { sim->advanceTo(moment); }
    // ... and the heartbeat of this second too.
    void runThrough(DateTime moment) {
        sim->advanceTo(moment);
        sim->advance(500ms);
    }
    std::vector<int> powerCodes() const {
        std::vector<int> codes;
        for (const auto &r : sim->powerRequests())
            codes.push_back(static_cast<int>(r.action));
        return codes;
    }
    std::vector<std::string> messageTexts() const {
        std::vector<std::string> texts;
        for (const auto &m : sim->messages())
            texts.push_back(u8(m.text));
        return texts;
    }
    int loadsOf(Name window) const {
        int n = 0;
        for (const std::string &w : sim->loads())
            n += w == window ? 1 : 0;
        return n;
    }

    // A program with only the bindings a test makes, around shared state the
    // test may read: for what no control shows. `bareShared` lives until the end.
    void startBare(DateTime moment, std::function<void(UiRuntime &, Shared &)> bindings) {
        sim = std::make_unique<SimRuntime>(moment);
        sim->start([this, bindings](UiRuntime &rt) {
            Shared state(rt);
            bareShared = &state;
            bindings(rt, state);
            rt.loadStartupWindow(kMain);
            return rt.runEventLoop();
        });
    }

    std::unique_ptr<SimRuntime> sim;
    Shared *bareShared = nullptr;
};

} // namespace zax::test
