#pragma once
#include "ui_runtime/UiRuntime.h"

namespace zax {

// What an arming button schedules.
enum class ScheduledAction { Shutdown, Restart, Hibernate };

// The tray presentations: idle, armed for an action, and removed (at exit).
void setIdleTray(UiRuntime &rt);
void setArmedTray(UiRuntime &rt, ScheduledAction action);
void removeTray(UiRuntime &rt);

} // namespace zax
