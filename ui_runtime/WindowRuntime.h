#pragma once
#include "ui_runtime/Heartbeat.h"
#include "ui_runtime/UiRuntime.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zax {

// The rules every runtime keeps about its windows, written once; a runtime
// adds only what is its own (widgets and Qt's loops, or a virtual clock and
// a record) through the hooks below.
//
// - The window table: the loaded windows in load order, each created from its
//   definition with a unique instance number, its controls and their timers.
//   Lookups by name and by instance; a control that does not exist is the
//   runtime's to report (missingControl).
// - The heartbeat (Heartbeat) sees the table through this class.
// - Loading: a modal load creates the window anew, shows it and lets it paint
//   once (presentModal), raises its created event and waits until the window
//   is destroyed; loading a window that is already open waits for that one.
//   The start-up window is loaded once, not modal.
// - Without a tray a hidden start-up window could never be reached again: it
//   goes to the task bar instead (keepInTaskbar), also when the tray goes
//   away while it is hidden (checked on every beat).
// - Closing: the start-up window's close ends the run as its own close button
//   would, its tray icon first; any other window is destroyed.
// - Ending: after endProcess nothing is dispatched; runEventLoop runs the exit
//   routine once.
// - The heartbeat rests while no window is shown (Heartbeat); showing one
//   ends the rest, and every event settles what the rest skipped first.
// - Power: a request waits for the platform's answer however long it takes
//   (an authorisation prompt waits for the user); a check waits at most
//   kPowerCheckWait, on the runtime's own clock, and then says nothing. Timers
//   tick meanwhile; the user's events (clicks, typing, the tray, menus,
//   closing, commands from outside) are put off until the answer is in, and
//   then come in order. A window's first paint, where the runtime waits for
//   one, holds them the same way (holdUser).
class WindowRuntime : public UiRuntime, protected BeatHost {
public:
    WindowRuntime() = default;
    ~WindowRuntime() override;
    WindowRuntime(const WindowRuntime &) = delete;
    WindowRuntime &operator=(const WindowRuntime &) = delete;

    int get(Name window, Name control, Prop p) final;
    void set(Name window, Name control, Prop p, int value) final;
    void loadWindow(Name window) final;
    void loadStartupWindow(Name window) final;
    bool isLoaded(Name window) final;
    void destroyWindow(Name window) final;
    void endProcess(int exitCode) final;
    void registerExitRoutine(std::function<void()> routine) final;
    int runEventLoop() final;
    // Shown through showMessageBox, unless captured.
    void messageBox(const Text &message) final;
    bool messageBoxOpen() const final { return boxesOpen_ > 0; }
    // Told through announceIn while the window is loaded; nothing otherwise.
    void announce(Name window, const Text &message) final;
    bool userInput(Name window, Name control, Event e) final { return deliver(window, control, e); }
    std::vector<Text> *captureMessageBoxes(std::vector<Text> *into) final;

    // The code given to endProcess (0 until then).
    int exitCode() const { return exitCode_; }
    int exitRoutineRuns() const { return exitRuns_; }

protected:
    struct Control {
        const forms::ControlDef *def = nullptr;
        TimerState timer;
    };
    // A runtime derives its own window from this one, with what it keeps per
    // window and, in the same order as `controls`, per control.
    struct Window {
        virtual ~Window() = default;
        const forms::WindowDef *def = nullptr;
        std::uint64_t instance = 0; // unique per creation; also the load order
        std::vector<Control> controls;
    };

    // ---- The table ----
    Window *find(Name window) const;
    Window *byInstance(std::uint64_t instance) const;
    // The control's index in its window, or npos.
    static std::size_t indexOf(const Window &window, Name control);
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    // The window and the index of one of its controls; reported through
    // missingControl when there is none.
    struct Found {
        Window *window = nullptr;
        std::size_t index = npos;
        explicit operator bool() const { return window != nullptr; }
        Control &control() const { return window->controls[index]; }
    };
    Found require(Name window, Name control) const;
    const std::vector<std::unique_ptr<Window>> &windows() const { return windows_; }
    const std::string &startupName() const { return startup_; }
    bool isStartup(const Window &w) const { return !startup_.empty() && w.def->name == startup_; }
    Window *startupWindow() const { return find(startup_); }

    // ---- Rules the runtime's events go through ----
    // Runs the bound handler, unless the process has ended.
    bool deliver(Name window, Name control, Event e, int arg = 0);
    bool deliverMenu(MenuId item);
    // The user or the system closes a window.
    void closeRequested(std::uint64_t instance);
    // On every beat before the ticks, and when the platform reports the tray
    // host changed: the tray may have gone while the start-up window was
    // hidden in it.
    void keepStartupReachable();
    bool ended() const { return ended_; }
    // Ended without endProcess: the platform quit, or a fatal error (with its code).
    void markEnded() { ended_ = true; }
    void markEnded(int exitCode) {
        if (!ended_)
            exitCode_ = exitCode;
        ended_ = true;
    }
    // Ended, or the runtime itself is being torn down.
    virtual bool stopping() const { return ended_; }

    // ---- The user's events, and the waits that put them off ----
    // Every event a user brings passes here before it is delivered: false
    // when it must not run now, because the process has ended (dropped) or
    // a wait holds the user's events (put off: `retry` brings it again once
    // the last such wait is over, in the order the events came).
    bool admitUser(std::function<void()> retry);
    // deliver for an event a user brings: admitted first.
    void deliverUser(Name window, Name control, Event e, int arg = 0);
    void deliverUserMenu(MenuId item);
    // While one lives, the user's events are put off.
    class UserHold {
    public:
        explicit UserHold(WindowRuntime &rt) : rt_(rt) { ++rt_.userHolds_; }
        ~UserHold() { rt_.userHoldEnded(); }
        UserHold(const UserHold &) = delete;
        UserHold &operator=(const UserHold &) = delete;

