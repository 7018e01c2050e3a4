/*
 * Provides event handlers for the countdown window and the hibernate notice, each with the same
 * signature of a UI runtime and shared state.
 */
#include "windows/CountdownWindows.h"

namespace zax {
// TODO: being written
void onCountdownCreated(UiRuntime &, Shared &) {}
void onCountdownTick(UiRuntime &, Shared &) {}
void onCountdownCancelClicked(UiRuntime &, Shared &) {}
void onCountdownNowClicked(UiRuntime &, Shared &) {}
void onHibernateNoticeCreated(UiRuntime &, Shared &) {}
} // namespace zax
