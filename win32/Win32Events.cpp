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

namespace {

bool isUserInput(UINT msg) {
    return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) ||
           (msg >= WM_NCMOUSEMOVE && msg <= WM_NCXBUTTONDBLCLK);
}

} // namespace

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

bool Win32Runtime::admit(std::function<void()> retry) {
    if (ended())
        return false;
    if (holdDepth_ == 0)
        return true;
    putOff_.push_back(std::move(retry));
    return false;
}

void Win32Runtime::replayPutOff() {
    std::deque<std::function<void()>> pending;
    pending.swap(putOff_);
    for (std::function<void()> &event : pending)
        event();
}

void Win32Runtime::controlEvent(std::uint64_t instance, std::size_t index, Event e, int arg) {
    // Windows repaint in any wait, and a field's change is the program's own
    // write (the user's typing waits in the queue).
    const bool always = e == Event::Drawing || e == Event::TextChanged;
    if (always ? ended() : !admit([this, instance, index, e, arg] { controlEvent(instance, index, e, arg); }))
        return;
    if (Window *w = byInstance(instance))
        deliver(w->def->name, w->def->controls[index].name, e, arg);
}

void Win32Runtime::trayEvent(TrayClick click) {
    if (!admit([this, click] { trayEvent(click); }))
        return;
    if (!startupName().empty())
        deliver(startupName(), {}, Event::TrayEvent, static_cast<int>(click));
}

void Win32Runtime::presentStartupWindow() {
    if (!admit([this] { presentStartupWindow(); }))
        return;
    if (!startupName().empty())
        setWindowVisible(startupName(), true);
}

void Win32Runtime::runCommand(std::function<void()> command) {
    if (admit([this, command] { runCommand(command); }))
        command();
}

void Win32Runtime::deliverMenuChoice(MenuId item) {
    if (admit([this, item] { deliverMenuChoice(item); }))
        deliverMenu(item);
}

void Win32Runtime::closeFromPlatform(std::uint64_t instance) {
    if (admit([this, instance] { closeFromPlatform(instance); }))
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

void Win32Runtime::pump(const std::function<bool()> &done, bool input, std::optional<ULONGLONG> deadline) {
    MSG msg;
    while (!quitSeen_ && !stopping() && !done()) {
        DWORD timeout = INFINITE;
        if (deadline) {
            const ULONGLONG now = GetTickCount64();
            if (now >= *deadline)
                return;
            timeout = static_cast<DWORD>(*deadline - now);
        }
        const UINT wake = input ? QS_ALLINPUT : QS_POSTMESSAGE | QS_PAINT | QS_SENDMESSAGE | QS_TIMER;
        const UINT filter = input ? 0 : PM_QS_POSTMESSAGE | PM_QS_PAINT | PM_QS_SENDMESSAGE;
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | filter)) {
            MsgWaitForMultipleObjectsEx(0, nullptr, timeout, wake, MWMO_INPUTAVAILABLE);
            continue;
        }
        if (msg.message == WM_QUIT) {
            quitSeen_ = true;
            // Every loop outside this one must see it too.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        if (!input && isUserInput(msg.message))
            continue; // cannot happen with the filter; never delivered here
        HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
        if (root && root != own_ && IsDialogMessageW(root, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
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

void Win32Runtime::waitHolding(const std::function<bool()> &done, bool ticking, std::optional<ULONGLONG> deadline) {
    if (ended())
        return;
    ++holdDepth_;
    tickHoldDepth_ += ticking ? 0 : 1;
    enterNestedLoop();
    pump(done, false, deadline);
    endHolding(ticking);
}

// What the wait held comes now, in its own turn of the loop: a beat's ticks
// after the created event of the window that was painting, then the events
// put off.
void Win32Runtime::endHolding(bool ticking) {
    tickHoldDepth_ -= ticking ? 0 : 1;
    --holdDepth_;
    if (tickHoldDepth_ == 0 && beats().holdsBeats())
        post([this] { releaseHeldBeats(); });
    if (holdDepth_ == 0 && !putOff_.empty())
        post([this] { replayPutOff(); });
}

namespace {

// The backend's one answer, kept for the wait; a late one finds the wait
// gone and is dropped.
template <typename Answer>
struct Pending {
    std::optional<Answer> answer;
    bool waiting = true;
};

} // namespace

PowerResult Win32Runtime::sendPowerRequest(PowerAction action, bool interactive) {
    if (ended() || !backend_)
        return PowerResult{false, "the program is ending"};
    auto pending = std::make_shared<Pending<PowerResult>>();
    backend_->request(action, interactive, [pending](PowerResult result) {
        if (pending->waiting && !pending->answer)
            pending->answer = std::move(result);
    });
    // However long the answer takes.
    waitHolding([&pending] { return pending->answer.has_value(); }, true);
    pending->waiting = false;
    return pending->answer ? *pending->answer : PowerResult{false, "the program ended before the answer"};
}

// Waits for the answer as a request does, but not past kPowerCheckWait: a
// check that gets no answer says nothing.
PowerCheck Win32Runtime::sendPowerCheck(PowerAction action) {
    if (ended() || !backend_)
        return PowerCheck{};
    auto pending = std::make_shared<Pending<PowerCheck>>();
    backend_->check(action, [pending](PowerCheck check) {
        if (pending->waiting && !pending->answer)
            pending->answer = std::move(check);
    });
    waitHolding([&pending] { return pending->answer.has_value(); }, true,
                GetTickCount64() + static_cast<ULONGLONG>(kPowerCheckWait.count()));
    pending->waiting = false;
    return pending->answer.value_or(PowerCheck{});
}

} // namespace zax
