// The two mode buttons and the cancel routine.
#include "scheduling/Internal.h"

#include "forms/Palette.h"
#include "scheduling/TrayPresentation.h"

namespace zax {

using namespace names;
using namespace scheduling;

namespace scheduling {

// One flag drives every control, so unlocking enables both field groups alike, even the group the
// current mode had disabled.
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

// One reading, so a refill at midnight cannot mix two days.
void resetDateFields(UiRuntime &rt) {
    const DateTime today = rt.now();
    rt.setText(kMain, kEditYear, toText(today.year));
    rt.setText(kMain, kEditMonth, toText(today.month));
    rt.setText(kMain, kEditDay, toText(today.day));
}

} // namespace scheduling

namespace {

// Resets elapsedTicks to zero and stops the mode-dependent timers. Then it enables only the chosen
// mode's fields: true enables the five date and time fields and disables the two delay fields,
// false does the reverse.
void onModeSelected(UiRuntime &rt, Shared &s, bool absolute) {
    s.elapsedTicks = toInt(toNumber(0));
    // The restart watcher is the one schedule timer a mode change leaves alone.
    for (Name t : kScheduleTimers)
        if (t != kTimerRestartWatcher)
            rt.stopTimer(kMain, t);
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

// Unlike a mode change, this stops all six schedule timers, the restart watcher included. It then
// selects Delay and unlocks the inputs. The fields are refilled with the same defaults freshValue
// offers: today's date, 23:1 and a delay of 1 hour 0 minutes.
void cancelRoutine(UiRuntime &rt, Shared &s) {
    s.elapsedTicks = toInt(toNumber(0));
    for (Name t : kScheduleTimers)
        rt.stopTimer(kMain, t);
    rt.setChecked(kMain, kRadioAbsolute, false);
    rt.setChecked(kMain, kRadioDelay, true);
    setInputsLocked(rt, false);
    rt.setVisible(kMain, kCancelButton, false);
    rt.setVisible(kMain, kLinkButton, true);
    // The date comes from one reading here, while the hour and minute are fixed texts, so they
    // need no clock.
    resetDateFields(rt);
    rt.setText(kMain, kEditHour, ZAX_TEXT("23"));
    rt.setText(kMain, kEditMinute, ZAX_TEXT("1"));
    rt.setText(kMain, kEditDelayHours, ZAX_TEXT("1"));
    rt.setText(kMain, kEditDelayMinutes, ZAX_TEXT("0"));
    rt.setTextColor(kMain, kStatusLine, palette::kStatusBlue);
    rt.setText(kMain, kStatusLine, ZAX_TEXT("定时关机(或定时休眠)已取消，请重新设定！"));
    // Reads the status line back after setting it, so what is announced is exactly what is shown.
    rt.announce(kMain, rt.text(kMain, kStatusLine));
    setIdleTray(rt);
}

} // namespace zax
