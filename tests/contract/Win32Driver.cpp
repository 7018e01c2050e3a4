#include "Win32Driver.h"

#include "Win32TestRuntime.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

namespace zax::test {

namespace {

// Long enough that what one event queues has been retrieved by the next
// round; short enough to keep the suite quick.
constexpr UINT kSettleRoundMs = 10;
constexpr int kQuietRounds = 2;
// A call that never settles is a runtime that never waits: fail loudly.
constexpr auto kSettleLimit = std::chrono::seconds(20);

thread_local Win32Driver *programDriver = nullptr;
thread_local HHOOK retrievalHook = nullptr;
// A thread timer's id is the system's choice.
thread_local UINT_PTR settleTimer = 0;

// Every message the program's thread retrieves, in whatever loop (a message
// box's too), but the settling timer's own.
LRESULT CALLBACK onRetrieve(int code, WPARAM wp, LPARAM lp) {
    const auto *msg = reinterpret_cast<const MSG *>(lp);
    if (code >= 0 && wp == PM_REMOVE && programDriver && !(msg->message == WM_TIMER && msg->wParam == settleTimer)) {
        programDriver->retrieved();
        if (std::getenv("ZAX_DRIVER_TRACE"))
            std::fprintf(stderr, "msg %04x hwnd %p wp %llx\n", msg->message, static_cast<void *>(msg->hwnd),
                         static_cast<unsigned long long>(msg->wParam));
    }
    return CallNextHookEx(retrievalHook, code, wp, lp);
}

void CALLBACK onRound(HWND, UINT, UINT_PTR, DWORD) {
    if (programDriver)
        programDriver->round();
}

// The message box of the program's thread that is open, if any.
HWND openBox(DWORD thread) {
    HWND box = nullptr;
    EnumThreadWindows(
        thread,
        [](HWND hwnd, LPARAM found) -> BOOL {
            wchar_t name[16] = {};
            GetClassNameW(hwnd, name, 16);
            if (IsWindowVisible(hwnd) && std::wstring_view(name) == L"#32770") {
                *reinterpret_cast<HWND *>(found) = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&box));
    return box;
}

} // namespace

Win32Driver::Win32Driver() {
    thread_ = std::thread([this] {
        threadId_ = GetCurrentThreadId();
        programDriver = this;
        retrievalHook = SetWindowsHookExW(WH_GETMESSAGE, onRetrieve, nullptr, GetCurrentThreadId());
        rt_ = std::make_unique<Win32TestRuntime>();
        rt_->clockMs = startMs();
        rt_->trayOverride = true; // as the simulated runtime starts
        {
            std::lock_guard lock(mutex_);
            ready_ = true;
        }
        signal_.notify_all();
        // The thread's own loop, outside the program's: it carries the calls
        // before the program starts and after it has returned.
        MSG msg;
        while (!quit_) {
            const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
            if (got > 0) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        rt_.reset();
        UnhookWindowsHookEx(retrievalHook);
        programDriver = nullptr;
    });
    std::unique_lock lock(mutex_);
    signal_.wait(lock, [this] { return ready_; });
}

Win32Driver::~Win32Driver() {
    // Ends a program still running, as the simulated runtime's teardown does:
    // every loop returns and the exit routine runs.
    if (started_ && !finished_)
        onProgram([this] { rt_->endProcess(0); });
    readProgram([this] { quit_ = true; });
    thread_.join();
}

bool Win32Driver::onProgramThread() const { return GetCurrentThreadId() == threadId_; }

void Win32Driver::retrieved() { ++activity_; }

void Win32Driver::round() {
    const bool quiet = activity_ == 0;
    activity_ = 0;
    if (!quiet || rt_->holding() || !timeCaughtUp_) {
        quietRounds_ = 0;
        return;
    }
    if (++quietRounds_ < kQuietRounds)
        return;
    KillTimer(nullptr, std::exchange(settleTimer, 0));
    settled();
}

void Win32Driver::settled() {
    {
        std::lock_guard lock(mutex_);
        busy_ = false;
    }
    signal_.notify_all();
}

void Win32Driver::onProgram(std::function<void()> step) {
    if (onProgramThread()) {
        step();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        busy_ = true;
    }
    rt_->post([this, step = std::move(step)] {
        activity_ = 0;
        quietRounds_ = 0;
        // A thread timer: its rounds come in any loop of the thread.
        if (settleTimer)
            KillTimer(nullptr, settleTimer);
        settleTimer = SetTimer(nullptr, 0, kSettleRoundMs, onRound);
        step();
    });
    std::unique_lock lock(mutex_);
    if (!signal_.wait_for(lock, kSettleLimit, [this] { return !busy_; })) {
        std::fprintf(stderr, "the Win32 runtime did not settle\n");
        std::abort();
    }
}

void Win32Driver::readProgram(const std::function<void()> &read) {
    if (onProgramThread()) {
        read();
        return;
    }
    std::mutex done;
    std::condition_variable signal;
    bool finished = false;
    rt_->post([&] {
        read();
        std::lock_guard lock(done);
        finished = true;
        signal.notify_all();
    });
    std::unique_lock lock(done);
    signal.wait(lock, [&] { return finished; });
}

void Win32Driver::start(Program program) {
    started_ = true;
    onProgram([this, program = std::move(program)] {
        program(*rt_);
        finished_ = true;
    });
}

void Win32Driver::run(Action action) {
    onProgram([this, action = std::move(action)] { action(*rt_); });
}

void Win32Driver::pumpTime() {
    // No time passes inside a wait in which no handler runs (a first paint).
    if (rt_->holding()) {
        rt_->post([this] { pumpTime(); });
        return;
    }
    const std::optional<std::int64_t> at = rt_->armedHeartbeatAtMs();
    // A wait's limit falls before the next beat: the wait gives up then.
    if (const std::optional<std::int64_t> limit = rt_->answerLimitAtMs;
        limit && *limit <= targetMs_ && (!at || *limit <= *at)) {
        rt_->clockMs = std::max(rt_->clockMs, *limit);
        rt_->answerLimitAtMs.reset();
        rt_->post([this] { pumpTime(); });
        rt_->wakeAnswerWaits();
        return;
    }
    if (at && *at <= targetMs_) {
        rt_->clockMs = std::max(rt_->clockMs, *at);
        // Posted first: a tick that opens a modal window keeps time going
        // inside its loop, as the platform's timer would.
        rt_->post([this] { pumpTime(); });
        rt_->heartbeat();
        return;
    }
    rt_->clockMs = std::max(rt_->clockMs, targetMs_);
    timeCaughtUp_ = true;
}

void Win32Driver::advance(Ms d) {
    onProgram([this, d] {
        targetMs_ = rt_->clockMs + d.count();
        timeCaughtUp_ = false;
        pumpTime();
    });
}

void Win32Driver::beat() {
    onProgram([this] {
        if (const std::optional<std::int64_t> at = rt_->armedHeartbeatAtMs()) {
            targetMs_ = std::max(rt_->clockMs, *at);
            timeCaughtUp_ = false;
            pumpTime();
        }
    });
}

void Win32Driver::strayBeat() {
    onProgram([this] { rt_->heartbeat(); });
}

bool Win32Driver::takesInput(Name window) {
    HWND hwnd = rt_->windowHandle(window);
    return hwnd && IsWindowVisible(hwnd) && !IsIconic(hwnd) && IsWindowEnabled(hwnd) && !openBox(threadId_);
}

bool Win32Driver::click(Name window, Name control) {
    // Set before the click: a click that opens a modal window returns only
    // once it is gone, long after this call.
    auto accepted = std::make_shared<bool>(false);
    onProgram([this, accepted, window = std::string(window), control = std::string(control)] {
        HWND hwnd = rt_->controlHandle(window, control);
        if (!hwnd || !takesInput(window) || !IsWindowVisible(hwnd) || !IsWindowEnabled(hwnd))
            return;
        *accepted = true;
        RECT r{};
        GetClientRect(hwnd, &r);
        const LPARAM at = MAKELPARAM(r.right / 2, r.bottom / 2);
        SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(hwnd, WM_LBUTTONUP, 0, at);
    });
    return *accepted;
}

bool Win32Driver::closeFromTitleBar(Name window) {
    auto accepted = std::make_shared<bool>(false);
    onProgram([this, accepted, window = std::string(window)] {
        const forms::WindowDef *def = forms::findWindow(window);
        HWND hwnd = rt_->windowHandle(window);
        if (!def || def->frameless || !hwnd || !takesInput(window))
            return;
        *accepted = true;
        SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    return *accepted;
}

void Win32Driver::closeBySystem(Name window) {
    onProgram([this, window = std::string(window)] {
        if (HWND hwnd = rt_->windowHandle(window))
            SendMessageW(hwnd, WM_CLOSE, 0, 0);
    });
}

void Win32Driver::trayClick(TrayClick click) {
    onProgram([this, click] {
        if (rt_->trayShown())
            rt_->trayEvent(click);
    });
}

void Win32Driver::setTrayAvailable(bool available) {
    readProgram([this, available] { rt_->trayOverride = available; });
}

void Win32Driver::slowFirstPaints(Ms d) {
    readProgram([this, d] {
        // The time the paint takes passes inside the wait, bringing the beats
        // due meanwhile, as the platform's timer would.
        rt_->onFirstPaintWait = [this, d] {
            rt_->clockMs += d.count();
            for (std::optional<std::int64_t> at = rt_->armedHeartbeatAtMs(); at && *at <= rt_->clockMs;
                 at = rt_->armedHeartbeatAtMs())
                rt_->heartbeat();
        };
    });
}

bool Win32Driver::messageBoxOpen() {
    bool open = false;
    readProgram([&] { open = openBox(threadId_) != nullptr; });
    return open;
}

bool Win32Driver::dismissMessageBox() {
    auto dismissed = std::make_shared<bool>(false);
    onProgram([this, dismissed] {
        HWND box = openBox(threadId_);
        if (!box)
            return;
        *dismissed = true;
        SendMessageW(box, WM_COMMAND, IDOK, 0);
    });
    return *dismissed;
}

void Win32Driver::holdPowerAnswers(bool hold) {
    readProgram([this, hold] { rt_->power.hold = hold; });
}

bool Win32Driver::answerPower() {
    auto answered = std::make_shared<bool>(false);
    onProgram([this, answered] { *answered = rt_->power.answerHeld(); });
    return *answered;
}

void Win32Driver::silencePowerChecks() {
    readProgram([this] { rt_->power.checkAnswer.reset(); });
}

Inspectable &Win32Driver::inspector() { return *rt_; }

std::int64_t Win32Driver::nowMs() {
    std::int64_t ms = 0;
    readProgram([&] { ms = rt_->clockMs; });
    return ms;
}

bool Win32Driver::minimized(Name window) {
    bool result = false;
    readProgram([&] {
        HWND hwnd = rt_->windowHandle(window);
        result = hwnd && IsIconic(hwnd);
    });
    return result;
}

bool Win32Driver::shown(Name window) {
    bool result = false;
    readProgram([&] {
        HWND hwnd = rt_->windowHandle(window);
        result = hwnd && IsWindowVisible(hwnd);
    });
    return result;
}

std::vector<std::string> Win32Driver::messageTexts() {
    std::vector<std::string> texts;
    readProgram([&] { texts = rt_->boxTexts; });
    return texts;
}

std::size_t Win32Driver::powerRequestCount() {
    std::size_t n = 0;
    readProgram([&] { n = rt_->power.requests.size(); });
    return n;
}

bool Win32Driver::ended() {
    bool result = false;
    readProgram([&] { result = rt_->ended(); });
    return result;
}

int Win32Driver::exitCode() {
    int code = 0;
    readProgram([&] { code = rt_->exitCode(); });
    return code;
}

} // namespace zax::test