    private:
        WindowRuntime &rt_;
    };
    bool userHeld() const { return userHolds_ > 0; }

    Heartbeat &beats() { return beats_; }
    const Heartbeat &beats() const { return beats_; }

    // ---- What each runtime does its own way ----
    // Makes the window's widgets or stores; the table adds its controls.
    // `startup`: the start-up window, shown before anything else.
    virtual std::unique_ptr<Window> buildWindow(const forms::WindowDef &def, std::uint64_t instance, bool startup) = 0;
    // The start-up window is in the table, not shown yet.
    virtual void startupBuilt(Window &) {}
    // A new modal window: shown and painted once before its created event.
    // It may be gone on return.
    virtual void presentModal(Window &w) = 0;
    // Waits, delivering events, until the window is destroyed or the
    // process ends.
    virtual void runUntilGone(std::uint64_t instance) = 0;
    // The window left the table; what it had on the platform goes.
    virtual void windowRemoved(std::unique_ptr<Window> w) = 0;
    virtual void showWindow(Window &w) = 0;
    // Error icon, no title, one confirm button; returns once dismissed.
    virtual void showMessageBox(const Text &message) = 0;
    // Tells screen readers `message` as news of the window. A platform that
    // has no way to reach them says nothing.
    virtual void announceIn(Window &, const Text &) {}
    virtual void hideWindow(Window &w) = 0;
    // Minimised to the task bar (or left where the platform might lose it).
    virtual void keepInTaskbar(Window &w) = 0;
    virtual bool windowHidden(const Window &w) const = 0;
    virtual bool windowShown(const Window &w) const = 0;
    virtual bool trayAvailable() const = 0;
    virtual void removeTrayIcon() = 0;
    // Properties other than a timer's interval and the window's visibility.
    virtual int getProperty(Window &w, std::size_t control, Prop p) = 0;
    virtual void setProperty(Window &w, std::size_t control, Prop p, int value) = 0;
    // The window's own properties other than its visibility.
    virtual int getWindowProperty(Window &, Prop) { return 0; }
    virtual void setWindowProperty(Window &, Prop, int) {}
    virtual void unknownWindow(Name window) = 0;
    virtual void missingControl(Name window, Name control) const = 0;
    // endProcess: the platform's part (every loop must return).
    virtual void processEnding() = 0;
    virtual void runMainLoop() = 0;
    // False holds this beat's ticks (a wait in which no handler runs).
    virtual bool ticksAllowed() { return true; }
    // Starts asking the platform; `done` takes the one answer, given at once,
    // later on the UI thread, or never.
    virtual void askPowerRequest(PowerAction action, bool interactive, std::function<void(PowerResult)> done) = 0;
    virtual void askPowerCheck(PowerAction action, std::function<void(PowerCheck)> done) = 0;
    // Runs the platform's events until `answered()` holds, the runtime's clock
    // (beatClockMs) reaches `deadlineMs`, or the process ends: timers tick and
    // windows repaint, the user's events are put off (they pass admitUser).
    virtual void waitForAnswer(const std::function<bool()> &answered, std::optional<std::int64_t> deadlineMs) = 0;
    // An answer came: a wait that sleeps on the platform looks again.
    virtual void answerArrived() {}
    // Runs `step` in a turn of the event loop of its own, after what runs now.
    virtual void postToLoop(std::function<void()> step) = 0;

private:
    // ---- UiRuntime's power, kept the same way on every runtime ----
    PowerResult sendPowerRequest(PowerAction action, bool interactive) final;
    PowerCheck sendPowerCheck(PowerAction action) final;
    void userHoldEnded();
    void replayPutOff();

    Window &create(const forms::WindowDef &def, bool startup);
    // Shows the window; a rest of the heartbeat ends.
    void show(Window &w);
    void applyVisibility(Window &w, bool visible);

    // ---- BeatHost ----
    std::vector<std::uint64_t> beatWindows() const override;
    bool isStartupWindow(std::uint64_t window) const override;
    std::size_t controlCount(std::uint64_t window) const override;
    const TimerState *timerAt(std::uint64_t window, std::size_t control) const override;
    void tickTimer(std::uint64_t window, std::size_t control) override;
    bool processEnded() const override { return stopping(); }
    bool beforeTicks() override;
    bool mayRest() const override;
    const QuietRule *quietRule(std::uint64_t window, std::size_t control) const override;

    Heartbeat beats_{*this};
    std::vector<std::unique_ptr<Window>> windows_; // in load order
    std::uint64_t nextInstance_ = 1;
    std::string startup_;
    bool ended_ = false;
    int exitCode_ = 0;
    int exitRuns_ = 0;
    std::function<void()> exitRoutine_;
    std::vector<Text> *capturedBoxes_ = nullptr;
    int boxesOpen_ = 0; // shown and not yet dismissed (a tick may open one over another)
    int userHolds_ = 0;
    std::deque<std::function<void()>> putOff_;
    // Reaches this runtime from an answer that comes late (after a check gave
    // up), or never once it is gone.
    std::shared_ptr<WindowRuntime *> self_ = std::make_shared<WindowRuntime *>(this);
};

} // namespace zax
