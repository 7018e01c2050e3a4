#include "qt/QtRuntime.h"

#include "qt/GbkCodec.h"
#include "qt/QtPlatform.h"
#include "qt/QtTray.h"
#include "qt/QtWidgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDateTime>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFont>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTranslator>
#include <QUrl>

#ifdef ZAX_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#include <locale.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <utility>

// The pictures live in a static library: their registration must be pulled in.
static void registerAssets() {
    Q_INIT_RESOURCE(assets);
    Q_INIT_RESOURCE(pictures_plain);
    Q_INIT_RESOURCE(pictures_twice);
}
static void registerTranslations() { Q_INIT_RESOURCE(translations); }

namespace zax {

namespace {

// How long a modal window may take to show its first paint before its
// created event is raised all the same.
constexpr int kFirstPaintWaitMs = 250;
// How long the tray waits for the start-up window's first paint at most.
constexpr int kShownWaitMs = 1000;

// Work started ahead on threads of its own at the program's start.
std::future<void> fontConfigurationRead;
std::future<void> sessionBusOpened;

} // namespace

QtRuntime::QtRuntime(std::unique_ptr<PowerBackend> backend) : backend_(std::move(backend)) {
    registerAssets();
    // Hidden in the tray the program lives on: only endProcess ends it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    heartbeatTimer_.setSingleShot(true);
    heartbeatTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeatTimer_, &QTimer::timeout, &context_, [this] { beatTimerFired(); });
    // However the application quits, no handler runs afterwards.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &context_, [this] { ended_ = true; });
    tray_ = std::make_unique<QtTray>([this](TrayClick click) { trayEvent(click); },
                                     [this](MenuId item) { queueMenu(item); }, std::nullopt, true);
}

QtRuntime::~QtRuntime() {
    // Qt's bus connection must not outlive the application it is made in.
    if (sessionBusOpened.valid())
        sessionBusOpened.wait();
    heartbeatTimer_.stop();
    delete popup_.data();
    for (const std::unique_ptr<Window> &w : windows_)
        delete w->widget.data();
    windows_.clear();
    for (const QPointer<QWidget> &gone : destroyed_)
        delete gone.data();
    tray_.reset();
}

void QtRuntime::readFontConfigurationAhead() {
#ifdef ZAX_HAVE_FONTCONFIG
    if (!fontConfigurationRead.valid())
        fontConfigurationRead = std::async(std::launch::async, [] {
            // Numbers in the configuration files are read in the C locale,
            // whatever the application's constructor sets meanwhile.
            const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
            if (c)
                uselocale(c);
            FcInit();
            if (c) {
                uselocale(LC_GLOBAL_LOCALE);
                freelocale(c);
            }
        });
#endif
}

void QtRuntime::openSessionBusAhead() {
    if (!sessionBusOpened.valid())
        sessionBusOpened = std::async(std::launch::async, [] { QDBusConnection::sessionBus(); });
}

namespace {

// The faces that stand in for a design face where it is missing.
struct StandIn {
    const char *face;
    QStringList families;
};

#ifdef ZAX_HAVE_FONTCONFIG
// Whether a font of that family (by any of its names, "宋体" or "SimSun") is
// installed: fontconfig's own answer, without its aliases.
bool installed(const char *family) {
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family));
    FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet *fonts = FcFontList(nullptr, pattern, objects);
    const bool found = fonts && fonts->nfont > 0;
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}
#endif

} // namespace

void QtRuntime::installFonts() {
    const StandIn standIns[] = {
        {"宋体",
         {QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("Noto Serif CJK SC"),
          QStringLiteral("Noto Sans CJK SC")}},
        {"Arial", {QStringLiteral("Liberation Sans")}},
    };
#ifdef ZAX_HAVE_FONTCONFIG
    // fontconfig does not share a configuration still being read: asked now,
    // it would read it all a second time.
    if (fontConfigurationRead.valid())
        fontConfigurationRead.wait();
    // The stand-ins are asked for by name: Qt looks a missing face up, and
    // sorts fontconfig's whole font list for it, each time it loads a font.
    for (const StandIn &s : standIns)
        if (!installed(s.face))
            qtw::setStandIns(s.face, s.families);
#else
    for (const StandIn &s : standIns)
        QFont::insertSubstitutions(QString::fromUtf8(s.face), s.families);
#endif
    QFont ui;
    ui.setFamilies(qtw::familiesFor("宋体"));
    ui.setPixelSize(12);
    QApplication::setFont(ui);
}

