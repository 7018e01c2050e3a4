/*
 * Turns Qt's screens into placement boxes, primary first, and applies the placement rules' answers
 * by moving windows. ScreenWatch follows screens being added, removed or made primary, and each
 * screen's geometry signals. It folds each burst of these into one queued pass. That pass collects
 * the shown, unminimised program windows' outer rectangles, asks placement::afterScreensChanged
 * where each should go, and moves only those whose box changes.
 */
#include "qt/widgets/ScreenPlace.h"

#include "qt/QtPlatform.h"
#include "qt/widgets/FormWindow.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstddef>
#include <optional>
#include <utility>

namespace zax::qtw {

Screens placeableScreens() {
    Screens found;
    // An empty result makes every caller skip placing.
    if (!windowsPlaceThemselves())
        return found;
    QScreen *primary = QGuiApplication::primaryScreen();
    QList<QScreen *> all = QGuiApplication::screens();
    // The primary first: a window equally near to two screens goes to it.
    if (all.removeOne(primary))
        all.prepend(primary);
    for (QScreen *screen : all) {
        const QRect area = screen->availableGeometry();
        // A screen with no available area is left out of both lists, so they stay index-aligned.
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
    // placement::nearest gives none when there are no areas.
    if (!index)
        return std::nullopt;
    return screens.areas[*index];
}

void moveOuterTo(QWidget &window, const QRect &outer, const placement::Box &to, const Screens &screens) {
    if (const std::optional<std::size_t> index = placement::nearest(to, screens.areas)) {
        QScreen *screen = screens.screens[*index];
        // Only when the target lies nearest another screen is the window moved there first.
        if (screen != window.screen())
            window.setScreen(screen);
    }
    // A top-level window's position is that of its frame's top left corner.
    if (outer.topLeft() != QPoint(to.x, to.y))
        window.move(to.x, to.y);
}

namespace {

// The windows the program opens: its forms and their message boxes (menus,
// tooltips and the tray icon's own window are not among them).
bool isProgramWindow(const QWidget &widget) {
    // QMessageBox is a QDialog, so the program's message boxes count.
    return qobject_cast<const FormWindow *>(&widget) || qobject_cast<const QDialog *>(&widget);
}

// The window's outer rectangle: the one it is laid out for, or the window
// manager's frame where that is larger.
QRect outerOf(const QWidget &window) {
    const QRect frame = window.frameGeometry();
    // Other windows take their size plus the assumed frame, then grow to the real frame if that is
    // larger: a 300x100 box gives 306x131; a 310x130 frame makes it 310x131.
    QSize size = window.size().grownBy(FormWindow::assumedFrame());
    if (auto *form = qobject_cast<const FormWindow *>(&window))
        size = form->outerGeometry().size();
    return QRect(frame.topLeft(), size.expandedTo(frame.size()));
}

} // namespace

ScreenWatch::ScreenWatch() {
    for (QScreen *screen : QGuiApplication::screens())
        follow(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        follow(screen);
        changed();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, [this] { changed(); });
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this] { changed(); });
}

void ScreenWatch::follow(QScreen *screen) {
    connect(screen, &QScreen::geometryChanged, this, [this] { changed(); });
    connect(screen, &QScreen::availableGeometryChanged, this, [this] { changed(); });
}

void ScreenWatch::changed() {
    // A second signal before the queued pass runs is dropped.
    if (std::exchange(pending_, true))
        return;
    // A zero timer runs after the events already queued, so the pass sees the settled screens.
    QTimer::singleShot(0, this, [this] {
        pending_ = false;
        placeShownWindows();
    });
}

void ScreenWatch::placeShownWindows() {
    const Screens screens = placeableScreens();
    if (screens.areas.empty())
        return;
    std::vector<QWidget *> shown;
    std::vector<QRect> outers;
    std::vector<placement::Box> boxes;
    // shown, outers and boxes stay parallel; the result is read by the same index.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || widget->isMinimized() || !isProgramWindow(*widget))
            continue;
        shown.push_back(widget);
        outers.push_back(outerOf(*widget));
        boxes.push_back(boxOf(outers.back()));
    }
    const std::vector<placement::Box> to = placement::afterScreensChanged(boxes, screens.areas);
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (to[i] != boxes[i])
            moveOuterTo(*shown[i], outers[i], to[i], screens);
}

} // namespace zax::qtw
