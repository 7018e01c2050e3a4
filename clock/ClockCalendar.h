#pragma once
#include "app/SharedState.h"
#include "ui_runtime/UiRuntime.h"

namespace zax {

void onClockTick(UiRuntime &rt, Shared &s);

} // namespace zax
