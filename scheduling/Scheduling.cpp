#include "scheduling/Scheduling.h"

namespace zax {
// TODO: being written
void onFieldTextChanged(UiRuntime &, Shared &, Name) {}
void onDelaySelected(UiRuntime &, Shared &) {}
void onAbsoluteSelected(UiRuntime &, Shared &) {}
void cancelRoutine(UiRuntime &, Shared &) {}
void onArm(UiRuntime &, Shared &, ScheduledAction) {}
void onShutdownWatcherTick(UiRuntime &, Shared &) {}
void onRestartWatcherTick(UiRuntime &, Shared &) {}
void onHibernateWatcherTick(UiRuntime &, Shared &) {}
void onAbsoluteCountdownTick(UiRuntime &, Shared &) {}
void onDelayCountdownTick(UiRuntime &, Shared &) {}
void onHibernateNoticeTick(UiRuntime &, Shared &) {}
} // namespace zax
