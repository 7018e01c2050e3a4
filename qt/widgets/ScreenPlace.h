#pragma once
#include "ui_runtime/Placement.h"

#include <QObject>
#include <QRect>

#include <optional>
#include <vector>

class QScreen;
class QWidget;

namespace zax::qtw {

// The screens as the placement rules see them: their available areas (without
// panels), the primary screen first.
struct Screens {
    std::vector<placement::Box> areas;
    std::vector<QScreen *> screens; // one per area
};

// The screens now; none where windows cannot place themselves (native
// Wayland: the compositor places them).
Screens placeableScreens();

placement::Box boxOf(const QRect &rect);

// The area of the screen `outer` (a window's outer rectangle, shown or at
// its last place) belongs to; none without screens.
std::optional<placement::Box> areaOf(const QRect &outer, const Screens &screens);

// Moves a top-level `window` that is not shown yet, whose outer rectangle is
// `outer` now, so that the outer rectangle comes to `to`, and puts it on the
// screen of `to` first, so that it takes that screen's scale factor.
void moveOuterTo(QWidget &window, const QRect &outer, const placement::Box &to, const Screens &screens);

// Keeps the program's shown windows (its forms and their message boxes)
// whole on the screens while screens come, go, move or change size: a
// window the change left partly on no screen, or on none, is moved whole
// onto the nearest one, as at its first showing. The window manager, left
// to itself, may keep only a sliver of it in sight.
class ScreenWatch : public QObject {
public:
    ScreenWatch();

private:
    void follow(QScreen *screen);
    // Once the screens have settled: one change often comes as several signals.
    void changed();
    void placeShownWindows();

    bool pending_ = false;
};

} // namespace zax::qtw
