#pragma once
#include "ui_runtime/UiRuntime.h"

namespace zax {

// The program: creates the shared state, binds every handler, opens the
// start-up window and runs the event loop. Returns the exit code (always 0).
int runProgram(UiRuntime &rt);

} // namespace zax
