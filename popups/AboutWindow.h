#pragma once
#include "ui_runtime/UiRuntime.h"

namespace zax {

// The About text: 16 lines joined by CR-LF, no break after the last.
const Text &aboutText();

void onAboutClicked(UiRuntime &rt);
void onAboutCanvasDrawing(UiRuntime &rt);
void onCalendarPressed(UiRuntime &rt);
void onLinkButtonClicked(UiRuntime &rt);

} // namespace zax
