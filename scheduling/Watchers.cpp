// The watchers, which act at the target, and the triggers, which open the
// warning windows ahead of it.
#include "scheduling/Internal.h"

#include "actions/PowerActions.h"

#include <functional>
#include <utility>

namespace zax {

using namespace names;
using namespace scheduling;

namespace {

bool targetReached(UiRuntime &rt, const Shared &s) { return le(secondsLeft(rt, s), 0); }

// While a power request waits for its answer (an authorisation prompt may
// wait for the user), the clock goes on but the schedule holds still: its
// request must not join another one in flight, nor its windows open over
// it. What falls due meanwhile acts on the first tick after the answer.
bool powerBusy(UiRuntime &rt) { return rt.powerRequestPending(); }

// A zero delay is due at once: there is no time for a countdown before it.
bool delayCountdownApplies(UiRuntime &rt) { return gt(armedDelay(rt), kCountdownSeconds); }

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

} // namespace

PowerResult requestScheduled(UiRuntime &rt, PowerAction action) {
    for (Name t : kScheduleTimers)
        rt.stopTimer(kMain, t);
    return issuePowerRequest(rt, action);
}

void disarmAfterRefusal(UiRuntime &rt, Shared &s, PowerAction action, const PowerResult &result) {
    cancelRoutine(rt, s);
    rt.setWindowVisible(kMain, true);
    reportPowerFailure(rt, action, result);
}

void onShutdownWatcherTick(UiRuntime &rt, Shared &s) {
    rt.eventStep();
    followZoneChange(rt, s, ScheduledAction::Shutdown);
    if (powerBusy(rt) || !targetReached(rt, s) || countdownOutstanding(rt))
        return;
    fireOnce(rt, s, PowerAction::Shutdown);
}

void onRestartWatcherTick(UiRuntime &rt, Shared &s) {
    rt.eventStep();
    followZoneChange(rt, s, ScheduledAction::Restart);
    if (powerBusy(rt) || !targetReached(rt, s))
        return;
    fireOnce(rt, s, PowerAction::Restart);
}

void onHibernateWatcherTick(UiRuntime &rt, Shared &s) {
    rt.eventStep();
    followZoneChange(rt, s, ScheduledAction::Hibernate);
    if (powerBusy(rt) || !targetReached(rt, s))
        return;
    openOnce(rt, kTimerHibernateWatcher, kHibernateNotice);
}

// ---- Pre-action triggers --------------------------------------------------------------------

void onAbsoluteCountdownTick(UiRuntime &rt, Shared &s) {
    if (powerBusy(rt) || !absoluteSelected(rt) || gt(secondsLeft(rt, s), kCountdownSeconds))
        return;
    openCountdown(rt, s, kTimerAbsoluteCountdown);
}

void onDelayCountdownTick(UiRuntime &rt, Shared &s) {
    ++s.elapsedTicks;
    if (powerBusy(rt) || !delaySelected(rt) || !delayCountdownApplies(rt) || gt(secondsLeft(rt, s), kCountdownSeconds))
        return;
    openCountdown(rt, s, kTimerDelayCountdown);
}

// A watcher acts at the target; its ticks count nothing.
QuietRule watcherQuietRule(const Shared &s) {
    return QuietRule{.actsAt = [&s] { return std::optional<std::int64_t>(s.targetInstant); },
                     .skipped = QuietRule::countsNothing,
                     .showsOnly = false};
}

namespace {

// A trigger acts `lead` seconds before the target; the delay trigger and the
// notice's count the seconds since arming.
QuietRule triggerRule(Shared &s, int lead, bool counts) {
    std::function<void(std::int64_t)> skipped = QuietRule::countsNothing;
    if (counts)
        skipped = [&s](std::int64_t beats) { s.elapsedTicks += static_cast<std::int32_t>(beats); };
    return QuietRule{.actsAt = [&s, lead] { return std::optional<std::int64_t>(s.targetInstant - lead); },
                     .skipped = std::move(skipped),
                     .showsOnly = false};
}

} // namespace

QuietRule countdownTriggerQuietRule(Shared &s, bool counts) { return triggerRule(s, kCountdownSeconds, counts); }
QuietRule noticeTriggerQuietRule(Shared &s) { return triggerRule(s, kNoticeSeconds, true); }

void onHibernateNoticeTick(UiRuntime &rt, Shared &s) {
    ++s.elapsedTicks;
    if (powerBusy(rt) || !delaySelected(rt) || gt(secondsLeft(rt, s), kNoticeSeconds))
        return;
    openOnce(rt, kTimerHibernateNotice, kHibernateNotice);
}

} // namespace zax
