#include "qt/widgets/FormWindow.h"

#include "qt/GbkCodec.h"
#include "qt/widgets/ScreenPlace.h"
#include "qt/widgets/Style.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace zax::qtw {

namespace {

using forms::WindowDef;

// One icon per file for the whole run: every new QIcon leaves a new set of
// its pixmaps in Qt's pixmap cache, so a window opened again and again would
// grow the program by each. Never destroyed: it outlives the application.
const QIcon &iconOf(std::string_view file) {
    static auto *icons = new std::map<std::string, QIcon, std::less<>>;
    auto it = icons->find(file);
    if (it == icons->end())
        it = icons->emplace(std::string(file), QIcon(assetPath(file))).first;
    return it->second;
}

Qt::WindowFlags flagsFor(const WindowDef &def) {
    if (def.frameless)
        return Qt::Window | Qt::FramelessWindowHint;
    // A fixed frame with a title bar and a close button only.
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
}

// A window that demands attention is an alert to screen readers, as a message
// box is, so that they read it whole as it opens; the others keep Qt's role.
QAccessibleInterface *alertAccessible(const QString &className, QObject *object) {
    if (className != QLatin1String(FormWindow::staticMetaObject.className()))
        return nullptr;
    auto *window = qobject_cast<FormWindow *>(object);
    if (!window || !window->definition().alert)
        return nullptr;
    return new QAccessibleWidget(window, QAccessible::AlertMessage);
}

} // namespace

FormWindow::FormWindow(const WindowDef &def) : QWidget(nullptr, flagsFor(def)), def_(def) {
    static const bool alertsKnown = (QAccessible::installFactory(alertAccessible), true);
    (void)alertsKnown;
    setObjectName(utf8ToQString(def.name));
    if (!def.spoken.empty())
        setAccessibleName(utf8ToQString(def.spoken));
    setWindowTitle(utf8ToQString(def.title));
    QSize client(def.width, def.height);
    if (!def.frameless)
        client = client.shrunkBy(assumedFrame());
    setFixedSize(client);
    if (def.background) {
        QPalette p = palette();
        p.setColor(QPalette::Window, colorOf(*def.background));
        setPalette(p);
    }
    setAutoFillBackground(true);
    if (!def.backgroundPicture.empty()) {
        QPixmap pixmap;
        if (loadPicture(pixmap, def.backgroundPicture))
            background_ = pixmap;
    }
    move(def.left, def.top);
}

void FormWindow::applyIcon() {
    if (!def_.icon.empty())
        setWindowIcon(iconOf(def_.icon));
}

QMargins FormWindow::assumedFrame() { return QMargins(3, 25 + 3, 3, 3); }

QRect FormWindow::outerGeometry() const {
    const QPoint topLeft = frameGeometry().topLeft();
    return QRect(topLeft, def_.frameless ? size() : size().grownBy(assumedFrame()));
}

void FormWindow::paintEvent(QPaintEvent *event) {
    if (!background_.isNull()) {
        QPainter p(this);
        smoothIfScaled(p, background_, background_.deviceIndependentSize());
        const QSize size = background_.deviceIndependentSize().toSize();
        const QPoint at((width() - size.width()) / 2, (height() - size.height()) / 2);
        // One rectangle of the area at a time: Qt copies a picture plainly
        // into a rectangle, but fills an area with holes (the window less its
        // opaque controls) span by span, a large one split over threads it
        // starts for the purpose.
        for (const QRect &r : event->region()) {
            p.setClipRect(r);
            p.drawPixmap(at, background_);
        }
    }
    if (!std::exchange(painted_, true) && onFirstPaint)
        onFirstPaint();
}

void FormWindow::setVisible(bool visible) {
    if (visible && !isVisible())
        placeOnScreens();
    QWidget::setVisible(visible);
    if (visible)
        shownBefore_ = true;
}

void FormWindow::placeOnScreens() {
    const Screens screens = placeableScreens();
    if (screens.areas.empty())
        return;
    const QRect outer = outerGeometry();
    placement::Box to;
    if (shownBefore_)
        to = placement::keepVisible(boxOf(outer), screens.areas);
    else if (opener_)
        to = placement::placeBeside(boxOf(outer), boxOf(opener_->outerGeometry()), screens.areas);
    else
        to = placement::place(boxOf(outer), screens.areas);
    moveOuterTo(*this, outer, to, screens);
}

// The move starts only once the pointer has moved with the button held: a
// press and release in one place (a touchpad's tap) would otherwise leave the
// window manager moving the window after the button is up.
void FormWindow::mousePressEvent(QMouseEvent *event) {
    if (def_.frameless && event->button() == Qt::LeftButton) {
        dragFrom_ = event->globalPosition().toPoint();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void FormWindow::mouseMoveEvent(QMouseEvent *event) {
    if (!dragFrom_ || !(event->buttons() & Qt::LeftButton)) {
        dragFrom_.reset();
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    if ((event->globalPosition().toPoint() - *dragFrom_).manhattanLength() < QApplication::startDragDistance())
        return;
    dragFrom_.reset();
    // The window manager moves the window: works on X11 and Wayland alike.
    if (windowHandle())
        windowHandle()->startSystemMove();
}

void FormWindow::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && dragFrom_) {
        dragFrom_.reset();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void FormWindow::closeEvent(QCloseEvent *event) {
    if (!onCloseRequested) {
        QWidget::closeEvent(event);
        return;
    }
    // The owner destroys the window its own way (ending a pending load).
    event->ignore();
    onCloseRequested();
}

} // namespace zax::qtw
