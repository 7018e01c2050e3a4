#pragma once
#include "power/PowerBackend.h"
#include "ui_runtime/Inspect.h"
#include "ui_runtime/WindowRuntime.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zax {

namespace w32 {
class BeatThread;
class Tray;
struct Ref;
} // namespace w32

// The Windows runtime: the windows of the form tables as Win32 windows (one
// window class for the forms, one for the controls the program draws itself,
// the system's EDIT for fields), the window and timer rules of every runtime
// (WindowRuntime, Heartbeat), modal loads as nested message loops, the tray
// and the power backend. Its parts:
// - Win32Runtime.cpp: the windows, their properties and the operations;
// - Win32Controls.cpp: building and drawing the windows and controls, and
//   what their window procedures report;
// - Win32Events.cpp: the message loops and waits, the heartbeat's platform
//   side, the runtime's own hidden window (posted calls, beats, the tray,
//   clock and session changes);
// - Tray, BeatThread, Pictures: the tray icon, the timer thread, the pictures.
//
// Everything runs on the thread that made the runtime; post() is the only
// call for other threads.
//
// Power requests wait for the platform's answer (WindowRuntime) in a loop that
// delivers everything but the user's input (the heartbeat goes on ticking):
// clicks and keys stay in the queue until the answer is in, and the events
// the program gets from elsewhere (the tray, a command, a window closed) are
// put off (admitUser).
class Win32Runtime : public WindowRuntime, public Inspectable {
public:
    explicit Win32Runtime(std::unique_ptr<PowerBackend> backend);
    ~Win32Runtime() override;
    Win32Runtime(const Win32Runtime &) = delete;
    Win32Runtime &operator=(const Win32Runtime &) = delete;

    // Runs `call` on the runtime's thread as an event of its own; from any
    // thread. Dropped once the runtime is gone.
    void post(std::function<void()> call);
    // Runs `step` once the start-up window has painted for the first time
    // (at once when it has).
    void afterShown(std::function<void()> step);
    // The desktop asks for the start-up window (a second start of the
    // program): shown as a left click on the tray icon would show it.
    void presentStartupWindow();
    // A command from outside (the command line) comes as the user's input
    // does: put off while a power request waits, dropped once ended.
    void runCommand(std::function<void()> command);
    // The session ends (log off, shut down, restart): what the program does
    // then, as on its own exit. It runs before the end-session message is
    // answered, since the process may be ended right after.
    void onSessionEnd(std::function<void()> end) { sessionEnd_ = std::move(end); }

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

