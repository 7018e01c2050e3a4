/*
 * When the main window is created, sets tips on the calendar hotspot and link button, hides the
 * cancel button, makes the tray idle and fills the date edits with today's year, month and day.
 */
#include "tray/StartupPresentation.h"

#include "forms/Links.h"
#include "forms/Names.h"
#include "scheduling/TrayPresentation.h"
#include "values/Values.h"

namespace zax {

using namespace names;

void onMainCreated(UiRuntime &rt) {
    rt.attachTooltip(kMain, kCalendarHotspot, ZAX_TEXT("点击查看万年历"), true, false);
    // Static: built on the first call and reused afterwards.
    static const Text linkTip = concat(ZAX_TEXT("我要Lanvo"), ZAX_TEXT("\r\n"), Text::fromUtf8(links::kLanvoHost));
    rt.attachTooltip(kMain, kLinkButton, linkTip, true, false);
    rt.setVisible(kMain, kCancelButton, false);
    setIdleTray(rt);
    rt.setText(kMain, kEditYear, toText(current(rt, DatePart::Year)));
    rt.setText(kMain, kEditMonth, toText(current(rt, DatePart::Month)));
    rt.setText(kMain, kEditDay, toText(current(rt, DatePart::Day)));
}

} // namespace zax
