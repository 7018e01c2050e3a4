// The Windows runtime's events, loops and waits: what the platform brings and
// when it is let through, nested loops for modal windows and waits, the
// heartbeat's platform side, and the runtime's own hidden window.
#include "win32/BeatThread.h"
#include "win32/Internal.h"
#include "win32/Tray.h"
#include "win32/Win32Runtime.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace zax {

using namespace w32;

// ---- The heartbeat ------------------------------------------------------------------

void Win32Runtime::heartbeat() {
    runBeat([this] { beats().beat(); });
}

void Win32Runtime::releaseHeldBeats() {
    // Another wait may have begun meanwhile: its end releases them.
    if (tickHoldDepth_ == 0)
        runBeat([this] { beats().releaseHeld(); });
}

// One reading of the clock for the whole beat: every tick handler reads the
// same second. A nested loop inside the beat drops it (time passes there).
void Win32Runtime::runBeat(const std::function<void()> &beat) {
    const std::optional<std::int64_t> outer = std::exchange(beatNowMs_, wallClockMs());
    ++beatDepth_;
    beat();
    --beatDepth_;
    beatNowMs_ = beatNowMs_ ? outer : std::nullopt;
}

void Win32Runtime::armBeatTimer(int delayMs) {
    const std::int64_t now = beatClockMs();
    armedAtMs_ = now + delayMs;
    restWallMs_ = wallClockMs();
    restTicks_ = GetTickCount64();
    if (automaticBeats_)
        beatThread_->arm(restWallMs_ + (*armedAtMs_ - now), delayMs);
}

void Win32Runtime::setAutomaticHeartbeat(bool on) {
    automaticBeats_ = on;
    if (!on)
        beatThread_->stop();
    else if (armedAtMs_)
        beatThread_->arm(*armedAtMs_, static_cast<int>(std::max<std::int64_t>(0, *armedAtMs_ - wallClockMs())));
}

std::optional<std::int64_t> Win32Runtime::armedHeartbeatAtMs() const {
    return beats().armed() ? armedAtMs_ : std::nullopt;
}

// The wall clock was set, or the machine woke: the beats a rest skipped up to
// then are counted with the clock as it was, and the heartbeat re-armed.
void Win32Runtime::clockWasSet() {
    if (ended())
        return;
    if (beats().resting())
        beats().settleAt(restWallMs_ + static_cast<std::int64_t>(GetTickCount64() - restTicks_));
    beats().clockChanged();
}

// A nested loop begins: the beat's clock reading is stale once it returns.
void Win32Runtime::enterNestedLoop() { beatNowMs_.reset(); }

// ---- What waits for the first paint ---------------------------------------------

void Win32Runtime::afterShown(std::function<void()> step) {
    if (shown_)
        step();
    else
        afterShown_.push_back(std::move(step));
}

void Win32Runtime::runAfterShown() {
    if (std::exchange(shown_, true))
        return;
    if (backend_)
        backend_->prepare();
    std::vector<std::function<void()>> pending;
    pending.swap(afterShown_);
    for (std::function<void()> &step : pending)
        step();
}

// ---- Events from the platform -------------------------------------------------------

void Win32Runtime::controlEvent(std::uint64_t instance, std::size_t index, Event e, int arg) {
    // Windows repaint in any wait, and a field's change is the program's own
    // write (the user's typing waits in the queue).
    const bool always = e == Event::Drawing || e == Event::TextChanged;
    if (always ? ended() : !admitUser([this, instance, index, e, arg] { controlEvent(instance, index, e, arg); }))
        return;
    if (Window *w = byInstance(instance))
        deliver(w->def->name, w->def->controls[index].name, e, arg);
}

void Win32Runtime::trayEvent(TrayClick click) {
    if (!admitUser([this, click] { trayEvent(click); }))
        return;
    if (!startupName().empty())
        deliver(startupName(), {}, Event::TrayEvent, static_cast<int>(click));
}

void Win32Runtime::presentStartupWindow() {
    if (!admitUser([this] { presentStartupWindow(); }))
        return;
    if (!startupName().empty())
        setWindowVisible(startupName(), true);
}

void Win32Runtime::runCommand(std::function<void()> command) {
    if (admitUser([this, command] { runCommand(command); }))
        command();
}

void Win32Runtime::deliverMenuChoice(MenuId item) {
    if (admitUser([this, item] { deliverMenuChoice(item); }))
        deliverMenu(item);
}

void Win32Runtime::closeFromPlatform(std::uint64_t instance) {
    if (admitUser([this, instance] { closeFromPlatform(instance); }))
        closeRequested(instance);
}

