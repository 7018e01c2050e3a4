#pragma once
#include "power/PowerBackend.h"
#include "qt/LocalZone.h"
#include "ui_runtime/Heartbeat.h"
#include "ui_runtime/Inspect.h"
#include "ui_runtime/UiRuntime.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QEventLoop;
class QMenu;
class QWidget;

namespace zax {

namespace qtw {
class FormWindow;
}
class QtTray;

// The real runtime: the windows of the form tables as Qt widgets, one
// heartbeat for every timer, modal loads as nested event loops, the tray and
// the power backend.
//
// Timers follow the rules of Heartbeat: one precise single-shot timer,
// re-armed a few milliseconds after each wall-clock second, brings the beat
// that ticks them all, so the program wakes once a second whatever the
// number of timers and its clock line turns with the real second.
//
// Modal loads: each load creates the window anew, shows it modal, lets it
// paint once and raises its created event, then runs a nested loop until the
// window is destroyed; events, ticks included, keep coming meanwhile.
//
// Power requests wait for the platform's answer, however long it takes (an
// authorisation prompt waits for the user), in a local loop without user
// input: the heartbeat goes on ticking every timer, while the user's events
// are put off until the answer is in (drawing excepted: windows repaint).
//
// Where no system tray is available, hiding the start-up window minimises it
// instead, so it stays in the task bar and can always be reached; on native
// Wayland, where a minimised window may have no way back, it stays shown.
//
// After endProcess nothing is dispatched any more; every nested loop returns
// and runEventLoop runs the exit routine once.
class QtRuntime : public UiRuntime, public Inspectable, private BeatHost {
public:
    explicit QtRuntime(std::unique_ptr<PowerBackend> backend);
    ~QtRuntime() override;
    QtRuntime(const QtRuntime &) = delete;
    QtRuntime &operator=(const QtRuntime &) = delete;

    // Qt reads the font configuration (fontconfig, where it uses that) when it
    // first lays out text, in the first control built. It needs nothing of Qt:
    // read on another thread from the program's very start, it is ready before
    // the application is. For the program's start only, after any change to
    // the environment (it reads it): the configuration stays until the end.
    static void readFontConfigurationAhead();
    // Qt's screen reader bridge connects to the session bus when the first
    // window is shown, and waits for each step: connected ahead on another
    // thread, the bus is ready by then. For the program's start only, once
    // the application exists.
    static void openSessionBusAhead();
    // The design faces "宋体" and "Arial" do not exist on Linux: maps them to
    // installed faces where they are missing (a CJK face whose digits and
    // spaces are half its em, as the radio captions need) and makes "宋体"
    // 12 px the default UI font.
    // Call once, after the QApplication exists and before any window.
    static void installFonts();
    // Qt's own strings (the message box's button, the fields' context menu)
    // in Chinese, like the rest of the program, whatever the system's locale.
    static void installLanguage();

    // Runs `step` once the start-up window has painted for the first time
    // (at once when it has): what the first sight of the window need not
    // wait for. The tray and the power backend's connection go the same way.
    void afterShown(std::function<void()> step);

    // The desktop asks for the start-up window (a second start of the
    // program): shown as a left click on the tray icon would show it.
    void presentStartupWindow();

    // The code given to endProcess (0 until then).
    int exitCode() const { return exitCode_; }

    // ---- UiRuntime ----------------------------------------------------------
    std::int64_t instantNow() override;
    int utcOffsetAt(std::int64_t instant) override;
    int get(Name window, Name control, Prop p) override;
    void set(Name window, Name control, Prop p, int value) override;
    Text text(Name window, Name control) override;
    void setText(Name window, Name control, const Text &value) override;
    Rgb textColor(Name window, Name control) override;
    void setTextColor(Name window, Name control, Rgb color) override;
    void setSelectionLength(Name window, Name control, int length) override;
    void loadWindow(Name window) override;
    void loadStartupWindow(Name window) override;
    bool isLoaded(Name window) override;
    void destroyWindow(Name window) override;
    void messageBox(const Text &message) override;
    void setTrayIcon(TrayIcon icon, const Text &tooltip) override;
    void popupMenu(MenuId topLevel) override;
    void attachTooltip(Name window, Name control, const Text &tip, bool whileInactive, bool balloon) override;
    void openUrl(const Text &address) override;
    void drawText(Name window, Name canvas, const Text &text) override;
    void eventStep() override;
    PowerResult sendPowerRequest(PowerAction action, bool interactive) override;
    void endProcess(int exitCode) override;
    void registerExitRoutine(std::function<void()> routine) override;
    int runEventLoop() override;
    void fatalError(std::string_view what) override;

