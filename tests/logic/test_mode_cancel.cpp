// Choosing the mode, and the one routine that disarms from everywhere.
#include "SimFixture.h"

#include "scheduling/Scheduling.h"

#include <algorithm>
#include <array>

namespace zax::test {
namespace {

// The status text that every cancel route must leave, compared in
// EachPlaceLeavesTheSameIdleWindow.
const char *const kCancelled = "定时关机(或定时休眠)已取消，请重新设定！";

// The five absolute-mode fields come first and the two delay fields last; the tests check each
// one's disabled state against the selected mode.
constexpr std::array<Name, 7> kFields{kEditYear,   kEditMonth,      kEditDay,         kEditHour,
                                      kEditMinute, kEditDelayHours, kEditDelayMinutes};

// A field should be disabled exactly when this equals the absolute mode. With Absolute selected,
// the two delay fields are disabled and year through minute stay usable.
bool isDelayField(Name f) { return f == kEditDelayHours || f == kEditDelayMinutes; }

using ModeCancel = Program;

TEST_F(ModeCancel, AModeClickEnablesExactlyItsFields) {
    startAt(at(2024, 5, 7, 10, 0, 0));
    struct Case {
        Name radio;
        bool absolute;
    };
    // Absolute, then Delay, then Absolute again, so the switch is checked in both directions and
    // back.
    for (const Case &c : {Case{kRadioAbsolute, true}, Case{kRadioDelay, false}, Case{kRadioAbsolute, true}}) {
        SCOPED_TRACE(c.radio);
        // Taken before each click so that each mode click must add exactly one tray update.
        const std::size_t trayBefore = sim->trayHistory().size();
        ASSERT_TRUE(sim->click(kMain, c.radio));
        EXPECT_EQ(sim->checked(kMain, kRadioAbsolute), c.absolute);
        EXPECT_EQ(sim->checked(kMain, kRadioDelay), !c.absolute);
        for (Name f : kFields)
            EXPECT_EQ(sim->disabled(kMain, f), isDelayField(f) == c.absolute) << f;
        EXPECT_EQ(mainText(kStatusLine), kIdleHint);
        EXPECT_EQ(sim->textColor(kMain, kStatusLine), kStatusBlue);
        ASSERT_EQ(sim->trayHistory().size(), trayBefore + 1);
        EXPECT_EQ(sim->trayNow()->icon, TrayIcon::Idle);
        EXPECT_EQ(u8(sim->trayNow()->tooltip), "ZAX定时关机");
        // Texts stay as they were.
        EXPECT_EQ(mainText(kEditHour), "23");
        EXPECT_EQ(mainText(kEditDelayHours), "1");
        EXPECT_TRUE(sim->visible(kMain, kLinkButton));
        EXPECT_FALSE(sim->visible(kMain, kCancelButton));
    }
    EXPECT_TRUE(sim->messages().empty());
}

// elapsedTicks shows on no control: a program around state the test can read.
TEST_F(ModeCancel, ModeClicksAndCancelResetTheTickCountAndStopTheirTimers) {
    // Only the handlers bound here run, so elapsedTicks and the timers change only through the
    // mode, cancel and tick routines named below.
    startBare(at(2024, 5, 7, 10, 0, 0), [](UiRuntime &rt, Shared &s) {
        rt.bind(kMain, kRadioAbsolute, Event::Clicked, [&rt, &s](int) { onAbsoluteSelected(rt, s); });
        rt.bind(kMain, kRadioDelay, Event::Clicked, [&rt, &s](int) { onDelaySelected(rt, s); });
        rt.bind(kMain, kCancelButton, Event::Clicked, [&rt, &s](int) { cancelRoutine(rt, s); });
        rt.bind(kMain, kTimerDelayCountdown, Event::Tick, [&rt, &s](int) { onDelayCountdownTick(rt, s); });
        rt.bind(kMain, kTimerHibernateNotice, Event::Tick, [&rt, &s](int) { onHibernateNoticeTick(rt, s); });
        // Stands in for an armed state: every schedule timer running, a count
        // left over, a colour no handler here writes.
        rt.bind(kMain, kAboutButton, Event::Clicked, [&rt, &s](int) {
            for (Name t : kScheduleTimers)
                rt.startTimer(kMain, t);
            s.elapsedTicks = 42;
            rt.setTextColor(kMain, kStatusLine, kGreen);
        });
    });
    ASSERT_TRUE(sim->click(kMain, kRadioAbsolute));
    ASSERT_TRUE(sim->click(kMain, kAboutButton));
    // 42 at the About click plus two ticking timers over 3 s, 2 x 3 = 6, gives 48.
    sim->advance(3s); // both Delay-mode triggers count, though Absolute is selected
    EXPECT_EQ(bareShared->elapsedTicks, 48);

    // The Delay click zeroes the count and stops every schedule timer except the restart watcher.
    ASSERT_TRUE(sim->click(kMain, kRadioDelay));
    EXPECT_EQ(bareShared->elapsedTicks, 0);
    for (Name t : kScheduleTimers)
        EXPECT_EQ(running(t), t == kTimerRestartWatcher) << t; // a mode click leaves the restart watcher
    // The mode click rewrites the status text but leaves its colour, so the green set by the About
    // button stays.
    EXPECT_EQ(sim->textColor(kMain, kStatusLine), kGreen);
    EXPECT_EQ(mainText(kStatusLine), kIdleHint);

    ASSERT_TRUE(sim->click(kMain, kAboutButton));
    // The Absolute click also leaves the restart watcher running.
    ASSERT_TRUE(sim->click(kMain, kRadioAbsolute));
    EXPECT_EQ(bareShared->elapsedTicks, 0);
    EXPECT_TRUE(running(kTimerRestartWatcher));

    ASSERT_TRUE(sim->click(kMain, kAboutButton));
    // Unlike a mode click, the cancel button stops the restart watcher too; the clock timer, which
    // is not a schedule timer, keeps running.
    ASSERT_TRUE(sim->click(kMain, kCancelButton));
    EXPECT_EQ(bareShared->elapsedTicks, 0);
    for (Name t : kScheduleTimers)
        EXPECT_FALSE(running(t)) << t;
    EXPECT_TRUE(running(kTimerClock));
}

// The three routes to a disarm that the next test checks for the same end state.
enum class Place { CancelButton, CountdownCancel, HibernationNotice };

struct CancelCase {
    const char *name;
    Place place;
    bool windowShownAfter;
    // After the hour's wait, this holds for the run as a whole: the hibernation route has made its
    // one request, and the others have made none.
    std::size_t requestsAfter; // the notice window hibernates before it disarms
};

class CancelFrom : public Program {
protected:
    // Armed just before midnight, cancelled just after: the refill reads today afresh.
    void armAndCancel(Place place) {
        // Starting at 23:59:40 puts each cancel after midnight, so the refilled date reads the 8th
        // rather than the 7th.
        startAt(at(2024, 5, 7, 23, 59, 40));
        switch (place) {
        case Place::CancelButton:
            // The target, 0:30 on the 8th, is never reached; the run stops at 0:00:31, just after
            // midnight.
            chooseAbsolute("2024", "5", "8", "0", "30");
            ASSERT_TRUE(sim->click(kMain, kArmRestart));
            runThrough(at(2024, 5, 8, 0, 0, 31));
            sim->trayEvent(TrayClick::Left); // the window comes back from the tray
            ASSERT_TRUE(sim->visible(kMain));
            ASSERT_TRUE(sim->click(kMain, kCancelButton));
            break;
        case Place::CountdownCancel:
            // One minute from 23:59:40 aims at 0:00:40, so the countdown is already loaded by
            // 0:00:31.
            chooseDelay("0", "1");
            ASSERT_TRUE(sim->click(kMain, kArmShutdown));
            runThrough(at(2024, 5, 8, 0, 0, 31));
            ASSERT_TRUE(sim->isLoaded(kCountdown));
            ASSERT_TRUE(sim->click(kCountdown, kCountdownCancel));
            EXPECT_FALSE(sim->isLoaded(kCountdown));
            break;
        case Place::HibernationNotice:
            chooseDelay("0", "1");
            // The same one-minute delay with hibernation; by 0:00:35 the notice has come and gone
            // without a click.
            ASSERT_TRUE(sim->click(kMain, kArmHibernate));
            runThrough(at(2024, 5, 8, 0, 0, 35));
            EXPECT_FALSE(sim->isLoaded(kHibernateNotice));
            break;
        }
    }
};

TEST_F(CancelFrom, EachPlaceLeavesTheSameIdleWindow) {
    const CancelCase cases[] = {
        {"cancel button", Place::CancelButton, true, 0},
        {"countdown 取消关机", Place::CountdownCancel, true, 0},
        {"hibernation notice", Place::HibernationNotice, false, 1},
    };
    for (const CancelCase &c : cases) {
        SCOPED_TRACE(c.name);
        armAndCancel(c.place);
        for (Name t : kScheduleTimers)
            EXPECT_FALSE(running(t)) << t;
        EXPECT_TRUE(sim->checked(kMain, kRadioDelay));
        EXPECT_FALSE(sim->checked(kMain, kRadioAbsolute));
        EXPECT_FALSE(sim->disabled(kMain, kRadioDelay));
        EXPECT_FALSE(sim->disabled(kMain, kRadioAbsolute));
        for (Name f : kFields)
            EXPECT_FALSE(sim->disabled(kMain, f)) << f;
        for (Name b : kActionButtons)
            EXPECT_FALSE(sim->disabled(kMain, b)) << b;
        EXPECT_FALSE(sim->visible(kMain, kCancelButton));
        EXPECT_TRUE(sim->visible(kMain, kLinkButton));
        // The fields are refilled instead of keeping what was typed: today's date, hour 23, minute
        // 1 and a delay of 1 h 0 min, whichever route cancelled.
        EXPECT_EQ(mainText(kEditYear), "2024");
        EXPECT_EQ(mainText(kEditMonth), "5");
        EXPECT_EQ(mainText(kEditDay), "8");
        EXPECT_EQ(mainText(kEditHour), "23");
        EXPECT_EQ(mainText(kEditMinute), "1");
        EXPECT_EQ(mainText(kEditDelayHours), "1");
        EXPECT_EQ(mainText(kEditDelayMinutes), "0");
        EXPECT_EQ(mainText(kStatusLine), kCancelled);
        EXPECT_EQ(sim->textColor(kMain, kStatusLine), kStatusBlue);
        ASSERT_TRUE(sim->trayNow());
        EXPECT_EQ(sim->trayNow()->icon, TrayIcon::Idle);
        EXPECT_EQ(u8(sim->trayNow()->tooltip), "ZAX定时关机");
        // The window ends up shown on the two routes that cancel from a shown window and hidden
        // after the hibernation notice.
        EXPECT_EQ(sim->visible(kMain), c.windowShownAfter);
        EXPECT_TRUE(sim->messages().empty());

        // The former target passes without an action.
        sim->advance(std::chrono::hours(1));
        // An hour later the old target of 0:00:40 or 0:30 has passed with no request added.
        EXPECT_EQ(sim->powerRequests().size(), c.requestsAfter);
        EXPECT_EQ(loadsOf(kCountdown), c.place == Place::CountdownCancel ? 1 : 0);
        EXPECT_EQ(loadsOf(kHibernateNotice), c.place == Place::HibernationNotice ? 1 : 0);

        // Delay is selected with every field usable; a mode click lines them up again.
        if (sim->visible(kMain)) {
            // Tried only on a shown window; clicking Absolute disables the delay fields again and
            // leaves the date fields usable.
            ASSERT_TRUE(sim->click(kMain, kRadioAbsolute));
            EXPECT_TRUE(sim->disabled(kMain, kEditDelayHours));
            EXPECT_FALSE(sim->disabled(kMain, kEditYear));
        }
    }
}

} // namespace
} // namespace zax::test
