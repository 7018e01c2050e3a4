#include "popups/CountdownWindows.h"

#include "actions/PowerActions.h"
#include "forms/Names.h"
#include "scheduling/Scheduling.h"
#include "values/Values.h"

namespace zax {

using namespace names;

void onCountdownCreated(UiRuntime &rt, Shared &s) {
    // Every countdown, also a later one in the same run, starts from the top.
    s.countdownStep = 0;
    rt.startTimer(kCountdown, kCountdownTimer);
}

bool countdownAnnounces(int remaining) { return remaining == 5 || (remaining >= 1 && remaining <= 3); }

void onCountdownTick(UiRuntime &rt, Shared &s) {
    --s.countdownStep;
    const int remaining = kCountdownSeconds + s.countdownStep;
    rt.setText(kCountdown, kCountdownLabel, toText(remaining));
    if (countdownAnnounces(remaining))
        rt.announce(kCountdown, rt.text(kCountdown, kCountdownLabel));
    // Reaching "0" only closes the window: the shutdown is the watcher's.
    if (compare(rt.text(kCountdown, kCountdownLabel), ZAX_TEXT("0")) == 0)
        rt.destroyWindow(kCountdown);
}

void onCountdownCancelClicked(UiRuntime &rt, Shared &s) {
    rt.setWindowVisible(kMain, true);
    cancelRoutine(rt, s);
    rt.destroyWindow(kCountdown);
}

void onCountdownNowClicked(UiRuntime &rt, Shared &s) {
    // This is the arming's one request: the watcher must not repeat it at the
    // target, and a refusal is reported once, with the schedule disarmed.
    rt.eventStep();
    const PowerResult result = requestScheduled(rt, PowerAction::Shutdown);
    rt.destroyWindow(kCountdown);
    if (!result.ok)
        disarmAfterRefusal(rt, s, PowerAction::Shutdown, result);
}

void onHibernateNoticeCreated(UiRuntime &rt, Shared &s) {
    // The arming's one request: the watcher, which may reach the target while
    // the answer is awaited, must not open this window again.
    const PowerResult result = requestScheduled(rt, PowerAction::Hibernate);
    rt.destroyWindow(kHibernateNotice);
    cancelRoutine(rt, s);
    if (result.ok)
        return;
    // Disarmed first, so the open message box cannot be overtaken by a tick.
    rt.setWindowVisible(kMain, true);
    reportPowerFailure(rt, PowerAction::Hibernate, result);
}

} // namespace zax
