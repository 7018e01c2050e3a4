#include "qt/widgets/ScreenPlace.h"

#include "qt/QtPlatform.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <optional>

namespace zax::qtw {

Screens placeableScreens() {
    Screens found;
    if (!windowsPlaceThemselves())
        return found;
    QScreen *primary = QGuiApplication::primaryScreen();
    QList<QScreen *> all = QGuiApplication::screens();
    // The primary first: a window equally near to two screens goes to it.
    if (all.removeOne(primary))
        all.prepend(primary);
    for (QScreen *screen : all) {
        const QRect area = screen->availableGeometry();
        if (area.isEmpty())
            continue;
        found.areas.push_back(boxOf(area));
        found.screens.push_back(screen);
    }
    return found;
}

placement::Box boxOf(const QRect &rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }

std::optional<placement::Box> areaOf(const QRect &outer, const Screens &screens) {
    const std::optional<std::size_t> index = placement::nearest(boxOf(outer), screens.areas);
    if (!index)
        return std::nullopt;
    return screens.areas[*index];
}

void moveOuterTo(QWidget &window, const QRect &outer, const placement::Box &to, const Screens &screens) {
    if (const std::optional<std::size_t> index = placement::nearest(to, screens.areas)) {
        QScreen *screen = screens.screens[*index];
        if (screen != window.screen())
            window.setScreen(screen);
    }
    // A top-level window's position is that of its frame's top left corner.
    if (outer.topLeft() != QPoint(to.x, to.y))
        window.move(to.x, to.y);
}

} // namespace zax::qtw
