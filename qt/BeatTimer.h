#pragma once
#include "qt/RestTimer.h"

#include <QTimer>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace zax {

// The platform's one-shot timer that brings the heartbeat, aimed so that a
// beat falls within about a millisecond of its moment:
// - a beat due just after a second's boundary is aimed at the boundary
//   itself, its whole milliseconds rounded up (the beat needs only its second
//   to have begun);
// - a platform timer fires late by a fairly steady amount (a few ms where the
//   program is busy with the display): the timer starts that much earlier,
//   learned from the least lateness of the last few beats;
// - a beat that fires early all the same waits out the rest: sleeping for
//   more than a few hundred microseconds, reading the clock for less (cheaper
//   than being put to sleep and woken again).
// A beat further away than a couple of seconds (the heartbeat resting) is
// slept for on the wall clock (RestTimer) up to a second before it, then
// aimed as above: `restEnded` says the rest is over, or that the wall clock
// was set meanwhile (with the clock as it was just before).
class BeatTimer {
public:
    // `wallClockUs`: the wall clock in microseconds since the epoch;
    // `beat`: what the timer brings.
    BeatTimer(std::function<std::int64_t()> wallClockUs, std::function<void()> beat,
              std::function<void(bool clockSet, std::int64_t clockBeforeMs)> restEnded);
    BeatTimer(const BeatTimer &) = delete;
    BeatTimer &operator=(const BeatTimer &) = delete;

    // The next beat falls `delayMs` after `nowMs` (the clock the heartbeat reads).
    void arm(std::int64_t nowMs, int delayMs);
    void stop() {
        timer_.stop();
        rest_.stop();
    }
    // Whether long rests can be slept for (else the heartbeat should not rest).
    bool canRest() const { return rest_.available(); }
    // Off: beats are aimed and recorded but the timer is not started (the
    // tests bring them). Back on, a beat still armed (`armed`) is started.
    void setAutomatic(bool on, bool armed);

    // The delay the beat was last armed with, in ms (-1: never armed).
    int armedDelayMs() const { return armedDelayMs_; }
    // When the last armed beat is due on the wall clock, in ms.
    std::int64_t armedAtMs() const { return armedAtMs_; }

private:
    std::int64_t aimUs() const;
    void fired();
    void restFired(RestTimer::Why why);

    std::function<std::int64_t()> wallClockUs_;
    std::function<void()> beat_;
    std::function<void(bool, std::int64_t)> restEnded_;
    QTimer timer_;
    RestTimer rest_{[this](RestTimer::Why why) { restFired(why); }};
    // When the rest began, on the wall clock and the monotonic clock: what
    // the wall clock read just before it was set.
    std::int64_t restWallMs_ = 0;
    std::int64_t restMonoMs_ = 0;
    bool automatic_ = true;
    int armedDelayMs_ = -1;
    std::int64_t armedAtMs_ = 0;
    // How late the timer fired on the last beats (µs), and when on the
    // monotonic clock the armed one should fire.
    std::array<std::int64_t, 8> lateUs_{};
    std::size_t lateNext_ = 0;
    std::int64_t dueMonoUs_ = 0;
};

} // namespace zax
