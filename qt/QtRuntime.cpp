#include "qt/QtRuntime.h"

#include "qt/GbkCodec.h"
#include "qt/QtPlatform.h"
#include "qt/QtTray.h"
#include "qt/QtWidgets.h"
#include "qt/StartUp.h"
#include "qt/widgets/ScreenPlace.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

// The pictures live in a static library: their registration must be pulled in.
static void registerAssets() {
    Q_INIT_RESOURCE(assets);
    Q_INIT_RESOURCE(pictures_plain);
    Q_INIT_RESOURCE(pictures_twice);
}

namespace zax {

namespace {

// How long the tray waits for the start-up window's first paint at most.
constexpr int kShownWaitMs = 1000;

} // namespace

QtRuntime::QtRuntime(std::unique_ptr<PowerBackend> backend) : backend_(std::move(backend)) {
    registerAssets();
    // Hidden in the tray the program lives on: only endProcess ends it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // However the application quits, no handler runs afterwards.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &context_, [this] { markEnded(); });
    tray_ = std::make_unique<QtTray>([this](TrayClick click) { trayEvent(click); },
                                     [this](MenuId item) { queueMenu(item); }, std::nullopt, true);
    // The heartbeat rests while the window is hidden in the tray: the host
    // going away must reach the window table as an event of its own.
    tray_->onHostChanged([this] {
        if (!ended())
            keepStartupReachable();
    });
    // Where no timer can sleep on the wall clock, the heartbeat beats every
    // second: a rest would miss a clock set or a machine woken.
    beats().setResting(beatTimer_.canRest());
    screenWatch_ = std::make_unique<qtw::ScreenWatch>();
    // News told on a control is for the moment it is told (screen readers
    // read it after the change, the window may be gone to the tray by then):
    // it goes when the control takes the focus again, not to be heard stale.
    QObject::connect(qApp, &QApplication::focusChanged, &context_, [this](QWidget *, QWidget *now) {
        if (now && now == announcedOn_) {
            now->setAccessibleDescription({});
            announcedOn_ = nullptr;
        }
    });
    // A new zone moves the local moments the program shows.
    zone_.onChanged = [this] {
        offsetInstant_ = -1;
        beats().clockChanged();
    };
}

QtRuntime::~QtRuntime() {
    // Qt's bus connection must not outlive the application it is made in.
    StartUp::finish();
    beatTimer_.stop();
    delete popup_.data();
    for (const std::unique_ptr<Window> &w : windows())
        delete qtOf(*w).widget.data();
    for (const QPointer<QWidget> &gone : destroyed_)
        delete gone.data();
    tray_.reset();
}

// ---- Windows ----------------------------------------------------------------------

std::unique_ptr<WindowRuntime::Window> QtRuntime::buildWindow(const forms::WindowDef &def, std::uint64_t instance,
                                                              bool startup) {
    auto w = std::make_unique<QtWindow>();
    std::vector<QWidget *> widgets;
    w->widget = qtw::buildWindow(
        def, widgets,
        [this, instance](std::size_t index) {
            return qtw::Hooks{[this, instance, index](Event e, int arg) { controlEvent(instance, index, e, arg); },
                              [this](const QString &address) { openAddress(address); }};
        },
        startup ? [](qtw::FormWindow *window) { window->show(); } : std::function<void(qtw::FormWindow *)>());
    w->widget->onCloseRequested = [this, instance] { closeFromPlatform(instance); };
    w->qt.reserve(widgets.size());
    for (QWidget *widget : widgets)
        w->qt.push_back(QtControl{widget, {}, {}});
    return w;
}

void QtRuntime::startupBuilt(Window &w) {
    // What can wait waits for the window's first paint to reach the screen
    // (or, should it never come, a moment): the window is what the user
    // waits to see.
    qtOf(w).widget->onFirstPaint = [this] { QTimer::singleShot(0, &context_, [this] { runAfterShown(); }); };
    afterShown([this] {
        if (Window *startup = startupWindow(); startup && qtOf(*startup).widget)
            qtOf(*startup).widget->applyIcon();
    });
    QTimer::singleShot(kShownWaitMs, &context_, [this] { runAfterShown(); });
}

void QtRuntime::presentModal(Window &w) {
    qtw::FormWindow &widget = *qtOf(w).widget;
    widget.applyIcon();
    // Opened from the main window: on its screen.
    if (Window *startup = startupWindow())
        widget.setOpener(qtOf(*startup).widget);
    widget.setWindowModality(Qt::ApplicationModal);
    if (w.def->frameless)
        widget.setWindowFlag(Qt::WindowStaysOnTopHint);
    showWindow(w);
    letPaintOnce(widget);
}

void QtRuntime::windowRemoved(std::unique_ptr<Window> removed) {
    QtWindow &w = qtOf(*removed);
    for (QEventLoop *loop : w.loads)
        loop->quit();
    if (QWidget *widget = w.widget) {
        // Deleted later: a handler of one of its controls may be running.
        // Hidden at once, or, during a beat, once its ticks are done: hiding
        // costs round trips to the display, and the countdown closes on the
        // very beat on which the shutdown must be asked for.
        const QPointer<QWidget> gone(widget);
        auto hide = [gone] {
            if (gone) {
                gone->hide();
                gone->deleteLater();
            }
        };
        if (beatDepth_ > 0 && !isStartup(w))
            afterBeat_.push_back(hide);
        else
            hide();
        std::erase_if(destroyed_, [](const QPointer<QWidget> &p) { return p.isNull(); });
        destroyed_.emplace_back(widget);
    }
}

void QtRuntime::showWindow(Window &w) {
    if (QWidget *widget = qtOf(w).widget) {
        widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
        widget->show();
        widget->raise();
        widget->activateWindow();
    }
}

void QtRuntime::hideWindow(Window &w) {
    if (QWidget *widget = qtOf(w).widget)
        widget->hide();
}

// A native Wayland window can only ask to be minimised, is never told whether
// it was, and a compositor without a window list (weston) then shows it
// nowhere: there it stays shown.
void QtRuntime::keepInTaskbar(Window &w) {
    QWidget *widget = qtOf(w).widget;
    if (!widget)
        return;
    if (minimisingMayLoseWindows())
        widget->show();
    else
        widget->showMinimized();
}

bool QtRuntime::windowHidden(const Window &w) const {
    const QWidget *widget = qtOf(w).widget;
    return widget && widget->isHidden();
}

bool QtRuntime::windowShown(const Window &w) const {
    const QWidget *widget = qtOf(w).widget;
    return widget && widget->isVisible() && !widget->isMinimized();
}

bool QtRuntime::trayAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void QtRuntime::removeTrayIcon() { tray_->remove(); }

void QtRuntime::unknownWindow(Name window) { qWarning("zax: no window %s", qUtf8Printable(utf8ToQString(window))); }

void QtRuntime::missingControl(Name window, Name control) const {
    qWarning("zax: no control %s in a loaded window %s", qUtf8Printable(utf8ToQString(control)),
             qUtf8Printable(utf8ToQString(window)));
}

QtRuntime::QtControl *QtRuntime::qtControl(Name window, Name control) {
    const Found found = require(window, control);
    return found ? &qtOf(*found.window).qt[found.index] : nullptr;
}

QWidget *QtRuntime::windowWidget(Name window) const {
    Window *w = find(window);
    return w ? qtOf(*w).widget.data() : nullptr;
}

QWidget *QtRuntime::controlWidget(Name window, Name control) const {
    Window *w = find(window);
    const std::size_t index = w ? indexOf(*w, control) : npos;
    return index == npos ? nullptr : qtOf(*w).qt[index].widget.data();
}

// ---- Properties -------------------------------------------------------------------

int QtRuntime::getWindowProperty(Window &w, Prop p) {
    QWidget *widget = qtOf(w).widget;
    return p == Prop::Disabled && widget && !widget->isEnabled() ? 1 : 0;
}

void QtRuntime::setWindowProperty(Window &w, Prop p, int value) {
    if (QWidget *widget = qtOf(w).widget; widget && p == Prop::Disabled)
        widget->setEnabled(value == 0);
}

int QtRuntime::getProperty(Window &w, std::size_t index, Prop p) {
    QWidget *widget = qtOf(w).qt[index].widget;
    if (!widget)
        return 0;
    switch (p) {
    case Prop::Visible: return widget->isHidden() ? 0 : 1;
    case Prop::Disabled: return widget->isEnabledTo(widget->window()) ? 0 : 1;
    case Prop::Checked: {
        auto *button = qobject_cast<QAbstractButton *>(widget);
        return button && button->isCheckable() && button->isChecked() ? 1 : 0;
    }
    case Prop::Interval: break;
    }
    return 0;
}

void QtRuntime::setProperty(Window &w, std::size_t index, Prop p, int value) {
    QWidget *widget = qtOf(w).qt[index].widget;
    if (!widget)
        return;
    switch (p) {
    case Prop::Visible: widget->setVisible(value != 0); break;
    case Prop::Disabled: widget->setEnabled(value == 0); break;
    case Prop::Checked:
        if (auto *radio = qobject_cast<qtw::RadioButton *>(widget))
            radio->setCheckedAlone(value != 0);
        else if (auto *button = qobject_cast<QAbstractButton *>(widget); button && button->isCheckable())
            button->setChecked(value != 0);
        break;
    case Prop::Interval: break;
    }
}

Text QtRuntime::text(Name window, Name control) {
    if (control.empty()) {
        QWidget *widget = windowWidget(window);
        return widget ? fromQString(widget->windowTitle()) : Text{};
    }
    QtControl *c = qtControl(window, control);
    if (!c)
        return {};
    if (!c->widget)
        return c->written;
    const QString shown = qtw::controlText(c->widget);
    return shown == c->writtenAs ? c->written : fromQString(shown);
}

void QtRuntime::setText(Name window, Name control, const Text &value) {
    if (control.empty()) {
        if (QWidget *widget = windowWidget(window))
            widget->setWindowTitle(toQString(value));
        return;
    }
    QtControl *c = qtControl(window, control);
    if (!c)
        return;
    // The clock rewrites its labels every second, mostly with what they show
    // already: nothing to convert, write or repaint then.
    if (c->widget && c->written == value && qtw::controlText(c->widget) == c->writtenAs)
        return;
    // Recorded first: the text-changed handler this write may raise reads it back.
    c->written = value;
    c->writtenAs = toQString(value);
    if (QWidget *widget = c->widget)
        qtw::setControlText(widget, c->writtenAs);
}

Rgb QtRuntime::textColor(Name window, Name control) {
    QtControl *c = qtControl(window, control);
    return c && c->widget ? qtw::rgbOf(qtw::textColor(c->widget)) : Rgb{};
}

void QtRuntime::setTextColor(Name window, Name control, Rgb color) {
    QtControl *c = qtControl(window, control);
    if (!c || !c->widget || qtw::ownTextColor(c->widget) == qtw::colorOf(color))
        return; // unchanged: no repaint
    qtw::setTextColor(c->widget, qtw::colorOf(color));
    c->widget->update();
}

void QtRuntime::setSelectionLength(Name window, Name control, int length) {
    QtControl *c = qtControl(window, control);
    auto *edit = c ? qobject_cast<QLineEdit *>(c->widget.data()) : nullptr;
    if (!edit)
        return;
    edit->setFocus(Qt::OtherFocusReason);
    edit->setSelection(0, std::clamp(length, 0, static_cast<int>(edit->text().size())));
}

// ---- Operations -------------------------------------------------------------------

void QtRuntime::showMessageBox(const Text &message) {
    if (ended())
        return;
    Window *startup = startupWindow();
    qtw::MessageBox box(toQString(message), startup ? qtOf(*startup).widget.data() : nullptr);
    enterNestedLoop();
    box.exec();
}

namespace {

// The same news again (a second cancel) is told again: the change is what
// screen readers hear.
void describe(QWidget &widget, const QString &text) {
    if (widget.accessibleDescription() != text) {
        widget.setAccessibleDescription(text);
        return;
    }
    QAccessibleEvent again(&widget, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&again);
}

} // namespace

// The window's description carries its latest news. Where Qt cannot ask for
// an announcement, screen readers speak a changed description of the control
// with the focus: the news goes there too, while it keeps the focus.
void QtRuntime::announceIn(Window &w, const Text &message) {
    QWidget *window = qtOf(w).widget;
    if (!window)
        return;
    const QString text = toQString(message);
    describe(*window, text);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent news(window, text);
    QAccessible::updateAccessibility(&news);
#else
    QWidget *focus = window->focusWidget();
    if (announcedOn_ && announcedOn_ != focus)
        announcedOn_->setAccessibleDescription({});
    announcedOn_ = nullptr;
    if (focus && focus != window) {
        describe(*focus, text);
        announcedOn_ = focus;
    }
#endif
}

void QtRuntime::setTrayIcon(TrayIcon icon, const Text &tooltip) {
    if (ended())
        return;
    switch (icon) {
    case TrayIcon::None: tray_->remove(); break;
    case TrayIcon::Idle: tray_->show(QStringLiteral(":/assets/tray_idle.ico"), toQString(tooltip)); break;
    case TrayIcon::Armed: tray_->show(QStringLiteral(":/assets/tray_armed.ico"), toQString(tooltip)); break;
    }
}

void QtRuntime::popupMenu(MenuId topLevel) {
    if (ended())
        return;
    std::unique_ptr<QMenu> menu = makeSubMenu(topLevel, [this](MenuId item) { queueMenu(item); });
    if (!menu)
        return; // nothing shown (the second-click menu)
    if (popup_)
        popup_->close();
    QMenu *shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    popup_ = shown;
    shown->popup(QCursor::pos());
}

QMenu *QtRuntime::openPopup() const { return popup_.data(); }

// Qt has no balloon tooltips: `balloon` keeps the usual look.
void QtRuntime::attachTooltip(Name window, Name control, const Text &tip, bool whileInactive, bool) {
    QWidget *widget = control.empty() ? windowWidget(window) : controlWidget(window, control);
    if (!widget)
        return;
    if (whileInactive)
        widget->window()->setAttribute(Qt::WA_AlwaysShowToolTips);
    QString text = toQString(tip);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    widget->setToolTip(text);
}

void QtRuntime::openUrl(const Text &address) { openAddress(toQString(address)); }

void QtRuntime::openAddress(const QString &address) {
    if (!ended())
        QDesktopServices::openUrl(QUrl(address));
}

void QtRuntime::drawText(Name window, Name canvas, const Text &text) {
    if (auto *target = qobject_cast<qtw::Canvas *>(controlWidget(window, canvas)))
        target->drawText(toQString(text));
}

void QtRuntime::eventStep() { flushPaints(); }

// Paints what is pending in every window, at once; no other event is
// delivered here.
void QtRuntime::flushPaints() {
    for (const std::unique_ptr<Window> &w : windows()) {
        QWidget *widget = qtOf(*w).widget;
        if (!widget || !widget->isVisible())
            continue;
        QEvent sync(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(widget, &sync);
    }
}

void QtRuntime::processEnding() {
    beatTimer_.stop();
    if (popup_)
        popup_->close();
    for (const std::unique_ptr<Window> &w : windows())
        if (QWidget *widget = qtOf(*w).widget)
            widget->hide();
    // Quits every nested loop as well as the main one.
    QCoreApplication::exit(exitCode());
}

void QtRuntime::fatalError(std::string_view what) {
    std::fprintf(stderr, "fatal error: %.*s\n", static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    std::_Exit(3);
}

std::int64_t QtRuntime::wallClockUs() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t QtRuntime::instantNow() { return floorDiv(beatNowMs_ ? *beatNowMs_ : wallClockMs(), 1000); }

int QtRuntime::utcOffsetAt(std::int64_t instant) {
    // Asked again and again for the same second (every part of a clock
    // reading); the zone is looked up once per second asked.
    if (instant != offsetInstant_) {
        offset_ = zone_.utcOffsetAt(instant);
        offsetInstant_ = instant;
    }
    return offset_;
}

} // namespace zax
