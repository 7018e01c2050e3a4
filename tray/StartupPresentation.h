#pragma once
#include "ui_runtime/UiRuntime.h"

namespace zax {

// Main window created: tooltips, hidden cancel button, idle tray, today's date.
void onMainCreated(UiRuntime &rt);

} // namespace zax
