#include "scheduling/TrayPresentation.h"

namespace zax {

void setIdleTray(UiRuntime &rt) { rt.setTrayIcon(TrayIcon::Idle, ZAX_TEXT("ZAX定时关机")); }

void setArmedTray(UiRuntime &rt, ScheduledAction action) {
    // A timed restart shows the shutdown's tooltip; only hibernation has its own.
    rt.setTrayIcon(TrayIcon::Armed, action == ScheduledAction::Hibernate ? ZAX_TEXT("ZAX定时休眠已启动")
                                                                         : ZAX_TEXT("ZAX定时关机已启动"));
}

void removeTray(UiRuntime &rt) { rt.setTrayIcon(TrayIcon::None, Text{}); }

} // namespace zax
