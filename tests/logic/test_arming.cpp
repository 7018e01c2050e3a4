// Arming: the target, the status line, the timers and the armed window.
#include "SimFixture.h"

#include "scheduling/Scheduling.h"

#include <array>
#include <set>

namespace zax::test {
namespace {

// The seven editable fields of the main window, the five parts of an absolute target followed by
// the delay hours and minutes; expectArmed requires every one of them to be disabled once a
// schedule is armed.
constexpr std::array<Name, 7> kFields{kEditYear,   kEditMonth,      kEditDay,         kEditHour,
                                      kEditMinute, kEditDelayHours, kEditDelayMinutes};

// One row per schedulable action: the button that arms it, the schedule timers that must run
// afterwards and the tray tooltip expected while armed. The tests walk kActions in this order, so
// per-action tables such as the status prefixes must follow it.
struct ActionRow {
    const char *name;
    Name button;
    std::set<Name> timers; // running once armed, in either mode
    const char *tooltip;
};

// clang-format off
const ActionRow kActions[] = {
    {"shutdown", kArmShutdown, {kTimerShutdownWatcher, kTimerAbsoluteCountdown, kTimerDelayCountdown},
     "ZAX定时关机已启动"},
    {"restart", kArmRestart, {kTimerRestartWatcher}, "ZAX定时关机已启动"},
    {"hibernation", kArmHibernate, {kTimerHibernateWatcher, kTimerHibernateNotice}, "ZAX定时休眠已启动"},
};
// clang-format on

class Arming : public Program {
protected:
    // Checks the whole armed state after a successful click. The window is hidden. Every radio,
    // field and action button is disabled, while About stays enabled. The link button gives way to
    // the cancel button and the status line turns red. The tray shows the Armed icon with the
    // action's tooltip, and no message box was raised.
    void expectArmed(const ActionRow &a) {
        EXPECT_FALSE(sim->visible(kMain));
        EXPECT_TRUE(sim->disabled(kMain, kRadioAbsolute));
        EXPECT_TRUE(sim->disabled(kMain, kRadioDelay));
        for (Name f : kFields)
            EXPECT_TRUE(sim->disabled(kMain, f)) << f;
        for (Name b : kActionButtons)
            EXPECT_TRUE(sim->disabled(kMain, b)) << b;
        EXPECT_FALSE(sim->disabled(kMain, kAboutButton));
        EXPECT_FALSE(sim->visible(kMain, kLinkButton));
        EXPECT_TRUE(sim->visible(kMain, kCancelButton));
        EXPECT_EQ(sim->textColor(kMain, kStatusLine), kRed);
        // Running must equal membership in a.timers for every schedule timer, so a stray timer
        // fails just as a missing one does; the clock timer is checked separately because it runs
        // in every state.
        for (Name t : kScheduleTimers)
            EXPECT_EQ(running(t), a.timers.count(t) == 1) << t;
        EXPECT_TRUE(running(kTimerClock));
        // An assertion rather than an expectation, so a missing tray entry ends the helper before
        // trayNow() is dereferenced on the next lines.
        ASSERT_TRUE(sim->trayNow());
        EXPECT_EQ(sim->trayNow()->icon, TrayIcon::Armed);
        EXPECT_EQ(u8(sim->trayNow()->tooltip), a.tooltip);
        EXPECT_TRUE(sim->messages().empty());
    }
};

// In delay mode the status line is the action's prefix, the delay and the clock time of the click.
// Arming at 21:05:09 with 1 hour and 0 minutes gives "1小时0分钟(设定时时间：21时5分9秒)" after the prefix.
TEST_F(Arming, DelayModeDescribesTheDelayAndTheArmingTime) {
    // Indexed with the same i as kActions, so the order here must stay shutdown, restart,
    // hibernation.
    const char *const prefixes[] = {"延迟关机时间：", "延迟重启时间：", "延迟休眠时间："};
    for (std::size_t i = 0; i < std::size(kActions); ++i) {
        const ActionRow &a = kActions[i];
        SCOPED_TRACE(a.name);
        // Each pass calls startAt, so every action is armed from the same start moment and the
        // same typed delay.
        startAt(at(2024, 5, 1, 21, 5, 9));
        chooseDelay("1", "0");
        ASSERT_TRUE(sim->click(kMain, a.button));
        EXPECT_EQ(mainText(kStatusLine), std::string(prefixes[i]) + "1小时0分钟(设定时时间：21时5分9秒)");
        expectArmed(a);
    }
}

// The delay is echoed as typed, not as numbers: "02" and "05" keep their leading zeros in the
// status line, while the clock time has none.
TEST_F(Arming, DelayFieldsAppearAsTyped) {
    startAt(at(2024, 5, 1, 7, 0, 0));
    chooseDelay("02", "05");
    ASSERT_TRUE(sim->click(kMain, kArmShutdown));
    EXPECT_EQ(mainText(kStatusLine), "延迟关机时间：02小时05分钟(设定时时间：7时0分0秒)");
}

// An absolute target has no seconds field, so the second shown comes from the moment of the click.
// Arming at 22:00:09 for 8:30 shows "8点30分9秒".
TEST_F(Arming, AbsoluteModeDescribesTheTargetWithTheArmingSecond) {
    const char *const prefixes[] = {"您设定的定时关机时间是：", "您设定的定时重启时间是：", "您设定的定时休眠时间是："};
    for (std::size_t i = 0; i < std::size(kActions); ++i) {
        const ActionRow &a = kActions[i];
        SCOPED_TRACE(a.name);
        startAt(at(2024, 4, 30, 22, 0, 9));
        chooseAbsolute("2024", "5", "1", "8", "30");
        ASSERT_TRUE(sim->click(kMain, a.button));
        EXPECT_EQ(mainText(kStatusLine), std::string(prefixes[i]) + "2024年5月1日8点30分9秒");
        expectArmed(a);
    }
}

// Leading zeros of the typed date and time survive into the status line; the second is 0 because
// the click happens at 22:00:00.
TEST_F(Arming, AbsoluteFieldsWithLeadingZerosAppearAsTyped) {
    startAt(at(2024, 4, 30, 22, 0, 0));
    chooseAbsolute("2024", "05", "01", "08", "05");
    ASSERT_TRUE(sim->click(kMain, kArmRestart));
    EXPECT_EQ(mainText(kStatusLine), "您设定的定时重启时间是：2024年05月01日08点05分0秒");
}

// Only the shutdown button writes the two hidden countdown labels: the second label gets the
// arming second, the minute label the typed minute less one. Minute 30 gives "29", and minute 0
// gives "-1" with no wrap into the hour. Restart and hibernation leave the designed texts "标签1"
// and "标签2" in place.
TEST_F(Arming, OnlyATimedShutdownWritesTheHiddenLabels) {
    struct Case {
        const char *name;
        Name button;
        bool absolute;
        // Used only when absolute is true; delay cases always type 0 hours and 1 minute.
        const char *minute;
        DateTime start;
        const char *second;
        // Expected text of the minute label after the click; for the delay case both labels read
        // "0".
        const char *minuteBefore;
    };
    // clang-format off
    const Case cases[] = {
        {"absolute", kArmShutdown, true, "30", at(2024, 5, 1, 14, 10, 25), "25", "29"},
        {"minute 0", kArmShutdown, true, "0", at(2024, 5, 1, 14, 10, 7), "7", "-1"},
        {"delay", kArmShutdown, false, "1", at(2024, 5, 1, 14, 10, 0), "0", "0"},
        {"restart", kArmRestart, true, "30", at(2024, 5, 1, 14, 10, 25), "标签1", "标签2"},
        {"hibernation", kArmHibernate, false, "1", at(2024, 5, 1, 14, 10, 25), "标签1", "标签2"},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startAt(c.start);
        // Absolute cases target 15:xx on the start day, which is after the 14:10 start, so the arm
        // is accepted and the labels are written.
        if (c.absolute)
            chooseAbsolute("2024", "5", "1", "15", c.minute);
        else
            chooseDelay("0", "1");
        ASSERT_TRUE(sim->click(kMain, c.button));
        EXPECT_EQ(mainText(kCountdownSecondLabel), c.second);
        EXPECT_EQ(mainText(kCountdownMinuteLabel), c.minuteBefore);
        // Written but still hidden: the labels carry values and are never shown.
        EXPECT_FALSE(sim->visible(kMain, kCountdownSecondLabel));
        EXPECT_FALSE(sim->visible(kMain, kCountdownMinuteLabel));
    }
}

// The target lives in no control; a program around state the test can read.
class ArmingSlots : public Program {
protected:
    // Starts a bare program and binds only the two mode radios and the three arm buttons. An arm
    // click therefore runs onArm with its ScheduledAction against the Shared state that the test
    // reads through bareShared. rt and s are captured by reference, so they must outlive the bound
    // handlers.
    void startWired(DateTime moment) {
        startBare(moment, [](UiRuntime &rt, Shared &s) {
            rt.bind(kMain, kRadioAbsolute, Event::Clicked, [&rt, &s](int) { onAbsoluteSelected(rt, s); });
            rt.bind(kMain, kRadioDelay, Event::Clicked, [&rt, &s](int) { onDelaySelected(rt, s); });
            // Each button is paired with its action, and the action is captured by value, so each
            // of the three handlers keeps its own action.
            for (auto [button, action] :
                 {std::pair{kArmShutdown, ScheduledAction::Shutdown}, std::pair{kArmRestart, ScheduledAction::Restart},
                  std::pair{kArmHibernate, ScheduledAction::Hibernate}})
                rt.bind(kMain, button, Event::Clicked, [&rt, &s, action](int) { onArm(rt, s, action); });
        });
    }
    // Reads target slots 1 to 6 as UTF-8 text. The cases show the order: year, month, day, hour,
    // minute, second.
    std::vector<std::string> slots() const {
        std::vector<std::string> v;
        for (int i = 1; i <= 6; ++i)
            v.push_back(u8(bareShared->targetRecord.read(i)));
        return v;
    }
    using Slots = std::vector<std::string>;
};

// A delay target is the arming moment plus the delay, with carries into the hour, day, month and
// year. For example, 2024-05-30 22:00:05 plus 99 hours is 96 hours to 2024-06-03 22:00:05, then 3
// more to 2024-06-04 01:00:05. Computed slots carry no leading zeros, and a zero delay targets the
// arming moment itself.
TEST_F(ArmingSlots, DelayTargetsCarryAcrossEveryBoundary) {
    struct Case {
        const char *name;
        DateTime start;
        const char *hours, *minutes;
        std::vector<std::string> slots;
    };
    // clang-format off
    const Case cases[] = {
        {"new year", at(2024, 12, 31, 23, 30, 15), "1", "0", {"2025", "1", "1", "0", "30", "15"}},
        {"month end", at(2024, 4, 30, 23, 59, 59), "0", "1", {"2024", "5", "1", "0", "0", "59"}},
        {"leap day", at(2024, 2, 28, 23, 0, 0), "1", "0", {"2024", "2", "29", "0", "0", "0"}},
        {"99 hours", at(2024, 5, 30, 22, 0, 5), "99", "0", {"2024", "6", "4", "1", "0", "5"}},
        {"99 h 59 min", at(2023, 12, 29, 0, 0, 0), "99", "59", {"2024", "1", "2", "3", "59", "0"}},
        {"zero", at(2024, 5, 7, 10, 20, 30), "0", "0", {"2024", "5", "7", "10", "20", "30"}},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startWired(c.start);
        // The slots start empty, so the check after the click proves that onArm wrote them.
        for (int i = 1; i <= 6; ++i)
            EXPECT_EQ(u8(bareShared->targetRecord.read(i)), "") << "before any arming";
        chooseDelay(c.hours, c.minutes);
        ASSERT_TRUE(sim->click(kMain, kArmRestart));
        EXPECT_EQ(slots(), c.slots);
    }
}

TEST_F(ArmingSlots, AbsoluteTargetsKeepTheFieldsAsTypedAndTheArmingSecond) {
    startWired(at(2024, 4, 30, 22, 0, 41));
    chooseAbsolute("2024", "05", "1", "08", "05");
    ASSERT_TRUE(sim->click(kMain, kArmShutdown));
    EXPECT_EQ(slots(), (Slots{"2024", "05", "1", "08", "05", "41"}));
    // Slot 7 stays empty: an absolute arm writes six slots, the typed texts as they stand ("05",
    // "08") and the arming second 41.
    EXPECT_EQ(u8(bareShared->targetRecord.read(7)), "");
}

// One refused past target. after holds the five field texts expected once the refusal has
// rewritten them, selected is the field left with a selection, and selection is the selection's
// length there.
struct PastCase {
    const char *name;
    const char *year, *month, *day, *hour, *minute;
    const char *message;
    std::array<const char *, 5> after; // year, month, day, hour, minute
    // The only field expected to carry a selection after the refusal; the other four must have a
    // selection length of 0.
    Name selected;
    int selection;
};

// Parts are compared from the year down, and the first one earlier than now names the message. The
// fields then change as the table shows: a past year resets year, month and day to today, keeping
// 23:59. A past minute, including the current minute 10:30 at 10:30:20, becomes "1", while typed
// "05" and "07" stay.
TEST_F(Arming, PastMomentsAreRefusedWithTheFirstPartThatIsEarlier) {
    // Now: 2024-05-07 10:30:20.
    // clang-format off
    const PastCase cases[] = {
        {"year", "2023", "12", "31", "23", "59", "您设定的（年份）已过，请重新设定！",
         {"2024", "5", "7", "23", "59"}, kEditYear, 4},
        {"month", "2024", "4", "30", "23", "59", "您设定的（月份）已过，请重新设定！",
         {"2024", "5", "7", "23", "59"}, kEditMonth, 2},
        {"day", "2024", "5", "6", "23", "59", "您设定的（日）已过，请重新设定！",
         {"2024", "5", "7", "23", "59"}, kEditDay, 2},
        {"hour", "2024", "5", "7", "9", "59", "您设定的（小时）已过，请重新设定！",
         {"2024", "5", "7", "23", "59"}, kEditHour, 2},
        {"this minute", "2024", "5", "7", "10", "30", "您设定的（分钟）已过，请重新设定！",
         {"2024", "5", "7", "10", "1"}, kEditMinute, 2},
        {"minute before", "2024", "05", "07", "10", "29", "您设定的（分钟）已过，请重新设定！",
         {"2024", "05", "07", "10", "1"}, kEditMinute, 2},
    };
    // clang-format on
    for (const PastCase &c : cases) {
        SCOPED_TRACE(c.name);
        startAt(at(2024, 5, 7, 10, 30, 20));
        chooseAbsolute(c.year, c.month, c.day, c.hour, c.minute);
        // The tray history is counted before the click, so the refusal can be shown to add no tray
        // update.
        const std::size_t trayBefore = sim->trayHistory().size();
        EXPECT_TRUE(sim->click(kMain, kArmShutdown));
        // Asserted, so a missing or extra message ends the pass before the field checks run
        // against a state that was never refused.
        ASSERT_EQ(messageTexts(), std::vector<std::string>{c.message});
        const Name fields[] = {kEditYear, kEditMonth, kEditDay, kEditHour, kEditMinute};
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(mainText(fields[i]), c.after[i]) << fields[i];
        for (Name f : fields)
            EXPECT_EQ(sim->selectionLength(kMain, f), f == c.selected ? c.selection : 0) << f;
        for (Name t : kScheduleTimers)
            EXPECT_FALSE(running(t)) << t;
        EXPECT_TRUE(sim->visible(kMain));
        EXPECT_FALSE(sim->disabled(kMain, kArmShutdown));
        EXPECT_FALSE(sim->disabled(kMain, kEditYear));
        EXPECT_FALSE(sim->visible(kMain, kCancelButton));
        EXPECT_TRUE(sim->visible(kMain, kLinkButton));
        EXPECT_EQ(mainText(kStatusLine), kIdleHint);
        EXPECT_EQ(sim->textColor(kMain, kStatusLine), kStatusBlue);
        EXPECT_EQ(sim->trayHistory().size(), trayBefore);
        // Three minutes later no power request has been made and the countdown window was never
        // loaded, so the refusal left nothing pending.
        sim->advance(std::chrono::minutes(3));
        EXPECT_TRUE(sim->powerRequests().empty());
        EXPECT_EQ(loadsOf(kCountdown), 0);
    }
}

// An emptied field, a month or day of 0 or a day the month lacks is a slip:
// arming it would shut the machine down at once, at a moment long past or on
// a day nobody chose. It is refused like a past moment, before any timer
// starts.
struct InputRefusal {
    // Selects chooseAbsolute with all five typed texts, or chooseDelay with only the first two.
    const char *name;
    bool absolute;
    std::array<const char *, 5> typed; // year, month, day, hour, minute; or hours, minutes
    const char *message;
    // The field the refusal rewrites and selects. The replacement texts are fixed per field in
    // this table: month 12, day 20, year 2026, hour 23, minute 1, delay hours 1 and delay minutes
    // 0.
    Name field;
    const char *replacement;
    int selection;
};

// clang-format off
const InputRefusal kInputRefusals[] = {
    {"month and day 0", true, {"2027", "0", "0", "10", "30"}, "月份最小是1月哦！", kEditMonth, "12", 2},
    {"day 0", true, {"2027", "1", "0", "10", "30"}, "日期最小是1日哦！", kEditDay, "20", 2},
    {"29 February 2027", true, {"2027", "2", "29", "10", "30"}, "2027年2月只有28天哦！", kEditDay, "20", 2},
    {"31 April", true, {"2027", "04", "31", "10", "30"}, "2027年4月只有30天哦！", kEditDay, "20", 2},
    {"no year", true, {"", "1", "1", "10", "30"}, "您还没有填写（年份），请重新设定！", kEditYear, "2026", 4},
    {"no month", true, {"2027", "", "1", "10", "30"}, "您还没有填写（月份），请重新设定！", kEditMonth, "12", 2},
    {"no day", true, {"2027", "1", "", "10", "30"}, "您还没有填写（日），请重新设定！", kEditDay, "20", 2},
    {"no hour", true, {"2027", "1", "1", "", "30"}, "您还没有填写（小时），请重新设定！", kEditHour, "23", 2},
    {"no minute", true, {"2027", "1", "1", "10", ""}, "您还没有填写（分钟），请重新设定！", kEditMinute, "1", 2},
    {"no delay at all", false, {"", ""}, "您还没有填写延时的（小时），请重新设定！", kEditDelayHours, "1", 2},
    {"no delay hours", false, {"", "5"}, "您还没有填写延时的（小时），请重新设定！", kEditDelayHours, "1", 2},
    {"no delay minutes", false, {"0", ""}, "您还没有填写延时的（分钟），请重新设定！", kEditDelayMinutes, "0", 2},
};
// clang-format on

TEST_F(Arming, EmptyFieldsAndDaysThatDoNotExistArmNothing) {
    // Every refusal is tried with every action, 12 times 3 passes, each started at 2026-12-20
    // 10:00:05.
    for (const InputRefusal &c : kInputRefusals) {
        for (const ActionRow &a : kActions) {
            SCOPED_TRACE(std::string(c.name) + ", " + a.name);
            startAt(at(2026, 12, 20, 10, 0, 5));
            if (c.absolute)
                chooseAbsolute(c.typed[0], c.typed[1], c.typed[2], c.typed[3], c.typed[4]);
            else
                chooseDelay(c.typed[0], c.typed[1]);
            // Typing alone must raise no message, so the one checked after the click comes from
            // the arm attempt.
            ASSERT_TRUE(sim->messages().empty());
            ASSERT_TRUE(sim->click(kMain, a.button));
            EXPECT_EQ(messageTexts(), std::vector<std::string>{c.message});
            EXPECT_EQ(mainText(c.field), c.replacement);
            EXPECT_EQ(sim->selectionLength(kMain, c.field), c.selection);
            EXPECT_EQ(mainText(kStatusLine), kIdleHint);
            EXPECT_TRUE(sim->visible(kMain));
            EXPECT_FALSE(sim->disabled(kMain, a.button));
            for (Name t : kScheduleTimers)
                EXPECT_FALSE(running(t)) << t;
            // trayNow() is dereferenced unchecked here, relying on a tray entry existing from
            // start-up.
            EXPECT_EQ(sim->trayNow()->icon, TrayIcon::Idle);
            sim->advance(2min);
            EXPECT_TRUE(sim->powerRequests().empty());
            // Neither the countdown window nor the hibernate notice was loaded during the two
            // minutes, whichever action was clicked.
            EXPECT_EQ(loadsOf(kCountdown) + loadsOf(kHibernateNotice), 0);
        }
    }
}

// The month's length counts leap years: every fourth year, but not a
// century unless it divides by 400. The day is checked before the past.
TEST_F(Arming, ADayBeyondTheMonthsLengthIsRefusedLeapYearsCounted) {
    // Every case targets 10:30 and uses the shutdown button, so only the date decides.
    struct Case {
        const char *year, *month, *day;
        const char *message; // nullptr: armed
    };
    // Now: 2026-12-20 10:00:05.
    // clang-format off
    const Case cases[] = {
        {"2027", "2", "29", "2027年2月只有28天哦！"},
        {"2028", "2", "29", nullptr},
        {"2028", "2", "30", "2028年2月只有29天哦！"},
        {"2027", "4", "31", "2027年4月只有30天哦！"},
        {"2027", "6", "31", "2027年6月只有30天哦！"},
        {"2027", "9", "31", "2027年9月只有30天哦！"},
        {"2027", "11", "31", "2027年11月只有30天哦！"},
        {"2027", "4", "30", nullptr},
        {"2027", "12", "31", nullptr},
        {"2027", "1", "31", nullptr},
        {"2027", "02", "28", nullptr},
        {"2100", "2", "29", "2100年2月只有28天哦！"},
        {"2400", "2", "29", nullptr},
        {"1900", "2", "29", "1900年2月只有28天哦！"},
        {"2000", "2", "29", "您设定的（年份）已过，请重新设定！"},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.year) + "/" + c.month + "/" + c.day);
        startAt(at(2026, 12, 20, 10, 0, 5));
        // 2000 is a leap year, so its 29 February passes the day check and is then refused as a
        // past year. 1900 gets the day message although it is also past, which shows the day is
        // checked first.
        chooseAbsolute(c.year, c.month, c.day, "10", "30");
        ASSERT_TRUE(sim->click(kMain, kArmShutdown));
        if (!c.message) {
            EXPECT_TRUE(sim->messages().empty());
            EXPECT_FALSE(sim->visible(kMain));
            EXPECT_TRUE(running(kTimerShutdownWatcher));
            // The armed status line repeats the typed texts and adds the arming second 5.
            EXPECT_EQ(mainText(kStatusLine), std::string("您设定的定时关机时间是：") + c.year + "年" + c.month + "月" +
                                                 c.day + "日10点30分5秒");
            continue;
        }
        EXPECT_EQ(messageTexts(), std::vector<std::string>{c.message});
        EXPECT_TRUE(sim->visible(kMain));
        for (Name t : kScheduleTimers)
            EXPECT_FALSE(running(t)) << t;
        EXPECT_EQ(mainText(kStatusLine), kIdleHint);
    }
}

