#include "scheduling/Scheduling.h"

#include "forms/Names.h"
#include "power/PowerActions.h"
#include "values/Values.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace zax {

namespace {

using namespace names;

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kStatusBlue{0, 136, 255};

// Seconds before the target at which the warning windows open.
constexpr double kCountdownLead = 10;
constexpr double kNoticeLead = 5;

constexpr std::array<Name, 5> kAbsoluteFields{kEditYear, kEditMonth, kEditDay, kEditHour, kEditMinute};
constexpr std::array<Name, 2> kDelayFields{kEditDelayHours, kEditDelayMinutes};
constexpr std::array<Name, 6> kActionButtons{kArmShutdown, kArmRestart,   kArmHibernate,
                                             kQuickShutdown, kQuickRestart, kLogOff};
constexpr std::array<Name, 6> kScheduleTimers{kTimerShutdownWatcher,  kTimerAbsoluteCountdown,
                                              kTimerDelayCountdown,   kTimerHibernateNotice,
                                              kTimerHibernateWatcher, kTimerRestartWatcher};

double value(UiRuntime &rt, Name field) { return toNumber(rt.text(kMain, field)); }

bool absoluteSelected(UiRuntime &rt) { return rt.checked(kMain, kRadioAbsolute); }
bool delaySelected(UiRuntime &rt) { return rt.checked(kMain, kRadioDelay); }

void stopTimers(UiRuntime &rt, std::initializer_list<Name> timers) {
    for (Name t : timers)
        rt.stopTimer(kMain, t);
}

// ---- Field validation ----------------------------------------------------------

enum class Replacement { CurrentMonth, CurrentDay, Fixed };

struct FieldRule {
    Name field;
    double bound;
    bool inclusive; // the bound itself is still accepted
    const char *message;
    Replacement replacement;
    const char *fixed;
    // There is no month or day 0: once the field is full ("00"), nothing
    // typed can make it valid.
    const char *zeroMessage = nullptr;
};

constexpr const char *kNoMonthZero = "月份最小是1月哦！";
constexpr const char *kNoDayZero = "日期最小是1日哦！";

const FieldRule *ruleFor(Name field) {
    static const std::array<FieldRule, 6> rules{{
        {kEditMonth, 13, false, "一年才有十二个月哦！", Replacement::CurrentMonth, "", kNoMonthZero},
        {kEditDay, 32, false, "每月的天数最多是31天哦！", Replacement::CurrentDay, "", kNoDayZero},
        {kEditHour, 24, false, "一天只有24小时哦！请设定在24小时的范围之内,0点也就是24点", Replacement::Fixed,
         "23"},
        {kEditMinute, 60, false, "每小时只有60分钟哦！请设定在60分钟的范围之内", Replacement::Fixed, "01"},
        {kEditDelayHours, 99, true, "请在99小时的范围之内", Replacement::Fixed, "01"},
        {kEditDelayMinutes, 60, false, "请设定在60分钟的范围之内", Replacement::Fixed, "01"},
    }};
    for (const FieldRule &r : rules)
        if (r.field == field)
            return &r;
    return nullptr;
}

// ---- The target moment -----------------------------------------------------------

// One instant, so a missed tick, a sleep, a clock jump or a daylight-saving
// change cannot skip or move the target.
double secondsLeft(UiRuntime &rt, const Shared &s) {
    return static_cast<double>(s.targetInstant - rt.instantNow());
}

bool targetReached(UiRuntime &rt, const Shared &s) { return le(secondsLeft(rt, s), 0); }

double armedDelay(UiRuntime &rt) { return value(rt, kEditDelayHours) * 3600 + value(rt, kEditDelayMinutes) * 60; }

// A zero delay is due at once: there is no time for a countdown before it.
bool delayCountdownApplies(UiRuntime &rt) { return gt(armedDelay(rt), kCountdownLead); }

// The shutdown must not overtake its warning: it waits while the countdown is
// open or still to come.
bool countdownOutstanding(UiRuntime &rt) {
    if (rt.isLoaded(kCountdown))
        return true;
    if (absoluteSelected(rt))
        return rt.running(kMain, kTimerAbsoluteCountdown);
    if (delaySelected(rt))
        return rt.running(kMain, kTimerDelayCountdown) && delayCountdownApplies(rt);
    return false;
}

// Shutdown and restart watchers: one request per arming.
void fireOnce(UiRuntime &rt, Shared &s, PowerAction action) {
    const PowerResult result = requestScheduled(rt, action);
    if (!result.ok)
        disarmAfterRefusal(rt, s, action, result);
}

// A trigger opens its window once per arming: it stops itself before the
// modal load, whose nested loop keeps delivering its ticks.
void openOnce(UiRuntime &rt, Name timer, Name window) {
    rt.stopTimer(kMain, timer);
    rt.loadWindow(window);
    rt.stopTimer(kMain, timer);
}

// The same for the countdown, with one exception: a countdown that ran out
// while the target is still ahead (the clock was set back meanwhile) leaves
// its trigger running, so the shutdown gets a countdown of its own again.
void openCountdown(UiRuntime &rt, const Shared &s, Name trigger) {
    rt.stopTimer(kMain, trigger);
    rt.loadWindow(kCountdown);
    if (rt.running(kMain, kTimerShutdownWatcher) && gt(secondsLeft(rt, s), 0))
        rt.startTimer(kMain, trigger);
    else
        rt.stopTimer(kMain, trigger);
}

// ---- Arming ----------------------------------------------------------------------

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
    case ScheduledAction::Hibernate:
        break;
    }
    return {kHibernateFirst, kTimerHibernateWatcher, kHibernateErrors, ZAX_TEXT("延迟休眠时间："),
            ZAX_TEXT("您设定的定时休眠时间是：")};
}