    // ---- Inspectable --------------------------------------------------------
    std::optional<ControlSnapshot> inspectControl(std::string_view window, std::string_view control) override;
    std::optional<WindowSnapshot> inspectWindow(std::string_view window) override;

protected:
    // Seams for the tests, which drive time themselves.
    void heartbeat();
    // The wall clock, in microseconds since the epoch.
    virtual std::int64_t wallClockUs() const;
    std::int64_t wallClockMs() const { return floorDiv(wallClockUs(), 1000); }
    virtual bool trayAvailable() const;
    // Off: the heartbeat is computed and recorded but not armed.
    void setAutomaticHeartbeat(bool on);
    // The delay the heartbeat was last armed with, in ms (-1: not armed).
    int armedHeartbeatDelayMs() const { return armedDelayMs_; }
    // When the armed heartbeat is due on the wall clock of its arming; none
    // when no heartbeat is armed.
    std::optional<std::int64_t> armedHeartbeatAtMs() const;
    // Inside a wait in which no handler runs (a first paint).
    bool holding() const { return tickHoldDepth_ > 0; }
    bool ended() const { return ended_; }
    // A click on the tray icon, as the platform reports it.
    void trayEvent(TrayClick click);
    QWidget *windowWidget(Name window) const;
    QWidget *controlWidget(Name window, Name control) const;
    QMenu *openPopup() const;
    QtTray &tray() { return *tray_; }

private:
    struct Control {
        const forms::ControlDef *def = nullptr;
        QPointer<QWidget> widget; // none for timers
        TimerState timer;
        // The last program write: reads back byte for byte even where
        // GBK -> UTF-16 -> GBK would not.
        Text written;
        QString writtenAs;
    };
    struct Window {
        const forms::WindowDef *def = nullptr;
        QPointer<qtw::FormWindow> widget;
        std::vector<Control> controls;
        std::uint64_t instance = 0;      // unique per creation; also the load order
        std::vector<QEventLoop *> loads; // modal loads waiting for its destruction
    };

    // mapFirst: the window is shown before its controls are made, so that
    // the display and the window manager map it while they are built (the
    // controls are all there by its first paint, which waits for the event loop).
    Window &create(const forms::WindowDef &def, bool mapFirst = false);
    Window *find(Name window) const;
    Window *byInstance(std::uint64_t instance) const;
    Control *find(Window &window, Name control) const;
    Control *require(Name window, Name control) const;
    bool isStartup(const Window &w) const;
    void showWindow(Window &w, bool visible);
    void waitForDestruction(std::uint64_t instance);
    void closeRequested(std::uint64_t instance);
    void keepStartupReachable();
    void flushPaints();
    void letPaintOnce(qtw::FormWindow &widget);
    // A local loop without user input: the user's events are put off until
    // it ends (drawing excepted), and so are ticks unless `ticking` (a power
    // request's wait, which may last as long as the user takes to authorise it).
    void waitHolding(QEventLoop &loop, bool ticking = false);
    void openAddress(const QString &address);

    // Event delivery. Events the platform brings (clicks, typing, the tray,
    // menus, closing) pass `admit`: dropped once the process has ended, put
    // off during a holding wait (a power request in flight).
    bool admit(Event e, std::function<void()> retry);
    void replayPutOff();
    void controlEvent(std::uint64_t instance, std::size_t index, Event e, int arg);
    void queueMenu(MenuId item);
    void deliverMenu(MenuId item);

    // ---- BeatHost ----
    std::vector<std::uint64_t> beatWindows() const override;
    bool isStartupWindow(std::uint64_t window) const override;
    std::size_t controlCount(std::uint64_t window) const override;
    const TimerState *timerAt(std::uint64_t window, std::size_t control) const override;
    void tickTimer(std::uint64_t window, std::size_t control) override;
    bool processEnded() const override { return ended_; }
    // During a beat, the reading the beat began with.
    std::int64_t beatClockMs() const override { return beatNowMs_ ? *beatNowMs_ : wallClockMs(); }
    void armBeatTimer(int delayMs) override;
    void runAfterBeat();
    void runAfterShown();
    void enterNestedLoop();
    bool beforeTicks() override;

    std::unique_ptr<PowerBackend> backend_;
    QObject context_; // owns the runtime's connections and queued calls
    Heartbeat beats_{*this};
    QTimer heartbeatTimer_;
    // How late the platform's timer fired on the last beats (µs), and when
    // on the monotonic clock the armed one should fire.
    std::array<std::int64_t, 8> timerLateUs_{};
    std::size_t timerLateNext_ = 0;
    std::int64_t beatDueMonoUs_ = 0;
    void beatTimerFired();
    std::int64_t beatAimUs() const;
    bool automaticHeartbeat_ = true;
    int armedDelayMs_ = -1;
    std::int64_t armedAtMs_ = 0;
    int beatDepth_ = 0;                     // beats in progress (nested loops may run newer ones)
    std::optional<std::int64_t> beatNowMs_; // the clock as the current beat read it
    std::vector<std::function<void()>> afterBeat_;
    bool shown_ = false;
    std::vector<std::function<void()>> afterShown_;
    LocalZone zone_;
    std::int64_t offsetInstant_ = -1; // the last zone look-up, for the second it is asked
    int offset_ = 0;

    std::vector<std::unique_ptr<Window>> windows_; // loaded windows, in load order
    std::vector<QPointer<QWidget>> destroyed_;     // deleted later; deleted at the end if still there
    std::uint64_t nextInstance_ = 1;
    std::string startup_;

    std::unique_ptr<QtTray> tray_;
    QPointer<QMenu> popup_;

    int holdDepth_ = 0;     // nested waits that put the user's events off
    int tickHoldDepth_ = 0; // ... of which hold the ticks too
    std::deque<std::function<void()>> putOff_;

    bool ended_ = false;
    int exitCode_ = 0;
    std::function<void()> exitRoutine_;
};

} // namespace zax
