/*
 * Handlers for the quick power buttons, log-off and the menu's power items, given the runtime and
 * shared state.
 */
#include "power/PowerActions.h"

namespace zax {
// TODO: being written
void onQuickShutdownClicked(UiRuntime &, Shared &) {}
void onQuickRestartClicked(UiRuntime &, Shared &) {}
void onLogOffClicked(UiRuntime &, Shared &) {}
void onMenuPowerItem(UiRuntime &, Shared &, PowerAction) {}
} // namespace zax
