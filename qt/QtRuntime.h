#pragma once
#include "power/PowerBackend.h"
#include "qt/BeatTimer.h"
#include "qt/LocalZone.h"
#include "ui_runtime/Inspect.h"
#include "ui_runtime/WindowRuntime.h"

#include <QObject>
#include <QPointer>
#include <QString>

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
class QTimer;
class QWidget;

namespace zax {

namespace qtw {
class FormWindow;
class ScreenWatch;
} // namespace qtw
class QtTray;

// The real runtime: the windows of the form tables as Qt widgets, the window
// and timer rules of every runtime (WindowRuntime, Heartbeat), modal loads as
// nested event loops, the tray and the power backend. Its parts:
// - QtRuntime.cpp: the widgets, their properties and the operations;
// - QtEvents.cpp: events from the platform, nested loops and waits, the
//   heartbeat's platform side and what waits for the first paint;
// - QtInspect.cpp: the runtime's view of its widgets, for the tests;
// - BeatTimer: the precise timer that brings each beat;
// - StartUp and Fonts: what the program's start does ahead, and the faces.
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
class QtRuntime : public WindowRuntime, public Inspectable {
public:
    explicit QtRuntime(std::unique_ptr<PowerBackend> backend);
    ~QtRuntime() override;
    QtRuntime(const QtRuntime &) = delete;
    QtRuntime &operator=(const QtRuntime &) = delete;

    // Runs `step` once the start-up window has painted for the first time
    // (at once when it has): what the first sight of the window need not
    // wait for. The tray and the power backend's connection go the same way.
    void afterShown(std::function<void()> step);

    // The desktop asks for the start-up window (a second start of the
    // program): shown as a left click on the tray icon would show it.
    void presentStartupWindow();
    // A command from outside (the command line) comes as the user's input
    // does: put off while a power request waits for its answer, dropped once
    // the program has ended.
    void runCommand(std::function<void()> command);

    // ---- UiRuntime ----------------------------------------------------------
    std::int64_t instantNow() override;
    int utcOffsetAt(std::int64_t instant) override;
    Text text(Name window, Name control) override;
    void setText(Name window, Name control, const Text &value) override;
    Rgb textColor(Name window, Name control) override;
    void setTextColor(Name window, Name control, Rgb color) override;
    void setSelectionLength(Name window, Name control, int length) override;
    void setTrayIcon(TrayIcon icon, const Text &tooltip) override;
    void popupMenu(MenuId topLevel) override;
    void attachTooltip(Name window, Name control, const Text &tip, bool whileInactive, bool balloon) override;
    void openUrl(const Text &address) override;
    void drawText(Name window, Name canvas, const Text &text) override;
    void eventStep() override;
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
    bool trayAvailable() const override;
    // Off: the heartbeat is computed and recorded but not armed.
    void setAutomaticHeartbeat(bool on) { beatTimer_.setAutomatic(on, beats().armed()); }
    // The delay the heartbeat was last armed with, in ms (-1: not armed).
    int armedHeartbeatDelayMs() const { return beatTimer_.armedDelayMs(); }
    // When the armed heartbeat is due on the wall clock of its arming; none
    // when no heartbeat is armed.
    std::optional<std::int64_t> armedHeartbeatAtMs() const;
    // Inside a wait in which no handler runs (a first paint).
    bool holding() const { return tickHoldDepth_ > 0; }
    // A click on the tray icon, as the platform reports it.
    void trayEvent(TrayClick click);
    // A modal window's first paint is awaited: the platform takes its time.
    virtual void firstPaintWaitBegins() {}
    // The limit of a wait for the platform's answer is `delayMs` away on the
    // wall clock: `timer` wakes the wait then (the tests bring it themselves).
    virtual void armAnswerLimit(QTimer &timer, std::int64_t delayMs);
    // Every wait for an answer looks at its answer and its limit again.
    void wakeAnswerWaits();
    QWidget *windowWidget(Name window) const;
    QWidget *controlWidget(Name window, Name control) const;
    QMenu *openPopup() const;
    QtTray &tray() { return *tray_; }

private:
    struct QtControl {
        QPointer<QWidget> widget; // none for timers
        // The last program write: reads back byte for byte even where
        // GBK -> UTF-16 -> GBK would not.
        Text written;
        QString writtenAs;
    };
    struct QtWindow : Window {
        QPointer<qtw::FormWindow> widget;
        std::vector<QtControl> qt;       // one per control
        std::vector<QEventLoop *> loads; // modal loads waiting for its destruction
    };
    static QtWindow &qtOf(Window &w) { return static_cast<QtWindow &>(w); }
    static const QtWindow &qtOf(const Window &w) { return static_cast<const QtWindow &>(w); }
    QtControl *qtControl(Name window, Name control);

