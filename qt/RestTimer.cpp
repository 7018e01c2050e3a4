/*
 * Wraps a Linux timerfd on the realtime clock in a Qt socket notifier, so the event loop wakes at
 * a wall-clock moment or as soon as the clock is set. armAt arms it; readable drains it and
 * reports Due or ClockSet through fired_, once per arming; stop disarms it.
 */
#include "qt/RestTimer.h"

#include <utility>

#if defined(Q_OS_LINUX)
#include <cerrno>
#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace zax {

RestTimer::RestTimer(std::function<void(Why)> fired) : fired_(std::move(fired)) {
#if defined(Q_OS_LINUX)
    // On failure fd_ stays negative: available() is false and armAt, stop and the destructor leave
    // the descriptor alone.
    fd_ = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readable(); });
    }
#endif
}

RestTimer::~RestTimer() {
    notifier_.reset();
#if defined(Q_OS_LINUX)
    if (fd_ >= 0)
        ::close(fd_);
#endif
}

void RestTimer::armAt(std::int64_t wallMs) {
#if defined(Q_OS_LINUX)
    if (fd_ < 0)
        return;
    itimerspec at{};
    at.it_value.tv_sec = static_cast<time_t>(wallMs / 1000);
    // For example, 5250 ms gives 5 s and 250000000 ns.
    at.it_value.tv_nsec = static_cast<long>(wallMs % 1000) * 1000000L;
    // ABSTIME makes the value a moment; CANCEL_ON_SET makes a pending read fail with ECANCELED
    // when the clock is set.
    armed_ = ::timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &at, nullptr) == 0;
#else
    (void)wallMs;
#endif
}

void RestTimer::stop() {
#if defined(Q_OS_LINUX)
    if (fd_ >= 0 && armed_) {
        const itimerspec off{};
        ::timerfd_settime(fd_, 0, &off, nullptr);
    }
#endif
    armed_ = false;
}

void RestTimer::readable() {
#if defined(Q_OS_LINUX)
    std::uint64_t expirations = 0;
    const ssize_t got = ::read(fd_, &expirations, sizeof expirations);
    // Nothing to read, as when stop disarmed the timer after the notifier woke.
    if (got < 0 && errno == EAGAIN)
        return; // disarmed meanwhile
    const bool clockSet = got < 0 && errno == ECANCELED;
    // Checked after the read, so the descriptor is drained even when stop came first.
    if (!armed_)
        return;
    armed_ = false;
    fired_(clockSet ? Why::ClockSet : Why::Due);
#endif
}

} // namespace zax
