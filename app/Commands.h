#pragma once
#include "app/CommandLine.h"
#include "scheduling/SharedState.h"
#include "ui_runtime/UiRuntime.h"

#include <string_view>

namespace zax {

// A command from the command line, carried out in the window as its user
// would: the mode chosen, the fields typed, the button pressed, through the
// same handlers and checks. The message boxes those open are not shown: their
// texts are the answer's errors. A refusal leaves the window as the window's
// own refusal leaves it (the field refilled), and arms nothing.
//
// Arming answers 0 with the status line and the target once armed, 2 with the
// messages otherwise (also while something is armed already, whose fields
// and buttons are locked). Cancel answers 0, as the window's 取消 (the
// countdown's 取消关机 while it is open); status answers 0 with what is armed.
cli::Answer performCommand(UiRuntime &rt, Shared &s, const cli::Command &c);

// A request line from the one-instance channel: a malformed one is answered
// with an error (2) and changes nothing.
cli::Answer answerRequest(UiRuntime &rt, Shared &s, std::string_view line);

} // namespace zax