// What the armed state takes from the user and the cancel routine gives back:
// both radio buttons, all seven fields and the six action buttons.
void setInputsLocked(UiRuntime &rt, bool locked) {
    rt.setDisabled(kMain, kRadioAbsolute, locked);
    rt.setDisabled(kMain, kRadioDelay, locked);
    for (Name f : kAbsoluteFields)
        rt.setDisabled(kMain, f, locked);
    for (Name f : kDelayFields)
        rt.setDisabled(kMain, f, locked);
    for (Name b : kActionButtons)
        rt.setDisabled(kMain, b, locked);
}

void applyArmedState(UiRuntime &rt, ScheduledAction action) {
    setArmedTray(rt, action);
    rt.setWindowVisible(kMain, false);
    setInputsLocked(rt, true);
    rt.setVisible(kMain, kLinkButton, false);
    rt.setVisible(kMain, kCancelButton, true);
}

// One reading, so a refill at midnight cannot mix two days.
void resetDateFields(UiRuntime &rt) {
    const DateTime today = rt.now();
    rt.setText(kMain, kEditYear, toText(today.year));
    rt.setText(kMain, kEditMonth, toText(today.month));
    rt.setText(kMain, kEditDay, toText(today.day));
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
        value(rt, kEditYear) - now.year,     value(rt, kEditMonth) - now.month,
        value(rt, kEditDay) - now.day,       value(rt, kEditHour) - now.hour,
        value(rt, kEditMinute) - now.minute,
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

} // namespace

// ---- Field validation -----------------------------------------------------------------

void onFieldTextChanged(UiRuntime &rt, Shared &, Name field) {
    const FieldRule *rule = ruleFor(field);
    if (!rule)
        return;
    const Text typed = rt.text(kMain, field);
    const double v = toNumber(typed);
    const bool tooLarge = rule->inclusive ? gt(v, rule->bound) : ge(v, rule->bound);
    const bool zero = rule->zeroMessage && length(typed) >= 2 && lt(v, 1);
    if (!tooLarge && !zero)
        return;
    rt.messageBox(Text::fromUtf8(tooLarge ? rule->message : rule->zeroMessage));
    switch (rule->replacement) {
    case Replacement::CurrentMonth: rt.setText(kMain, field, toText(current(rt, DatePart::Month))); break;
    case Replacement::CurrentDay: rt.setText(kMain, field, toText(current(rt, DatePart::Day))); break;
    case Replacement::Fixed: rt.setText(kMain, field, Text::fromUtf8(rule->fixed)); break;
    }
    rt.stopTimer(kMain, kTimerShutdownWatcher);
    rt.setText(kMain, kStatusLine, ZAX_TEXT("定时关机有以上两种方式请选其一后按下定时关机键"));
    rt.setSelectionLength(kMain, field, 2);
}