// The session ends: not put off by any wait (the system would not wait for
// it), and done before the message is answered.
void Win32Runtime::sessionEnding() {
    if (ended())
        return;
    if (sessionEnd_)
        sessionEnd_();
    else {
        removeTrayIcon();
        endProcess(0);
    }
}

LRESULT Win32Runtime::ownMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case kCallMessage: {
        std::unique_ptr<std::function<void()>> call(reinterpret_cast<std::function<void()> *>(lp));
        (*call)();
        return 0;
    }
    case kBeatMessage:
        if (beatThread_ && beatThread_->current(wp) && automaticBeats_ && !ended())
            heartbeat();
        return 0;
    case kTrayMessage:
        switch (LOWORD(lp)) {
        case WM_LBUTTONUP: trayEvent(TrayClick::Left); break;
        case WM_LBUTTONDBLCLK: trayEvent(TrayClick::Double); break;
        case WM_RBUTTONUP: trayEvent(TrayClick::Right); break;
        case WM_MBUTTONUP: trayEvent(TrayClick::Middle); break;
        default: break;
        }
        return 0;
    case kWakeMessage: return 0;
    case WM_TIMECHANGE:
        zoneChanged();
        clockWasSet();
        return 0;
    case WM_SETTINGCHANGE:
        // The zone may have changed (the settings say "intl" or nothing).
        zoneChanged();
        if (!ended())
            beats().clockChanged();
        return 0;
    case WM_POWERBROADCAST:
        if (wp == PBT_APMRESUMEAUTOMATIC || wp == PBT_APMRESUMESUSPEND)
            clockWasSet();
        return TRUE;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_ENDSESSION:
        if (wp)
            sessionEnding();
        return 0;
    default: break;
    }
    // (No tray yet while the window itself is being made.)
    if (tray_ && msg == tray_->taskbarCreatedMessage() && msg != 0) {
        tray_->taskbarCreated();
        // The tray may have come or gone: the start-up window must stay reachable.
        if (!ended())
            keepStartupReachable();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// ---- Loops and waits ----------------------------------------------------------------

bool Win32Runtime::pumpOnce(bool input, DWORD timeoutMs) {
    MSG msg;
    const UINT filter = input ? 0 : PM_QS_POSTMESSAGE | PM_QS_PAINT | PM_QS_SENDMESSAGE;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | filter)) {
        const UINT wake = input ? QS_ALLINPUT : QS_POSTMESSAGE | QS_PAINT | QS_SENDMESSAGE | QS_TIMER;
        MsgWaitForMultipleObjectsEx(0, nullptr, timeoutMs, wake, MWMO_INPUTAVAILABLE);
        return true;
    }
    if (msg.message == WM_QUIT) {
        quitSeen_ = true;
        // Every loop outside this one must see it too.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
    }
    HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (input && root && root != own_ && IsDialogMessageW(root, &msg))
        return true;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    return true;
}

void Win32Runtime::pump(const std::function<bool()> &done, bool input) {
    while (!quitSeen_ && !stopping() && !done())
        if (!pumpOnce(input, INFINITE))
            return;
}

void Win32Runtime::runMainLoop() {
    pump([] { return false; }, true);
}

void Win32Runtime::runUntilGone(std::uint64_t instance) {
    if (!byInstance(instance) || ended())
        return;
    enterNestedLoop();
    pump([this, instance] { return byInstance(instance) == nullptr; }, true);
}

void Win32Runtime::askPowerRequest(PowerAction action, bool interactive, std::function<void(PowerResult)> done) {
    if (!backend_) {
        done(PowerResult{false, "the program is ending"});
        return;
    }
    backend_->request(action, interactive, std::move(done));
}

void Win32Runtime::askPowerCheck(PowerAction action, std::function<void(PowerCheck)> done) {
    if (!backend_) {
        done(PowerCheck{});
        return;
    }
    backend_->check(action, std::move(done));
}

// Everything but the user's input, until the answer, the limit on the
// runtime's clock, or the end.
void Win32Runtime::waitForAnswer(const std::function<bool()> &answered, std::optional<std::int64_t> deadlineMs) {
    auto passed = [&] { return deadlineMs && wallClockMs() >= *deadlineMs; };
    if (ended() || answered() || passed())
        return;
    enterNestedLoop();
    while (!quitSeen_ && !stopping() && !answered() && !passed()) {
        const DWORD timeout = deadlineMs ? answerLimitIn(*deadlineMs - wallClockMs()) : INFINITE;
        if (!pumpOnce(false, timeout))
            return;
    }
}

// The answer came on this thread: the wait looks again.
void Win32Runtime::answerArrived() { PostMessageW(own_, kWakeMessage, 0, 0); }

} // namespace zax
