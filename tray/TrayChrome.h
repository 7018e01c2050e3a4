#pragma once
#include "app/SharedState.h"
#include "ui_runtime/UiRuntime.h"

namespace zax {

void onTrayEvent(UiRuntime &rt, Shared &s, int kind);
void onMinimizeToTrayClicked(UiRuntime &rt, Shared &s);
// The close button and the menu item "退出": remove the tray icon, end.
void onRemoveAndEnd(UiRuntime &rt, Shared &s);
// "定时关机" and "定时休眠" of the tray menu: show the main window.
void onMenuShowMain(UiRuntime &rt, Shared &s);
// "取消" of the tray menu: closes the menu and does nothing else.
void onMenuCancel(UiRuntime &rt, Shared &s);

} // namespace zax