    // The window procedures' entry into the runtime (Win32Controls.cpp).
    LRESULT formMessage(w32::Ref &ref, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT controlMessage(w32::Ref &ref, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT ownMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

protected:
    // Seams for the tests, which drive time themselves.
    void heartbeat();
    // The wall clock, in microseconds since the epoch.
    virtual std::int64_t wallClockUs() const;
    std::int64_t wallClockMs() const { return floorDiv(wallClockUs(), 1000); }
    bool trayAvailable() const override;
    // Off: the heartbeat is computed and recorded but the platform's timer
    // is not started (the tests bring the beats).
    void setAutomaticHeartbeat(bool on);
    // When the armed heartbeat is due on the wall clock; none when none is.
    std::optional<std::int64_t> armedHeartbeatAtMs() const;
    // Inside a wait in which no handler runs (a first paint).
    bool holding() const { return tickHoldDepth_ > 0; }
    void trayEvent(TrayClick click);
    // A modal window's first paint: the platform takes its time.
    virtual void firstPaintWaitBegins() {}
    // A wait for the platform's answer has its limit `delayMs` away on the
    // runtime's clock: how long to sleep for it (the tests bring it themselves).
    virtual DWORD answerLimitIn(std::int64_t delayMs) {
        return static_cast<DWORD>(std::clamp<std::int64_t>(delayMs, 0, 86400000));
    }
    // Every wait for an answer looks at its answer and its limit again.
    void wakeAnswerWaits() { answerArrived(); }
    // A message box is about to be shown (not one that is captured).
    virtual void messageBoxShown(const Text &) {}
    HWND windowHandle(Name window) const;
    HWND controlHandle(Name window, Name control) const;
    bool trayShown() const;
    // The window's scale: device pixels per design pixel.
    double scaleOf(Name window) const;

private:
    struct W32Control;
    struct W32Window;
    static W32Window &w32Of(Window &w);
    static const W32Window &w32Of(const Window &w);
    W32Control *w32Control(Name window, Name control);

    // ---- WindowRuntime (Win32Runtime.cpp, Win32Controls.cpp) ----
    std::unique_ptr<Window> buildWindow(const forms::WindowDef &def, std::uint64_t instance, bool startup) override;
    void startupBuilt(Window &w) override;
    void presentModal(Window &w) override;
    void windowRemoved(std::unique_ptr<Window> w) override;
    void showWindow(Window &w) override;
    void showMessageBox(const Text &message) override;
    void hideWindow(Window &w) override;
    void keepInTaskbar(Window &w) override;
    bool windowHidden(const Window &w) const override;
    bool windowShown(const Window &w) const override;
    void removeTrayIcon() override;
    int getProperty(Window &w, std::size_t control, Prop p) override;
    void setProperty(Window &w, std::size_t control, Prop p, int value) override;
    void unknownWindow(Name window) override;
    void missingControl(Name window, Name control) const override;
    void processEnding() override;

    // ---- Building and drawing (Win32Controls.cpp) ----
    void createControls(W32Window &w);
    void layout(W32Window &w);
    void paintForm(W32Window &w, HDC dc, const RECT &area);
    void paintControl(W32Window &w, std::size_t index, HDC dc);
    void paintBehind(W32Window &w, std::size_t index, HDC dc);
    HFONT fontFor(const forms::ControlDef &def, double scale);
    void place(W32Window &w);
    // Which windows take the user's input: the newest modal one, or the
    // start-up window when none is open.
    void updateInputBlocking();
    void clicked(W32Window &w, std::size_t index);
    void dpiChanged(W32Window &w, UINT dpi, const RECT &suggested);

    // ---- Loops and waits (Win32Events.cpp) ----
    void runMainLoop() override;
    void runUntilGone(std::uint64_t instance) override;
    bool ticksAllowed() override { return tickHoldDepth_ == 0; }
    // Delivers messages until `done` says so or the process ends. Without
    // `input`, the user's input stays queued.
    void pump(const std::function<bool()> &done, bool input);
    // Delivers one message, or waits up to `timeoutMs` for one; false once
    // the loops must end (the quit message).
    bool pumpOnce(bool input, DWORD timeoutMs);
    // A nested loop begins: the beat's clock reading is stale once it returns.
    void enterNestedLoop();
    void askPowerRequest(PowerAction action, bool interactive, std::function<void(PowerResult)> done) override;
    void askPowerCheck(PowerAction action, std::function<void(PowerCheck)> done) override;
    void waitForAnswer(const std::function<bool()> &answered, std::optional<std::int64_t> deadlineMs) override;
    void answerArrived() override;
    void postToLoop(std::function<void()> step) override { post(std::move(step)); }
    void controlEvent(std::uint64_t instance, std::size_t index, Event e, int arg = 0);
    void closeFromPlatform(std::uint64_t instance);
    void deliverMenuChoice(MenuId item);
    void sessionEnding();
    void runAfterShown();
    void clockWasSet();
    void zoneChanged();

    // ---- The heartbeat's platform side (Win32Events.cpp) ----
    std::int64_t beatClockMs() const override { return beatNowMs_ ? *beatNowMs_ : wallClockMs(); }
    void armBeatTimer(int delayMs) override;
    void runBeat(const std::function<void()> &beat);
    void releaseHeldBeats();

    std::unique_ptr<PowerBackend> backend_;
    HWND own_ = nullptr; // the runtime's hidden window
    DWORD thread_ = 0;
    std::unique_ptr<w32::BeatThread> beatThread_;
    std::unique_ptr<w32::Tray> tray_;
    bool automaticBeats_ = true;
    std::optional<std::int64_t> armedAtMs_;
    // The rest's start, on the wall clock and the tick count: what the wall
    // clock read just before it was set.
    std::int64_t restWallMs_ = 0;
    ULONGLONG restTicks_ = 0;
    std::optional<std::int64_t> beatNowMs_;
    int beatDepth_ = 0;
    bool shown_ = false;
    std::vector<std::function<void()>> afterShown_;
    std::function<void()> sessionEnd_;
    int tickHoldDepth_ = 0;
    bool quitSeen_ = false;
    std::vector<HWND> gone_; // destroyed once no handler of theirs can run
    // The zone: looked up once per second asked, read afresh when it changes.
    std::int64_t offsetInstant_ = INT64_MIN;
    int offset_ = 0;
    bool zoneRead_ = false;
    TIME_ZONE_INFORMATION zone_{};
    std::vector<std::unique_ptr<w32::Ref>> refs_;
};

} // namespace zax
