/*
 * Provides the About window's text accessor and its event handlers, each of which takes the UI
 * runtime and the shared application state.
 */
#include "windows/AboutWindow.h"

namespace zax {
// TODO: being written
const Text &aboutText() { static const Text t; return t; }
void onAboutClicked(UiRuntime &, Shared &) {}
void onAboutCanvasDrawing(UiRuntime &, Shared &) {}
void onCalendarPressed(UiRuntime &, Shared &) {}
void onLinkButtonClicked(UiRuntime &, Shared &) {}
} // namespace zax
