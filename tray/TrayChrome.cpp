#include "tray/TrayChrome.h"

namespace zax {
// TODO: being written
void onTrayEvent(UiRuntime &, Shared &, int) {}
void onMinimizeToTrayClicked(UiRuntime &, Shared &) {}
void onRemoveAndEnd(UiRuntime &, Shared &) {}
void onMenuShowMain(UiRuntime &, Shared &) {}
void onMenuCancel(UiRuntime &, Shared &) {}
} // namespace zax
