/*
 * Runs the heartbeat's waiting thread. The constructor makes two waitable timers and a
 * manual-reset quit event, then starts run, which waits on all three and posts the message to the
 * target each time a timer fires. arm and stop raise an atomic counter, the arming number. The
 * receiver compares a beat's wParam with current to drop beats that belong to earlier armings. arm
 * sets one timer and cancels the other.
 */
#include "win32/BeatThread.h"

namespace zax::w32 {

namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// Milliseconds since 1970 to the FILETIME scale (100 ns since 1601).
constexpr std::int64_t kEpochDifference100ns = 116444736000000000LL;

HANDLE preciseTimer() {
    // High resolution where the system has it (Windows 10 1803 on); a plain
    // one elsewhere.
    if (HANDLE t = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS))
        return t;
    return CreateWaitableTimerW(nullptr, FALSE, nullptr);
}

} // namespace

BeatThread::BeatThread(HWND target, UINT message)
    : target_(target), message_(message), precise_(preciseTimer()),
      wall_(CreateWaitableTimerW(nullptr, FALSE, nullptr)), quit_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    // Started in the body, after every handle has been made, because run reads the handles at
    // once.
    thread_ = std::thread([this] { run(); });
}

BeatThread::~BeatThread() {
    // The quit event is set before the join so that the thread's wait returns; the handles are
    // closed only after the thread has ended.
    SetEvent(quit_);
    if (thread_.joinable())
        thread_.join();
    CloseHandle(precise_);
    CloseHandle(wall_);
    CloseHandle(quit_);
}

WPARAM BeatThread::arm(std::int64_t atWallMs, int delayMs) {
    // fetch_add returns the old count, so the first arming returns 1.
    const WPARAM arming = armed_.fetch_add(1) + 1;
    LARGE_INTEGER due{};
    if (delayMs <= 2000) {
        CancelWaitableTimer(wall_);
        // A negative due time is relative, in 100 ns units: 500 ms becomes -5,000,000. A delay of
        // zero or less fires at once.
        due.QuadPart = -static_cast<LONGLONG>(delayMs > 0 ? delayMs : 0) * 10000; // relative
        SetWaitableTimer(precise_, &due, 0, nullptr, nullptr, FALSE);
    } else {
        CancelWaitableTimer(precise_);
        // Example: 0 ms since 1970 becomes 116444736000000000, the FILETIME of the epoch.
        due.QuadPart = atWallMs * 10000 + kEpochDifference100ns; // absolute: follows the wall clock
        SetWaitableTimer(wall_, &due, 0, nullptr, nullptr, FALSE);
    }
    return arming;
}

void BeatThread::stop() {
    // Raising the counter makes any beat that is already posted compare as stale.
    armed_.fetch_add(1);
    CancelWaitableTimer(precise_);
    CancelWaitableTimer(wall_);
}

void BeatThread::run() {
    const HANDLE handles[] = {quit_, precise_, wall_};
    for (;;) {
        const DWORD which = WaitForMultipleObjects(3, handles, FALSE, INFINITE);
        // Index 0 is the quit event. WAIT_FAILED also ends the loop instead of retrying it.
        if (which == WAIT_OBJECT_0 || which == WAIT_FAILED)
            return;
        // Carries the counter as it is at posting time; current compares it with the counter when
        // the message is handled.
        PostMessageW(target_, message_, armed_.load(), 0);
    }
}

} // namespace zax::w32
