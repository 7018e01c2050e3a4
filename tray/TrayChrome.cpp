#include "tray/TrayChrome.h"

#include "forms/Forms.h"
#include "forms/Names.h"
#include "scheduling/TrayPresentation.h"

namespace zax {

using namespace names;

void onTrayEvent(UiRuntime &rt, TrayClick click) {
    // While the window is shown, any tray event puts it away.
    if (rt.visible(kMain)) {
        rt.setWindowVisible(kMain, false);
        return;
    }
    switch (click) {
    case TrayClick::Left:
        rt.setWindowVisible(kMain, true);
        // An empty menu: it only takes the pointer's next click, so that the
        // following tray click is the one that hides the window again.
        rt.popupMenu(MenuId::SecondClickMenu);
        break;
    case TrayClick::Right: rt.popupMenu(MenuId::TrayMenu); break;
    default: break;
    }
}

void onMinimizeToTrayClicked(UiRuntime &rt) { rt.setWindowVisible(kMain, false); }

void onRemoveAndEnd(UiRuntime &rt) {
    // The icon first: a process that is gone cannot take it away any more.
    removeTray(rt);
    rt.endProcess(0);
}

void onMenuShowMain(UiRuntime &rt) { rt.setWindowVisible(kMain, true); }

// Closing the menu is all this item does; disarming is the window's cancel button.
void onMenuCancel(UiRuntime &) {}

} // namespace zax