// ---- Mode selection and cancel -----------------------------------------------------------

namespace {

void onModeSelected(UiRuntime &rt, Shared &s, bool absolute) {
    s.elapsedTicks = toInt(toNumber(0));
    stopTimers(rt, {kTimerShutdownWatcher, kTimerAbsoluteCountdown, kTimerDelayCountdown, kTimerHibernateNotice,
                    kTimerHibernateWatcher});
    for (Name f : kDelayFields)
        rt.setDisabled(kMain, f, absolute);
    for (Name f : kAbsoluteFields)
        rt.setDisabled(kMain, f, !absolute);
    rt.setText(kMain, kStatusLine, ZAX_TEXT("定时关机(休眠)有以上两种方式请选其一再按下相应按钮"));
    setIdleTray(rt);
}

} // namespace

void onDelaySelected(UiRuntime &rt, Shared &s) { onModeSelected(rt, s, false); }
void onAbsoluteSelected(UiRuntime &rt, Shared &s) { onModeSelected(rt, s, true); }

void cancelRoutine(UiRuntime &rt, Shared &s) {
    s.elapsedTicks = toInt(toNumber(0));
    for (Name t : kScheduleTimers)
        rt.stopTimer(kMain, t);
    rt.setChecked(kMain, kRadioAbsolute, false);
    rt.setChecked(kMain, kRadioDelay, true);
    setInputsLocked(rt, false);
    rt.setVisible(kMain, kCancelButton, false);
    rt.setVisible(kMain, kLinkButton, true);
    resetDateFields(rt);
    rt.setText(kMain, kEditHour, ZAX_TEXT("23"));
    rt.setText(kMain, kEditMinute, ZAX_TEXT("1"));
    rt.setText(kMain, kEditDelayHours, ZAX_TEXT("1"));
    rt.setText(kMain, kEditDelayMinutes, ZAX_TEXT("0"));
    rt.setTextColor(kMain, kStatusLine, kStatusBlue);
    rt.setText(kMain, kStatusLine, ZAX_TEXT("定时关机(或定时休眠)已取消，请重新设定！"));
    setIdleTray(rt);
}