    // ---- WindowRuntime (QtRuntime.cpp) ----
    // The start-up window is shown before its controls are made, so that
    // the display and the window manager map it while they are built (the
    // controls are all there by its first paint, which waits for the event loop).
    std::unique_ptr<Window> buildWindow(const forms::WindowDef &def, std::uint64_t instance, bool startup) override;
    void startupBuilt(Window &w) override;
    void presentModal(Window &w) override;
    void windowRemoved(std::unique_ptr<Window> w) override;
    void showWindow(Window &w) override;
    void showMessageBox(const Text &message) override;
    void announceIn(Window &w, const Text &message) override;
    void hideWindow(Window &w) override;
    void keepInTaskbar(Window &w) override;
    bool windowHidden(const Window &w) const override;
    bool windowShown(const Window &w) const override;
    void removeTrayIcon() override;
    int getProperty(Window &w, std::size_t control, Prop p) override;
    void setProperty(Window &w, std::size_t control, Prop p, int value) override;
    int getWindowProperty(Window &w, Prop p) override;
    void setWindowProperty(Window &w, Prop p, int value) override;
    void unknownWindow(Name window) override;
    void missingControl(Name window, Name control) const override;
    void processEnding() override;
    void openAddress(const QString &address);
    void flushPaints();

    // ---- Loops and waits (QtEvents.cpp) ----
    void runMainLoop() override;
    void runUntilGone(std::uint64_t instance) override;
    bool ticksAllowed() override { return tickHoldDepth_ == 0; } // held while a window waits for its first paint
    void letPaintOnce(qtw::FormWindow &widget);
    // A nested loop begins: the beat's clock reading is stale once it returns.
    void enterNestedLoop();
    // Waits for the platform's answer in a local loop without user input
    // (Qt keeps the input for later; what reaches the runtime meanwhile is
    // put off by admitUser), the heartbeat ticking on.
    void askPowerRequest(PowerAction action, bool interactive, std::function<void(PowerResult)> done) override;
    void askPowerCheck(PowerAction action, std::function<void(PowerCheck)> done) override;
    void waitForAnswer(const std::function<bool()> &answered, std::optional<std::int64_t> deadlineMs) override;
    void answerArrived() override { wakeAnswerWaits(); }
    void postToLoop(std::function<void()> step) override;

    // Event delivery. Events the platform brings (clicks, typing, the tray,
    // menus, closing) pass admitUser: dropped once the process has ended,
    // put off during a wait that holds them.
    void controlEvent(std::uint64_t instance, std::size_t index, Event e, int arg);
    void closeFromPlatform(std::uint64_t instance);
    void queueMenu(MenuId item);
    void deliverMenuChoice(MenuId item);

    // ---- The heartbeat's platform side (QtEvents.cpp) ----
    // During a beat, the reading the beat began with.
    std::int64_t beatClockMs() const override { return beatNowMs_ ? *beatNowMs_ : wallClockMs(); }
    void armBeatTimer(int delayMs) override { beatTimer_.arm(beatClockMs(), delayMs); }
    void runBeat(const std::function<void()> &beat);
    void restEnded(bool clockSet, std::int64_t clockBeforeMs);
    void releaseHeldBeats();
    void runAfterBeat();
    void runAfterShown();

    std::unique_ptr<PowerBackend> backend_;
    QObject context_; // owns the runtime's connections and queued calls
    BeatTimer beatTimer_{[this] { return wallClockUs(); }, [this] { heartbeat(); },
                         [this](bool clockSet, std::int64_t clockBeforeMs) { restEnded(clockSet, clockBeforeMs); }};
    int beatDepth_ = 0;                     // beats in progress (nested loops may run newer ones)
    std::optional<std::int64_t> beatNowMs_; // the clock as the current beat read it
    std::vector<std::function<void()>> afterBeat_;
    bool shown_ = false;
    std::vector<std::function<void()>> afterShown_;
    LocalZone zone_;
    std::int64_t offsetInstant_ = -1; // the last zone look-up, for the second it is asked
    int offset_ = 0;

    std::vector<QPointer<QWidget>> destroyed_; // deleted later; deleted at the end if still there

    std::unique_ptr<QtTray> tray_;
    QPointer<QMenu> popup_;
    // The control whose description carries the last news, until it takes
    // the focus again or news goes elsewhere.
    QPointer<QWidget> announcedOn_;
    // Keeps the shown windows whole on the screens as screens change.
    std::unique_ptr<qtw::ScreenWatch> screenWatch_;

    int tickHoldDepth_ = 0;                 // waits that hold the ticks (a first paint)
    std::vector<QEventLoop *> answerLoops_; // waits for the platform's answer
};

} // namespace zax
