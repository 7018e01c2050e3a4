#pragma once
#include "app/SharedState.h"
#include "ui_runtime/UiRuntime.h"

namespace zax {

// The About text: 16 lines joined by CR-LF, no break after the last.
const Text &aboutText();

void onAboutClicked(UiRuntime &rt, Shared &s);
void onAboutCanvasDrawing(UiRuntime &rt, Shared &s);
void onCalendarPressed(UiRuntime &rt, Shared &s);
void onLinkButtonClicked(UiRuntime &rt, Shared &s);

} // namespace zax