// ---- Arming --------------------------------------------------------------------------------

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

    for (Name t : a.firstTimers)
        rt.startTimer(kMain, t);
    if (action == ScheduledAction::Shutdown) {
        rt.setText(kMain, kCountdownSecondLabel, armedSecond);
        rt.setText(kMain, kCountdownMinuteLabel, toText(value(rt, kEditMinute) - 1));
    }

    TargetRecord &record = s.targetRecord;
    if (delaySelected(rt)) {
        rt.startTimer(kMain, a.watcher);
        // Elapsed time: daylight saving does not stretch or shrink a delay.
        s.targetInstant = armedAt + static_cast<std::int64_t>(armedDelay(rt));
        const DateTime target = rt.localOf(s.targetInstant);
        record.write(1, toText(target.year));
        record.write(2, toText(target.month));
        record.write(3, toText(target.day));
        record.write(4, toText(target.hour));
        record.write(5, toText(target.minute));
        record.write(6, toText(target.second));
        rt.setTextColor(kMain, kStatusLine, kRed);
        rt.setText(kMain, kStatusLine,
                   concat(a.delayPrefix, rt.text(kMain, kEditDelayHours), ZAX_TEXT("小时"),
                          rt.text(kMain, kEditDelayMinutes), ZAX_TEXT("分钟(设定时时间："), toText(armed.hour),
                          ZAX_TEXT("时"), toText(armed.minute), ZAX_TEXT("分"), armedSecond, ZAX_TEXT("秒)")));
        applyArmedState(rt, action);
        return;
    }

    const PastCheck *failed = failedPastCheck(rt, armed);
    // The parts may each look later and the whole still not be (say, a
    // repeated autumn hour already gone): the moment itself must lie ahead.
    const std::int64_t target =
        rt.instantOf(fromCivilSeconds(civilSeconds(value(rt, kEditYear), value(rt, kEditMonth), value(rt, kEditDay),
                                                   value(rt, kEditHour), value(rt, kEditMinute), armed.second)),
                     armedAt);
    if (!failed && target <= armedAt)
        failed = &kPastMoment;
    if (failed) {
        refusePastTarget(rt, *failed, a.errorTimers);
        return;
    }
    s.targetInstant = target;
    for (int slot = 1; slot <= 5; ++slot)
        record.write(slot, rt.text(kMain, kAbsoluteFields[static_cast<std::size_t>(slot - 1)]));
    record.write(6, armedSecond);
    rt.setTextColor(kMain, kStatusLine, kRed);
    rt.setText(kMain, kStatusLine,
               concat(a.absolutePrefix, rt.text(kMain, kEditYear), ZAX_TEXT("年"), rt.text(kMain, kEditMonth),
                      ZAX_TEXT("月"), rt.text(kMain, kEditDay), ZAX_TEXT("日"), record.read(4), ZAX_TEXT("点"),
                      record.read(5), ZAX_TEXT("分"), armedSecond, ZAX_TEXT("秒")));
    rt.startTimer(kMain, a.watcher);
    applyArmedState(rt, action);
}

// ---- Target watchers ------------------------------------------------------------------------

PowerResult requestScheduled(UiRuntime &rt, PowerAction action) {
    for (Name t : kScheduleTimers)
        rt.stopTimer(kMain, t);
    return rt.powerRequest(action, true);
}

void disarmAfterRefusal(UiRuntime &rt, Shared &s, PowerAction action, const PowerResult &result) {
    cancelRoutine(rt, s);
    rt.setWindowVisible(kMain, true);
    reportPowerFailure(rt, action, result);
}

void onShutdownWatcherTick(UiRuntime &rt, Shared &s) {
    rt.eventStep();
    if (!targetReached(rt, s) || countdownOutstanding(rt))
        return;
    fireOnce(rt, s, PowerAction::Shutdown);
}

void onRestartWatcherTick(UiRuntime &rt, Shared &s) {
    rt.eventStep();
    if (!targetReached(rt, s))
        return;
    fireOnce(rt, s, PowerAction::Restart);
}

void onHibernateWatcherTick(UiRuntime &rt, Shared &s) {
    rt.eventStep();
    if (!targetReached(rt, s))
        return;
    openOnce(rt, kTimerHibernateWatcher, kHibernateNotice);
}

// ---- Pre-action triggers --------------------------------------------------------------------

void onAbsoluteCountdownTick(UiRuntime &rt, Shared &s) {
    if (!absoluteSelected(rt) || gt(secondsLeft(rt, s), kCountdownLead))
        return;
    openCountdown(rt, s, kTimerAbsoluteCountdown);
}

void onDelayCountdownTick(UiRuntime &rt, Shared &s) {
    ++s.elapsedTicks;
    if (!delaySelected(rt) || !delayCountdownApplies(rt) || gt(secondsLeft(rt, s), kCountdownLead))
        return;
    openCountdown(rt, s, kTimerDelayCountdown);
}

void onHibernateNoticeTick(UiRuntime &rt, Shared &s) {
    ++s.elapsedTicks;
    if (!delaySelected(rt) || gt(secondsLeft(rt, s), kNoticeLead))
        return;
    openOnce(rt, kTimerHibernateNotice, kHibernateNotice);
}

} // namespace zax
