#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace zax::w32 {

// The timer that brings the heartbeat: a waitable timer, waited for on a
// thread of its own, which posts `message` to `target` when it fires (with
// the number of the arming it fired for, so a stale one is told apart). Any
// message loop delivers it: a message box's and a menu's as well as the
// program's. A beat a couple of seconds away or less is aimed on a precise
// relative timer; a longer one (the heartbeat resting) on the wall clock, so
// that it comes at its moment after a sleep or a clock that was set.
class BeatThread {
public:
    BeatThread(HWND target, UINT message);
    ~BeatThread();
    BeatThread(const BeatThread &) = delete;
    BeatThread &operator=(const BeatThread &) = delete;

    // Fires at `atWallMs` (ms since the epoch on the wall clock), `delayMs`
    // from now; returns the arming's number.
    WPARAM arm(std::int64_t atWallMs, int delayMs);
    void stop();
    bool current(WPARAM arming) const { return arming == armed_.load(); }

private:
    void run();

    HWND target_;
    UINT message_;
    HANDLE precise_ = nullptr;
    HANDLE wall_ = nullptr;
    HANDLE quit_ = nullptr;
    std::atomic<WPARAM> armed_{0};
    std::thread thread_;
};

} // namespace zax::w32