void QtRuntime::installLanguage() {
    registerTranslations();
    // Lives as long as the application: Qt keeps only a pointer to it.
    static QTranslator qtStrings;
    if (qtStrings.load(QStringLiteral(":/translations/qtbase_zh_CN.qm")))
        QCoreApplication::installTranslator(&qtStrings);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

// ---- Windows and controls -------------------------------------------------------

QtRuntime::Window &QtRuntime::create(const forms::WindowDef &def, bool mapFirst) {
    auto w = std::make_unique<Window>();
    w->def = &def;
    w->instance = nextInstance_++;
    const std::uint64_t instance = w->instance;
    std::vector<QWidget *> widgets;
    w->widget = qtw::buildWindow(
        def, widgets,
        [this, instance](std::size_t index) {
            return qtw::Hooks{[this, instance, index](Event e, int arg) { controlEvent(instance, index, e, arg); },
                              [this](const QString &address) { openAddress(address); }};
        },
        mapFirst ? [](qtw::FormWindow *window) { window->show(); } : std::function<void(qtw::FormWindow *)>());
    w->widget->onCloseRequested = [this, instance] { closeRequested(instance); };
    w->controls.reserve(def.controls.size());
    for (std::size_t i = 0; i < def.controls.size(); ++i) {
        Control c;
        c.def = &def.controls[i];
        c.widget = widgets[i];
        c.timer = beats_.timerAsCreated(c.def->interval);
        w->controls.push_back(std::move(c));
    }
    windows_.push_back(std::move(w));
    beats_.windowCreated();
    return *windows_.back();
}

QtRuntime::Window *QtRuntime::find(Name name) const {
    for (const std::unique_ptr<Window> &w : windows_)
        if (w->def->name == name)
            return w.get();
    return nullptr;
}

QtRuntime::Window *QtRuntime::byInstance(std::uint64_t instance) const {
    for (const std::unique_ptr<Window> &w : windows_)
        if (w->instance == instance)
            return w.get();
    return nullptr;
}

QtRuntime::Control *QtRuntime::find(Window &window, Name control) const {
    for (Control &c : window.controls)
        if (c.def->name == control)
            return &c;
    return nullptr;
}

QtRuntime::Control *QtRuntime::require(Name window, Name control) const {
    Window *w = find(window);
    Control *c = w ? find(*w, control) : nullptr;
    if (!c)
        qWarning("zax: no control %s in a loaded window %s", qUtf8Printable(utf8ToQString(control)),
                 qUtf8Printable(utf8ToQString(window)));
    return c;
}

bool QtRuntime::isStartup(const Window &w) const { return !startup_.empty() && w.def->name == startup_; }

QWidget *QtRuntime::windowWidget(Name window) const {
    Window *w = find(window);
    return w ? w->widget.data() : nullptr;
}

QWidget *QtRuntime::controlWidget(Name window, Name control) const {
    Window *w = find(window);
    Control *c = w ? find(*w, control) : nullptr;
    return c ? c->widget.data() : nullptr;
}

void QtRuntime::showWindow(Window &w, bool visible) {
    QWidget *widget = w.widget;
    if (!widget)
        return;
    if (visible) {
        widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
        widget->show();
        widget->raise();
        widget->activateWindow();
    } else if (isStartup(w) && !trayAvailable()) {
        // Without a tray a hidden window could never be reached again: it
        // stays in the task bar instead. A native Wayland window can only ask
        // to be minimised, is never told whether it was, and a compositor
        // without a window list (weston) then shows it nowhere: it stays.
        if (!minimisingMayLoseWindows())
            widget->showMinimized();
    } else {
        widget->hide();
    }
}

// ---- Properties -----------------------------------------------------------------

int QtRuntime::get(Name window, Name control, Prop p) {
    if (control.empty()) {
        Window *w = find(window);
        QWidget *widget = w ? w->widget.data() : nullptr;
        if (!widget)
            return 0;
        switch (p) {
        case Prop::Visible: return widget->isVisible() && !widget->isMinimized() ? 1 : 0;
        case Prop::Disabled: return widget->isEnabled() ? 0 : 1;
        case Prop::Checked:
        case Prop::Interval: return 0;
        }
        return 0;
    }
    Control *c = require(window, control);
    if (!c)
        return 0;
    if (p == Prop::Interval)
        return c->timer.interval;
    QWidget *widget = c->widget;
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

void QtRuntime::set(Name window, Name control, Prop p, int value) {
    if (control.empty()) {
        Window *w = find(window);
        if (!w || !w->widget)
            return;
        if (p == Prop::Visible)
            showWindow(*w, value != 0);
        else if (p == Prop::Disabled)
            w->widget->setEnabled(value == 0);
        return;
    }
    Control *c = require(window, control);
    if (!c)
        return;
    if (p == Prop::Interval) {
        beats_.setInterval(c->timer, value);
        return;
    }
    QWidget *widget = c->widget;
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
    Control *c = require(window, control);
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
    Control *c = require(window, control);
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
    Control *c = require(window, control);
    return c && c->widget ? qtw::rgbOf(qtw::textColor(c->widget)) : Rgb{};
}

void QtRuntime::setTextColor(Name window, Name control, Rgb color) {
    Control *c = require(window, control);
    if (!c || !c->widget || qtw::ownTextColor(c->widget) == qtw::colorOf(color))
        return; // unchanged: no repaint
    qtw::setTextColor(c->widget, qtw::colorOf(color));
    c->widget->update();
}

void QtRuntime::setSelectionLength(Name window, Name control, int length) {
    Control *c = require(window, control);
    auto *edit = c ? qobject_cast<QLineEdit *>(c->widget.data()) : nullptr;
    if (!edit)
        return;
    edit->setFocus(Qt::OtherFocusReason);
    edit->setSelection(0, std::clamp(length, 0, static_cast<int>(edit->text().size())));
}

// ---- Timers ---------------------------------------------------------------------

std::int64_t QtRuntime::wallClockUs() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

namespace {

std::int64_t monotonicUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The most the beat's timer is started ahead of the beat for its lateness;
// a beat that comes early all the same waits the rest, at most this long.
constexpr std::int64_t kMaxTimerLeadUs = 5000;
// Kept between the least lateness seen lately and the lead, so that the
// timer fires a hair after the beat's moment rather than before it (which
// would cost a wait, and a wake-up).
constexpr std::int64_t kTimerLeadMarginUs = 200;
// A beat this little early waits by reading the clock: cheaper than being
// put to sleep and woken again.
constexpr std::int64_t kSpinUs = 300;

} // namespace

// The platform timer aims at the second's boundary itself rather than the
// beat's moment a millisecond later: its whole milliseconds, rounded up, then
// bring it within that millisecond (a beat needs only its second to have
// begun). A beat due at any other moment is aimed at that moment.
std::int64_t QtRuntime::beatAimUs() const {
    const std::int64_t boundaryMs = armedAtMs_ - kBeatAfterBoundaryMs;
    return (floorDiv(boundaryMs, 1000) * 1000 == boundaryMs ? boundaryMs : armedAtMs_) * 1000;
}

// A platform timer fires late by a fairly steady amount (a few ms where the
// program is busy with the display): the beat's timer starts that much
// earlier, so that a request due at a second leaves within about a
// millisecond of it.
void QtRuntime::armBeatTimer(int delayMs) {
    armedDelayMs_ = delayMs;
    armedAtMs_ = beatClockMs() + delayMs;
    if (!automaticHeartbeat_)
        return;
    const std::int64_t least = *std::min_element(timerLateUs_.begin(), timerLateUs_.end());
    const std::int64_t lead = std::clamp<std::int64_t>(least - kTimerLeadMarginUs, 0, kMaxTimerLeadUs);
    // Rounded up: the timer's milliseconds must not bring it before its moment.
    const std::int64_t interval = std::max<std::int64_t>(0, (beatAimUs() - wallClockUs() - lead + 999) / 1000);
    beatDueMonoUs_ = monotonicUs() + interval * 1000;
    heartbeatTimer_.start(static_cast<int>(interval));
}

void QtRuntime::beatTimerFired() {
    // The least of the last few: a beat held up by a long handler says little.
    const std::int64_t late = monotonicUs() - beatDueMonoUs_;
    timerLateUs_[timerLateNext_] = std::clamp<std::int64_t>(late, 0, kMaxTimerLeadUs);
    timerLateNext_ = (timerLateNext_ + 1) % timerLateUs_.size();
    // Come early all the same: every reading of the clock must show the new second.
    const std::int64_t dueUs = beatAimUs();
    const std::int64_t earlyUs = dueUs - wallClockUs();
    if (earlyUs > kSpinUs && earlyUs <= kMaxTimerLeadUs)
        std::this_thread::sleep_for(std::chrono::microseconds(earlyUs));
    else if (earlyUs > 0 && earlyUs <= kSpinUs)
        // Timed on the monotonic clock: a wall clock set back meanwhile cannot stretch it.
        for (const std::int64_t until = monotonicUs() + earlyUs; monotonicUs() < until;) {
        }
    heartbeat();
}

std::optional<std::int64_t> QtRuntime::armedHeartbeatAtMs() const {
    return beats_.armed() ? std::optional<std::int64_t>(armedAtMs_) : std::nullopt;
}

void QtRuntime::setAutomaticHeartbeat(bool on) {
    automaticHeartbeat_ = on;
    if (!on)
        heartbeatTimer_.stop();
    else if (beats_.armed()) {
        beatDueMonoUs_ = monotonicUs() + std::int64_t{armedDelayMs_} * 1000;
        heartbeatTimer_.start(armedDelayMs_);
    }
}

void QtRuntime::heartbeat() {
    // One reading of the clock for the whole beat: every tick handler reads
    // the same second, and the zone once. A nested loop inside the beat
    // drops it (time passes there), and the beat's end restores what an
    // outer beat had.
    const std::optional<std::int64_t> outer = std::exchange(beatNowMs_, wallClockMs());
    ++beatDepth_;
    beats_.beat();
    --beatDepth_;
    beatNowMs_ = beatNowMs_ ? outer : std::nullopt;
    // What the beat put off (hiding closed windows) follows its ticks.
    if (beatDepth_ == 0)
        runAfterBeat();
}

void QtRuntime::runAfterBeat() {
    std::vector<std::function<void()>> pending;
    pending.swap(afterBeat_);
    for (std::function<void()> &step : pending)
        step();
}

// A nested event loop: the beat's clock reading is stale once it returns,
// and what the beat put off must not wait for it (a power request may hold
// it for long).
void QtRuntime::enterNestedLoop() {
    beatNowMs_.reset();
    if (!afterBeat_.empty())
        QTimer::singleShot(0, &context_, [this] { runAfterBeat(); });
}

bool QtRuntime::beforeTicks() {
    keepStartupReachable();
    return tickHoldDepth_ == 0; // held while a window waits for its first paint
}

std::vector<std::uint64_t> QtRuntime::beatWindows() const {
    std::vector<std::uint64_t> instances;
    for (const std::unique_ptr<Window> &w : windows_)
        instances.push_back(w->instance);
    return instances;
}

bool QtRuntime::isStartupWindow(std::uint64_t window) const {
    const Window *w = byInstance(window);
    return w && isStartup(*w);
}

std::size_t QtRuntime::controlCount(std::uint64_t window) const {
    const Window *w = byInstance(window);
    return w ? w->controls.size() : 0;
}

const TimerState *QtRuntime::timerAt(std::uint64_t window, std::size_t control) const {
    const Window *w = byInstance(window);
    return w && control < w->controls.size() ? &w->controls[control].timer : nullptr;
}

void QtRuntime::tickTimer(std::uint64_t window, std::size_t control) {
    if (const Window *w = byInstance(window))
        dispatch(w->def->name, w->controls[control].def->name, Event::Tick);
}

// The tray host may go away while the start-up window is hidden in it (a
// panel restarts, a session changes): the task bar must reach the window
// then. Checked on the heartbeat, which always runs for the clock.
void QtRuntime::keepStartupReachable() {
    Window *startup = find(startup_);
    QWidget *widget = startup ? startup->widget.data() : nullptr;
    if (!widget || !widget->isHidden() || trayAvailable())
        return;
    // As showWindow without a tray: minimised, or shown where minimising may lose it.
    if (minimisingMayLoseWindows())
        widget->show();
    else
        widget->showMinimized();
}

void QtRuntime::presentStartupWindow() {
    if (!admit(Event::TrayEvent, [this] { presentStartupWindow(); }))
        return;
    if (Window *startup = find(startup_))
        showWindow(*startup, true);
}

void QtRuntime::afterShown(std::function<void()> step) {
    if (shown_)
        step();
    else
        afterShown_.push_back(std::move(step));
}

void QtRuntime::runAfterShown() {
    if (std::exchange(shown_, true))
        return;
    tray_->setReady();
    if (backend_)
        backend_->prepare();
    std::vector<std::function<void()>> pending;
    pending.swap(afterShown_);
    for (std::function<void()> &step : pending)
        step();
}

// ---- Events ---------------------------------------------------------------------

bool QtRuntime::admit(Event e, std::function<void()> retry) {
    if (ended_)
        return false;
    if (holdDepth_ == 0 || e == Event::Drawing)
        return true;
    putOff_.push_back(std::move(retry));
    return false;
}

void QtRuntime::replayPutOff() {
    std::deque<std::function<void()>> pending;
    pending.swap(putOff_);
    for (std::function<void()> &event : pending)
        event();
}

void QtRuntime::controlEvent(std::uint64_t instance, std::size_t index, Event e, int arg) {
    if (!admit(e, [this, instance, index, e, arg] { controlEvent(instance, index, e, arg); }))
        return;
    if (Window *w = byInstance(instance))
        dispatch(w->def->name, w->def->controls[index].name, e, arg);
}

void QtRuntime::trayEvent(TrayClick click) {
    if (!admit(Event::TrayEvent, [this, click] { trayEvent(click); }))
        return;
    if (!startup_.empty())
        dispatch(startup_, {}, Event::TrayEvent, static_cast<int>(click));
}

// A menu choice arrives as its own event, once the menu has closed.
void QtRuntime::queueMenu(MenuId item) {
    QTimer::singleShot(0, &context_, [this, item] { deliverMenu(item); });
}

void QtRuntime::deliverMenu(MenuId item) {
    if (admit(Event::Selected, [this, item] { deliverMenu(item); }))
        dispatchMenu(item);
}

void QtRuntime::closeRequested(std::uint64_t instance) {
    Window *w = byInstance(instance);
    if (!w || ended_)
        return;
    if (holdDepth_ > 0) {
        putOff_.push_back([this, instance] { closeRequested(instance); });
        return;
    }
    if (isStartup(*w)) {
        // The system closes the start-up window: the run ends as through the
        // window's own close button.
        tray_->remove();
        endProcess(0);
        return;
    }
    destroyWindow(w->def->name);
}

// ---- Operations -----------------------------------------------------------------

void QtRuntime::loadStartupWindow(Name name) {
    const forms::WindowDef *def = forms::findWindow(name);
    if (ended_ || !def || !startup_.empty())
        return;
    Window &w = create(*def, true);
    startup_ = std::string(name);
    // What can wait waits for the window's first paint to reach the screen
    // (or, should it never come, a moment): the window is what the user
    // waits to see.
    w.widget->onFirstPaint = [this] { QTimer::singleShot(0, &context_, [this] { runAfterShown(); }); };
    afterShown([this] {
        if (Window *startup = find(startup_); startup && startup->widget)
            startup->widget->applyIcon();
    });
    QTimer::singleShot(kShownWaitMs, &context_, [this] { runAfterShown(); });
    showWindow(w, true);
    dispatch(name, {}, Event::Created);
}

void QtRuntime::loadWindow(Name name) {
    if (ended_)
        return;
    const forms::WindowDef *def = forms::findWindow(name);
    if (!def) {
        qWarning("zax: no window %s", qUtf8Printable(utf8ToQString(name)));
        return;
    }
    if (Window *open = find(name)) {
        // Loaded already, its first load still waiting: this load ends with
        // the same window.
        showWindow(*open, true);
        waitForDestruction(open->instance);
        return;
    }
    Window &w = create(*def);
    w.widget->applyIcon();
    const std::uint64_t instance = w.instance;
    w.widget->setWindowModality(Qt::ApplicationModal);
    if (def->frameless)
        w.widget->setWindowFlag(Qt::WindowStaysOnTopHint);
    showWindow(w, true);
    letPaintOnce(*w.widget);
    if (!ended_ && byInstance(instance))
        dispatch(name, {}, Event::Created);
    waitForDestruction(instance);
}

// The window shows its face before its created handler runs (which may
// block in a power request): waits for the platform to expose and paint it,
// briefly, with no handler running meanwhile.
void QtRuntime::letPaintOnce(qtw::FormWindow &widget) {
    if (widget.painted())
        return;
    QEventLoop loop;
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    widget.onFirstPaint = [&loop] { loop.quit(); };
    giveUp.start(kFirstPaintWaitMs);
    // The window may be gone when the wait ends (closed by the platform).
    const QPointer<qtw::FormWindow> alive(&widget);
    waitHolding(loop);
    if (alive)
        alive->onFirstPaint = nullptr;
}

void QtRuntime::waitForDestruction(std::uint64_t instance) {
    Window *w = byInstance(instance);
    if (!w || ended_)
        return;
    QEventLoop loop;
    w->loads.push_back(&loop);
    // Returns when the window is destroyed, or at once when the program ends.
    enterNestedLoop();
    loop.exec();
    if (Window *still = byInstance(instance))
        std::erase(still->loads, &loop);
}

bool QtRuntime::isLoaded(Name window) { return find(window) != nullptr; }

void QtRuntime::destroyWindow(Name name) {
    auto it = std::find_if(windows_.begin(), windows_.end(),
                           [name](const std::unique_ptr<Window> &w) { return w->def->name == name; });
    if (it == windows_.end())
        return;
    const std::unique_ptr<Window> w = std::move(*it);
    windows_.erase(it);
    for (QEventLoop *loop : w->loads)
        loop->quit();
    if (QWidget *widget = w->widget) {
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
        if (beatDepth_ > 0 && !isStartup(*w))
            afterBeat_.push_back(hide);
        else
            hide();
        std::erase_if(destroyed_, [](const QPointer<QWidget> &p) { return p.isNull(); });
        destroyed_.emplace_back(widget);
    }
    if (isStartup(*w))
        endProcess(0);
}

void QtRuntime::messageBox(const Text &message) {
    if (ended_)
        return;
    // A blank title, not an empty one: Qt names a window with an empty title
    // after the application.
    QMessageBox box(QMessageBox::Critical, QStringLiteral(" "), toQString(message), QMessageBox::Ok);
    enterNestedLoop();
    box.exec();
}

void QtRuntime::setTrayIcon(TrayIcon icon, const Text &tooltip) {
    if (ended_)
        return;
    switch (icon) {
    case TrayIcon::None: tray_->remove(); break;
    case TrayIcon::Idle: tray_->show(QStringLiteral(":/assets/tray_idle.ico"), toQString(tooltip)); break;
    case TrayIcon::Armed: tray_->show(QStringLiteral(":/assets/tray_armed.ico"), toQString(tooltip)); break;
    }
}

bool QtRuntime::trayAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void QtRuntime::popupMenu(MenuId topLevel) {
    if (ended_)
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
    if (!ended_)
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
    for (const std::unique_ptr<Window> &w : windows_) {
        if (!w->widget || !w->widget->isVisible())
            continue;
        QEvent sync(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(w->widget, &sync);
    }
}

PowerResult QtRuntime::sendPowerRequest(PowerAction action, bool interactive) {
    if (ended_ || !backend_)
        return PowerResult{false, "the program is ending"};
    struct Wait {
        std::optional<PowerResult> result;
        QPointer<QEventLoop> loop;
    };
    auto wait = std::make_shared<Wait>();
    QEventLoop loop;
    wait->loop = &loop;
    backend_->request(action, interactive, [wait](PowerResult result) {
        if (wait->result)
            return;
        wait->result = std::move(result);
        if (wait->loop)
            wait->loop->quit();
    });
    if (!wait->result)
        waitHolding(loop, true);
    return wait->result ? *wait->result : PowerResult{false, "the program ended before the answer"};
}

void QtRuntime::waitHolding(QEventLoop &loop, bool ticking) {
    if (ended_)
        return;
    ++holdDepth_;
    tickHoldDepth_ += ticking ? 0 : 1;
    enterNestedLoop();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    tickHoldDepth_ -= ticking ? 0 : 1;
    --holdDepth_;
    if (holdDepth_ == 0 && !putOff_.empty())
        QTimer::singleShot(0, &context_, [this] { replayPutOff(); });
}

void QtRuntime::endProcess(int exitCode) {
    if (ended_)
        return;
    ended_ = true;
    exitCode_ = exitCode;
    heartbeatTimer_.stop();
    beats_.stop();
    if (popup_)
        popup_->close();
    for (const std::unique_ptr<Window> &w : windows_)
        if (w->widget)
            w->widget->hide();
    // Quits every nested loop as well as the main one.
    QCoreApplication::exit(exitCode);
}

void QtRuntime::registerExitRoutine(std::function<void()> routine) { exitRoutine_ = std::move(routine); }

int QtRuntime::runEventLoop() {
    if (!ended_)
        QApplication::exec();
    ended_ = true;
    if (std::function<void()> routine = std::exchange(exitRoutine_, nullptr))
        routine();
    return 0;
}

void QtRuntime::fatalError(std::string_view what) {
    std::fprintf(stderr, "fatal error: %.*s\n", static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    std::_Exit(3);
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

// ---- Inspectable ----------------------------------------------------------------

std::optional<ControlSnapshot> QtRuntime::inspectControl(std::string_view window, std::string_view control) {
    Window *w = find(window);
    Control *c = w ? find(*w, control) : nullptr;
    if (!c)
        return std::nullopt;
    ControlSnapshot s{c->def->kind};
    s.interval = c->timer.interval;
    QWidget *widget = c->widget;
    if (!widget) {
        s.text = c->written;
        return s;
    }
    const QRect g = widget->geometry();
    s.left = g.x();
    s.top = g.y();
    s.width = g.width();
    s.height = g.height();
    s.visible = !widget->isHidden();
    s.disabled = !widget->isEnabledTo(widget->window());
    if (auto *button = qobject_cast<QAbstractButton *>(widget); button && button->isCheckable())
        s.checked = button->isChecked();
    s.text = text(window, control);
    if (const std::optional<QColor> color = qtw::ownTextColor(widget))
        s.textColor = qtw::rgbOf(*color);
    if (const std::optional<QColor> background = qtw::ownBackground(widget))
        s.background = qtw::rgbOf(*background);
    if (auto *edit = qobject_cast<qtw::EditBox *>(widget))
        s.maxLength = edit->limit();
    return s;
}

std::optional<WindowSnapshot> QtRuntime::inspectWindow(std::string_view window) {
    Window *w = find(window);
    if (!w || !w->widget)
        return std::nullopt;
    qtw::FormWindow *widget = w->widget;
    WindowSnapshot s;
    s.title = fromQString(widget->windowTitle());
    const QRect outer = widget->outerGeometry();
    s.left = outer.x();
    s.top = outer.y();
    s.width = outer.width();
    s.height = outer.height();
    s.visible = widget->isVisible() && !widget->isMinimized();
    s.frameless = widget->windowFlags().testFlag(Qt::FramelessWindowHint);
    return s;
}

} // namespace zax
