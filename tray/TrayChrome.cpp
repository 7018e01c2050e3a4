#include "tray/TrayChrome.h"

#include "forms/Forms.h"
#include "forms/Names.h"
#include "tray/StartupPresentation.h"

namespace zax {

namespace {

using namespace names;

constexpr int kLeftClick = 1;
constexpr int kRightClick = 3;

} // namespace

void onTrayEvent(UiRuntime &rt, Shared &, int kind) {
    // While the window is shown, any tray event puts it away.
    if (rt.visible(kMain)) {
        rt.setWindowVisible(kMain, false);
        return;
    }
    switch (kind) {
    case kLeftClick:
        rt.setWindowVisible(kMain, true);
        // An empty menu: it only takes the pointer's next click, so that the
        // following tray click is the one that hides the window again.
        rt.popupMenu(forms::kSecondClickMenu);
        break;
    case kRightClick:
        rt.popupMenu(forms::kTrayMenu);
        break;
    default:
        break;
    }
}

void onMinimizeToTrayClicked(UiRuntime &rt, Shared &) { rt.setWindowVisible(kMain, false); }

void onRemoveAndEnd(UiRuntime &rt, Shared &) {
    // The icon first: a process that is gone cannot take it away any more.
    removeTray(rt);
    rt.endProcess(0);
}

void onMenuShowMain(UiRuntime &rt, Shared &) { rt.setWindowVisible(kMain, true); }

// Closing the menu is all this item does; disarming is the window's cancel button.
void onMenuCancel(UiRuntime &, Shared &) {}

} // namespace zax
