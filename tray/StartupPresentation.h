#pragma once
#include "app/SharedState.h"
#include "ui_runtime/UiRuntime.h"

namespace zax {

enum class ScheduledAction { Shutdown, Restart, Hibernate };

// Main window created: tooltips, hidden cancel button, idle tray, today's date.
void onMainCreated(UiRuntime &rt, Shared &s);

// The tray presentations.
void setIdleTray(UiRuntime &rt);
void setArmedTray(UiRuntime &rt, ScheduledAction action);
void removeTray(UiRuntime &rt);

} // namespace zax
