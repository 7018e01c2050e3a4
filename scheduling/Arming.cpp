// The three arming buttons: checks, the target, the status line, the timers
// and the armed window.
#include "scheduling/Internal.h"

#include "actions/PowerActions.h"
#include "forms/Palette.h"
#include "scheduling/TrayPresentation.h"

#include <span>

namespace zax {

using namespace names;
using namespace scheduling;

namespace {

struct ActionPlan {
    std::span<const Name> firstTimers;
    Name watcher;
    std::span<const Name> errorTimers;
    const Text &delayPrefix;
    const Text &absolutePrefix;
};

ActionPlan planFor(ScheduledAction action) {
    static constexpr std::array<Name, 2> kShutdownFirst{kTimerAbsoluteCountdown, kTimerDelayCountdown};
    static constexpr std::array<Name, 3> kShutdownErrors{kTimerShutdownWatcher, kTimerAbsoluteCountdown,
                                                         kTimerDelayCountdown};
    static constexpr std::array<Name, 1> kRestartFirst{kTimerRestartWatcher};
    static constexpr std::array<Name, 4> kRestartErrors{kTimerShutdownWatcher, kTimerAbsoluteCountdown,
                                                        kTimerDelayCountdown, kTimerRestartWatcher};
    static constexpr std::array<Name, 1> kHibernateFirst{kTimerHibernateNotice};
    static constexpr std::array<Name, 2> kHibernateErrors{kTimerHibernateNotice, kTimerHibernateWatcher};
    switch (action) {
    case ScheduledAction::Shutdown:
        return {kShutdownFirst, kTimerShutdownWatcher, kShutdownErrors, ZAX_TEXT("延迟关机时间："),
                ZAX_TEXT("您设定的定时关机时间是：")};
    case ScheduledAction::Restart:
        return {kRestartFirst, kTimerRestartWatcher, kRestartErrors, ZAX_TEXT("延迟重启时间："),
                ZAX_TEXT("您设定的定时重启时间是：")};
    case ScheduledAction::Hibernate: break;
    }
    return {kHibernateFirst, kTimerHibernateWatcher, kHibernateErrors, ZAX_TEXT("延迟休眠时间："),
            ZAX_TEXT("您设定的定时休眠时间是：")};
}

PowerAction powerActionOf(ScheduledAction action) {
    switch (action) {
    case ScheduledAction::Shutdown: return PowerAction::Shutdown;
    case ScheduledAction::Restart: return PowerAction::Restart;
    case ScheduledAction::Hibernate: break;
    }
    return PowerAction::Hibernate;
}

void applyArmedState(UiRuntime &rt, ScheduledAction action) {
    setArmedTray(rt, action);
    rt.setWindowVisible(kMain, false);
    setInputsLocked(rt, true);
    rt.setVisible(kMain, kLinkButton, false);
    rt.setVisible(kMain, kCancelButton, true);
}

// A field the target needs that is empty or names no real month or day: a
// slip, never a request for "now".
struct InputCheck {
    Name field;
    const char *emptyMessage;
    const char *zeroMessage; // nullptr: 0 is a real value there
    int selectionLength;
};

const InputCheck *failedInputCheck(UiRuntime &rt, bool absolute) {
    static const std::array<InputCheck, 5> absoluteChecks{{
        {kEditYear, "您还没有填写（年份），请重新设定！", nullptr, 4},
        {kEditMonth, "您还没有填写（月份），请重新设定！", kNoMonthZero, 2},
        {kEditDay, "您还没有填写（日），请重新设定！", kNoDayZero, 2},
        {kEditHour, "您还没有填写（小时），请重新设定！", nullptr, 2},
        {kEditMinute, "您还没有填写（分钟），请重新设定！", nullptr, 2},
    }};
    static const std::array<InputCheck, 2> delayChecks{{
        {kEditDelayHours, "您还没有填写延时的（小时），请重新设定！", nullptr, 2},
        {kEditDelayMinutes, "您还没有填写延时的（分钟），请重新设定！", nullptr, 2},
    }};
    const std::span<const InputCheck> checks =
        absolute ? std::span<const InputCheck>(absoluteChecks) : std::span<const InputCheck>(delayChecks);
    for (const InputCheck &c : checks) {
        const Text typed = rt.text(kMain, c.field);
        if (typed.empty() || (c.zeroMessage && lt(toNumber(typed), 1)))
            return &c;
    }
    return nullptr;
}

// The value a fresh window offers in that field.
Text freshValue(UiRuntime &rt, Name field) {
    if (field == kEditYear)
        return toText(current(rt, DatePart::Year));
    if (field == kEditMonth)
        return toText(current(rt, DatePart::Month));
    if (field == kEditDay)
        return toText(current(rt, DatePart::Day));
    if (field == kEditHour)
        return ZAX_TEXT("23");
    if (field == kEditDelayMinutes)
        return ZAX_TEXT("0");
    return ZAX_TEXT("1");
}

void refuseInput(UiRuntime &rt, const InputCheck &check) {
    const bool empty = rt.text(kMain, check.field).empty();
    rt.messageBox(Text::fromUtf8(empty ? check.emptyMessage : check.zeroMessage));
    rt.setText(kMain, check.field, freshValue(rt, check.field));
    rt.setSelectionLength(kMain, check.field, check.selectionLength);
}

// A day the month does not have (31 April; 29 February outside leap years):
// the calendar would carry it into the next month, a day nobody chose.
bool refuseMissingDay(UiRuntime &rt) {
    const std::int32_t year = toInt(value(rt, kEditYear));
    const std::int32_t month = toInt(value(rt, kEditMonth));
    const int days = daysInMonth(year, month);
    if (le(value(rt, kEditDay), days))
        return false;
    rt.messageBox(
        concat(toText(year), ZAX_TEXT("年"), toText(month), ZAX_TEXT("月只有"), toText(days), ZAX_TEXT("天哦！")));
    rt.setText(kMain, kEditDay, freshValue(rt, kEditDay));
    rt.setSelectionLength(kMain, kEditDay, 2);
    return true;
}

struct PastCheck {
    const char *message;
    Name selected;
    int selectionLength;
};

// The first past-moment check the Absolute target fails, or none. The parts are
// compared in order; a part that is later than now settles the target as future.
const PastCheck *failedPastCheck(UiRuntime &rt, const DateTime &now) {
    static const std::array<PastCheck, 5> checks{{
        {"您设定的（年份）已过，请重新设定！", kEditYear, 4},
        {"您设定的（月份）已过，请重新设定！", kEditMonth, 2},
        {"您设定的（日）已过，请重新设定！", kEditDay, 2},
        {"您设定的（小时）已过，请重新设定！", kEditHour, 2},
        {"您设定的（分钟）已过，请重新设定！", kEditMinute, 2},
    }};
    const std::array<double, 5> d{
        value(rt, kEditYear) - now.year, value(rt, kEditMonth) - now.month,   value(rt, kEditDay) - now.day,
        value(rt, kEditHour) - now.hour, value(rt, kEditMinute) - now.minute,
    };
    for (std::size_t i = 0; i < 4; ++i) {
        if (lt(d[i], 0))
            return &checks[i];
        if (gt(d[i], 0))
            return nullptr;
    }
    // A target in the current minute is already due.
    return le(d[4], 0) ? &checks[4] : nullptr;
}

// What the parts alone cannot tell: the moment they name is not ahead.
const PastCheck kPastMoment{"您设定的时间已过，请重新设定！", kEditYear, 4};

void refusePastTarget(UiRuntime &rt, const PastCheck &check, std::span<const Name> errorTimers) {
    for (Name t : errorTimers)
        rt.stopTimer(kMain, t);
    rt.messageBox(Text::fromUtf8(check.message));
    // The box may have stood open for a while: "today" is read after it.
    if (check.selected == kEditHour)
        rt.setText(kMain, kEditHour, ZAX_TEXT("23"));
    else if (check.selected == kEditMinute)
        rt.setText(kMain, kEditMinute, ZAX_TEXT("1"));
    else
        resetDateFields(rt);
    rt.setSelectionLength(kMain, check.selected, check.selectionLength);
}

// Every slot from one local reading of an instant.
void writeSlots(TargetRecord &record, const DateTime &local) {
    const int parts[6]{local.year, local.month, local.day, local.hour, local.minute, local.second};
    for (int slot = 1; slot <= 6; ++slot)
        record.write(slot, toText(parts[slot - 1]));
}

// The delay as typed and the local time it was armed at.
Text delayStatus(UiRuntime &rt, const ActionPlan &a, const DateTime &armed) {
    return concat(a.delayPrefix, rt.text(kMain, kEditDelayHours), ZAX_TEXT("小时"), rt.text(kMain, kEditDelayMinutes),
                  ZAX_TEXT("分钟(设定时时间："), toText(armed.hour), ZAX_TEXT("时"), toText(armed.minute),
                  ZAX_TEXT("分"), toText(armed.second), ZAX_TEXT("秒)"));
}

// The target as the slots hold it.
Text absoluteStatus(const ActionPlan &a, const TargetRecord &record) {
    return concat(a.absolutePrefix, record.read(1), ZAX_TEXT("年"), record.read(2), ZAX_TEXT("月"), record.read(3),
                  ZAX_TEXT("日"), record.read(4), ZAX_TEXT("点"), record.read(5), ZAX_TEXT("分"), record.read(6),
                  ZAX_TEXT("秒"));
}

// The zone offsets the armed schedule is shown in, at the target and at the arming.
void noteZone(UiRuntime &rt, Shared &s) {
    s.targetOffset = rt.utcOffsetAt(s.targetInstant);
    s.armedOffset = rt.utcOffsetAt(s.armedInstant);
}

} // namespace

void followZoneChange(UiRuntime &rt, Shared &s, ScheduledAction action) {
    const int targetOffset = rt.utcOffsetAt(s.targetInstant);
    const int armedOffset = rt.utcOffsetAt(s.armedInstant);
    const bool delay = delaySelected(rt);
    // Absolute mode shows the target only; Delay mode the arming time (and
    // keeps the target in the slots).
    if (targetOffset == s.targetOffset && (!delay || armedOffset == s.armedOffset))
        return;
    noteZone(rt, s);
    const ActionPlan a = planFor(action);
    writeSlots(s.targetRecord, rt.localOf(s.targetInstant));
    rt.setText(kMain, kStatusLine,
               delay ? delayStatus(rt, a, rt.localOf(s.armedInstant)) : absoluteStatus(a, s.targetRecord));
}

void onArm(UiRuntime &rt, Shared &s, ScheduledAction action) {
    const ActionPlan a = planFor(action);
    // One reading: target, status line and hidden labels all name the same second.
    const std::int64_t armedAt = rt.instantNow();
    const DateTime armed = rt.localOf(armedAt);
    const Text armedSecond = toText(armed.second);

    if (const InputCheck *failed = failedInputCheck(rt, absoluteSelected(rt))) {
        refuseInput(rt, *failed);
        return;
    }
    if (absoluteSelected(rt) && refuseMissingDay(rt))
        return;

    const bool delay = delaySelected(rt);
    const PastCheck *failed = nullptr;
    std::int64_t target = 0;
    if (!delay) {
        failed = failedPastCheck(rt, armed);
        // The parts may each look later and the whole still not be (say, a
        // repeated autumn hour already gone): the moment itself must lie ahead.
        target =
            rt.instantOf(fromCivilSeconds(civilSeconds(value(rt, kEditYear), value(rt, kEditMonth), value(rt, kEditDay),
                                                       value(rt, kEditHour), value(rt, kEditMinute), armed.second)),
                         armedAt);
        if (!failed && target <= armedAt)
            failed = &kPastMoment;
    }
    // Whether the machine can do it at all, and who or what would stop it
    // at the target, is asked once the target itself is good.
    const ArmingVerdict verdict = failed ? ArmingVerdict{} : checkBeforeArming(rt, powerActionOf(action));
    if (!verdict.arm) {
        rt.messageBox(verdict.message);
        return;
    }

    for (Name t : a.firstTimers)
        rt.startTimer(kMain, t);
    if (action == ScheduledAction::Shutdown) {
        rt.setText(kMain, kCountdownSecondLabel, armedSecond);
        rt.setText(kMain, kCountdownMinuteLabel, toText(value(rt, kEditMinute) - 1));
    }
    if (failed) {
        refusePastTarget(rt, *failed, a.errorTimers);
        return;
    }

    TargetRecord &record = s.targetRecord;
    if (delay) {
        rt.startTimer(kMain, a.watcher);
        // Elapsed time: daylight saving does not stretch or shrink a delay.
        s.targetInstant = armedAt + static_cast<std::int64_t>(armedDelay(rt));
        s.armedInstant = armedAt;
        noteZone(rt, s);
        writeSlots(record, rt.localOf(s.targetInstant));
        rt.setTextColor(kMain, kStatusLine, palette::kRed);
        rt.setText(kMain, kStatusLine, delayStatus(rt, a, armed));
    } else {
        s.targetInstant = target;
        s.armedInstant = armedAt;
        noteZone(rt, s);
        // As typed ("05" stays "05"), with the arming second.
        for (int slot = 1; slot <= 5; ++slot)
            record.write(slot, rt.text(kMain, kAbsoluteFields[static_cast<std::size_t>(slot - 1)]));
        record.write(6, armedSecond);
        rt.setTextColor(kMain, kStatusLine, palette::kRed);
        rt.setText(kMain, kStatusLine, absoluteStatus(a, record));
        rt.startTimer(kMain, a.watcher);
    }
    // Heard as it is seen, before the window goes to the tray.
    rt.announce(kMain, rt.text(kMain, kStatusLine));
    applyArmedState(rt, action);
    // Armed: the user reads what will stop it while still at the computer.
    if (!verdict.message.empty())
        rt.messageBox(verdict.message);
}

} // namespace zax
