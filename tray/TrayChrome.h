#pragma once
#include "ui_runtime/UiRuntime.h"

namespace zax {

void onTrayEvent(UiRuntime &rt, TrayClick click);
void onMinimizeToTrayClicked(UiRuntime &rt);
// The close button and the menu item "退出": remove the tray icon, end.
void onRemoveAndEnd(UiRuntime &rt);
// "定时关机" and "定时休眠" of the tray menu: show the main window.
void onMenuShowMain(UiRuntime &rt);
// "取消" of the tray menu: closes the menu and does nothing else.
void onMenuCancel(UiRuntime &rt);

} // namespace zax
