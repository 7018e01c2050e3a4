/*
 * Declares the tick handler that refreshes the clock and calendar labels.
 */
#pragma once
#include "ui_runtime/UiRuntime.h"

namespace zax {

void onClockTick(UiRuntime &rt);

} // namespace zax
