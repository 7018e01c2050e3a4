#pragma once
#include "scheduling/SharedState.h"
#include "ui_runtime/UiRuntime.h"

#include <functional>

namespace zax {

// The program: creates the shared state, binds every handler, opens the
// start-up window and runs the event loop. Returns the exit code (always 0).
int runProgram(UiRuntime &rt);
// The same, with the shared state handed to `reach` once it exists: for the
// tests, which read what no control shows.
int runProgram(UiRuntime &rt, const std::function<void(Shared &)> &reach);

} // namespace zax
