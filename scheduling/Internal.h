#pragma once
// What the scheduling handlers share among themselves; not for other folders
// (the layer check holds every folder's Internal.h to its own folder).
#include "forms/Names.h"
#include "scheduling/Scheduling.h"
#include "values/Values.h"

#include <array>
#include <cstdint>

namespace zax::scheduling {

inline constexpr std::array<Name, 5> kAbsoluteFields{names::kEditYear, names::kEditMonth, names::kEditDay,
                                                     names::kEditHour, names::kEditMinute};
inline constexpr std::array<Name, 2> kDelayFields{names::kEditDelayHours, names::kEditDelayMinutes};
inline constexpr std::array<Name, 6> kActionButtons{names::kArmShutdown,   names::kArmRestart,   names::kArmHibernate,
                                                    names::kQuickShutdown, names::kQuickRestart, names::kLogOff};
inline constexpr std::array<Name, 6> kScheduleTimers{names::kTimerShutdownWatcher,  names::kTimerAbsoluteCountdown,
                                                     names::kTimerDelayCountdown,   names::kTimerHibernateNotice,
                                                     names::kTimerHibernateWatcher, names::kTimerRestartWatcher};

// Typing and arming refuse them alike: there is no month or day 0.
inline constexpr const char *kNoMonthZero = "月份最小是1月哦！";
inline constexpr const char *kNoDayZero = "日期最小是1日哦！";

inline double value(UiRuntime &rt, Name field) { return toNumber(rt.text(names::kMain, field)); }
inline bool absoluteSelected(UiRuntime &rt) { return rt.checked(names::kMain, names::kRadioAbsolute); }
inline bool delaySelected(UiRuntime &rt) { return rt.checked(names::kMain, names::kRadioDelay); }

// The armed delay in seconds, from the (locked) delay fields.
inline double armedDelay(UiRuntime &rt) {
    return value(rt, names::kEditDelayHours) * 3600 + value(rt, names::kEditDelayMinutes) * 60;
}

// Seconds until the armed target. One instant, so a missed tick, a sleep, a
// clock jump or a daylight-saving change cannot skip or move the target.
inline double secondsLeft(UiRuntime &rt, const Shared &s) {
    return static_cast<double>(s.targetInstant - rt.instantNow());
}

// What the armed state takes from the user and the cancel routine gives back:
// both radio buttons, all seven fields and the six action buttons.
void setInputsLocked(UiRuntime &rt, bool locked);
// Today's date into the three date fields, from one reading.
void resetDateFields(UiRuntime &rt);

} // namespace zax::scheduling
