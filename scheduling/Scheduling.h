#pragma once
#include "app/SharedState.h"
#include "tray/StartupPresentation.h"
#include "ui_runtime/UiRuntime.h"

namespace zax {

// Field validation: text changed of the month, day, hour, minute and delay fields.
void onFieldTextChanged(UiRuntime &rt, Shared &s, Name field);

// Mode selection and cancel.
void onDelaySelected(UiRuntime &rt, Shared &s);
void onAbsoluteSelected(UiRuntime &rt, Shared &s);
void cancelRoutine(UiRuntime &rt, Shared &s);

// Arming: the three arming buttons.
void onArm(UiRuntime &rt, Shared &s, ScheduledAction action);

// Target watchers.
void onShutdownWatcherTick(UiRuntime &rt, Shared &s);
void onRestartWatcherTick(UiRuntime &rt, Shared &s);
void onHibernateWatcherTick(UiRuntime &rt, Shared &s);

// Pre-action triggers.
void onAbsoluteCountdownTick(UiRuntime &rt, Shared &s);
void onDelayCountdownTick(UiRuntime &rt, Shared &s);
void onHibernateNoticeTick(UiRuntime &rt, Shared &s);

} // namespace zax
