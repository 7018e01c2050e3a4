#pragma once
#include <QSocketNotifier>

#include <cstdint>
#include <functional>
#include <memory>

namespace zax {

// The timer a resting heartbeat sleeps on: set for a moment on the wall
// clock, it fires at that moment whatever happens meanwhile (the machine
// asleep for hours included, unlike a timer on the monotonic clock, which
// would come that much late), and it says at once when the wall clock is set.
// On Linux a timerfd on CLOCK_REALTIME with TFD_TIMER_CANCEL_ON_SET. (On
// Windows it would be a waitable timer at the absolute moment and
// WM_TIMECHANGE; not built there yet, so the heartbeat does not rest.)
class RestTimer {
public:
    enum class Why { Due, ClockSet };
    explicit RestTimer(std::function<void(Why)> fired);
    ~RestTimer();
    RestTimer(const RestTimer &) = delete;
    RestTimer &operator=(const RestTimer &) = delete;

    // Whether the platform has such a timer.
    bool available() const { return fd_ >= 0; }
    // Fires at this moment on the wall clock (ms since the epoch).
    void armAt(std::int64_t wallMs);
    void stop();
    bool armed() const { return armed_; }

private:
    void readable();

    std::function<void(Why)> fired_;
    int fd_ = -1;
    bool armed_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace zax
