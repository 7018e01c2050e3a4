#pragma once
#include "scheduling/SharedState.h"
#include "scheduling/TrayPresentation.h"
#include "ui_runtime/UiRuntime.h"

namespace zax {

// Seconds of warning: the countdown before a timed shutdown, and how early
// the hibernation notice opens in Delay mode. The countdown window's designed
// caption "10" shows the first before its first tick.
inline constexpr int kCountdownSeconds = 10;
inline constexpr int kNoticeSeconds = 5;

// Field validation: text changed of the month, day, hour, minute and delay fields.
void onFieldTextChanged(UiRuntime &rt, Name field);
// What the field's check says of a value above its range ("" for a field
// without one).
Text fieldRangeMessage(Name field);

// Mode selection and cancel.
void onDelaySelected(UiRuntime &rt, Shared &s);
void onAbsoluteSelected(UiRuntime &rt, Shared &s);
void cancelRoutine(UiRuntime &rt, Shared &s);

// Arming: the three arming buttons.
void onArm(UiRuntime &rt, Shared &s, ScheduledAction action);

// The one power request of an arming, made by a watcher or by the
// countdown's "立即关机": every schedule timer stops first, so no second
// request follows, whatever the answer.
PowerResult requestScheduled(UiRuntime &rt, PowerAction action);
// After a refused scheduled request: disarms and shows the window before the
// message box opens, so nothing can tick behind it.
void disarmAfterRefusal(UiRuntime &rt, Shared &s, PowerAction action, const PowerResult &result);

// The machine's zone changed while armed: the target stays the same instant
// (a new zone must never bring the action sooner or later), and the status
// line and the slots name it, and in Delay mode the arming time, in the new
// zone. The watchers look on every tick.
void followZoneChange(UiRuntime &rt, Shared &s, ScheduledAction action);

// Target watchers.
void onShutdownWatcherTick(UiRuntime &rt, Shared &s);
void onRestartWatcherTick(UiRuntime &rt, Shared &s);
void onHibernateWatcherTick(UiRuntime &rt, Shared &s);

// Pre-action triggers.
void onAbsoluteCountdownTick(UiRuntime &rt, Shared &s);
void onDelayCountdownTick(UiRuntime &rt, Shared &s);
void onHibernateNoticeTick(UiRuntime &rt, Shared &s);

// When the ticks of the schedule's timers can first do more than count, so
// that the heartbeat may rest until then while nothing is on the screen:
// the watchers at the target, the countdown triggers when the countdown
// opens, the hibernation notice's trigger when the notice opens. The
// Delay-mode triggers count their ticks into elapsedTicks (`counts`); the
// others count nothing. Each rule names all three fields (Heartbeat.h says
// why); the rest is aimed again after every event, so a target written
// after its timer started is the one it aims at.
QuietRule watcherQuietRule(const Shared &s);
QuietRule countdownTriggerQuietRule(Shared &s, bool counts);
QuietRule noticeTriggerQuietRule(Shared &s);

} // namespace zax