// Typing "0" and "0" is not an empty delay: it arms at once with no message and the full armed
// state of shutdown, unlike the empty delay fields that kInputRefusals refuses.
TEST_F(Arming, AZeroDelayTypedAsSuchIsStillArmed) {
    startAt(at(2026, 12, 20, 10, 0, 5));
    chooseDelay("0", "0");
    ASSERT_TRUE(sim->click(kMain, kArmShutdown));
    EXPECT_TRUE(sim->messages().empty());
    expectArmed(kActions[0]);
}

// 10:30 at 10:30:20 is refused because the current minute counts as past.
TEST_F(Arming, APastMomentStopsEveryTimerTheClickStarted) {
    for (const ActionRow &a : kActions) {
        SCOPED_TRACE(a.name);
        startAt(at(2024, 5, 7, 10, 30, 20));
        chooseAbsolute("2024", "5", "7", "10", "30");
        // Holds message boxes open, so the timers can be inspected while the refusal message is
        // still up.
        sim->holdMessageBoxes(true);
        EXPECT_TRUE(sim->click(kMain, a.button));
        // The timers are already stopped while the message is up.
        ASSERT_TRUE(sim->messageBoxOpen());
        // Three seconds pass with the box open; any timer the click had left running would show up
        // in the check below.
        sim->advance(3s);
        for (Name t : kScheduleTimers)
            EXPECT_FALSE(running(t)) << t;
        // After dismissal the minute field holds the replacement "1", and two more minutes bring
        // no power request and no hibernate notice.
        EXPECT_TRUE(sim->dismissMessageBox());
        EXPECT_EQ(mainText(kEditMinute), "1");
        sim->advance(std::chrono::minutes(2));
        EXPECT_TRUE(sim->powerRequests().empty());
        EXPECT_EQ(loadsOf(kHibernateNotice), 0);
    }
}

// Once one part is later than now, the parts after it do not matter: 2024-06-01 00:00 is accepted
// although day 1 and hour 0 are earlier than today's 7 and 10.
TEST_F(Arming, LaterTargetsAreAccepted) {
    struct Case {
        const char *name;
        const char *year, *month, *day, *hour, *minute;
    };
    // Now: 2024-05-07 10:30:20. A later part settles it, whatever follows.
    // clang-format off
    const Case cases[] = {
        {"next minute", "2024", "5", "7", "10", "31"}, {"next hour", "2024", "5", "7", "11", "0"},
        {"tomorrow", "2024", "5", "8", "0", "0"},      {"next month", "2024", "6", "1", "0", "0"},
        {"next year", "2025", "1", "1", "0", "0"},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startAt(at(2024, 5, 7, 10, 30, 20));
        chooseAbsolute(c.year, c.month, c.day, c.hour, c.minute);
        ASSERT_TRUE(sim->click(kMain, kArmRestart));
        EXPECT_TRUE(sim->messages().empty());
        EXPECT_FALSE(sim->visible(kMain));
        EXPECT_TRUE(running(kTimerRestartWatcher));
    }
}

} // namespace
} // namespace zax::test
