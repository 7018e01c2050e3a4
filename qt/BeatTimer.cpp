#include "qt/BeatTimer.h"

#include "ui_runtime/Heartbeat.h"
#include "values/DateTime.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace zax {

namespace {

std::int64_t monotonicUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The most the timer is started ahead of the beat for its lateness; a beat
// that comes early all the same waits the rest, at most this long.
constexpr std::int64_t kMaxLeadUs = 5000;
// Kept between the least lateness seen lately and the lead, so that the
// timer fires a hair after the beat's moment rather than before it (which
// would cost a wait, and a wake-up).
constexpr std::int64_t kLeadMarginUs = 200;
// A beat this little early waits by reading the clock.
constexpr std::int64_t kSpinUs = 300;
// A beat further away than this is a rest, slept for on the wall clock up to
// kRestWakeAheadMs before it.
constexpr int kRestFromMs = 2500;
constexpr std::int64_t kRestWakeAheadMs = 1000;

} // namespace

BeatTimer::BeatTimer(std::function<std::int64_t()> wallClockUs, std::function<void()> beat,
                     std::function<void(bool, std::int64_t)> restEnded)
    : wallClockUs_(std::move(wallClockUs)), beat_(std::move(beat)), restEnded_(std::move(restEnded)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { fired(); });
}

// A beat due just after a boundary is aimed at the boundary; one due at any
// other moment at that moment.
std::int64_t BeatTimer::aimUs() const {
    const std::int64_t boundaryMs = armedAtMs_ - kBeatAfterBoundaryMs;
    return (floorDiv(boundaryMs, 1000) * 1000 == boundaryMs ? boundaryMs : armedAtMs_) * 1000;
}

void BeatTimer::arm(std::int64_t nowMs, int delayMs) {
    armedDelayMs_ = delayMs;
    armedAtMs_ = nowMs + delayMs;
    if (!automatic_)
        return;
    if (delayMs > kRestFromMs && rest_.available()) {
        timer_.stop();
        restWallMs_ = wallClockUs_() / 1000;
        restMonoMs_ = monotonicUs() / 1000;
        rest_.armAt(armedAtMs_ - kRestWakeAheadMs);
        return;
    }
    rest_.stop();
    const std::int64_t least = *std::min_element(lateUs_.begin(), lateUs_.end());
    const std::int64_t lead = std::clamp<std::int64_t>(least - kLeadMarginUs, 0, kMaxLeadUs);
    // Rounded up: the timer's milliseconds must not bring it before its moment.
    const std::int64_t interval = std::max<std::int64_t>(0, (aimUs() - wallClockUs_() - lead + 999) / 1000);
    dueMonoUs_ = monotonicUs() + interval * 1000;
    timer_.start(static_cast<int>(interval));
}

void BeatTimer::fired() {
    // The least of the last few: a beat held up by a long handler says little.
    const std::int64_t late = monotonicUs() - dueMonoUs_;
    lateUs_[lateNext_] = std::clamp<std::int64_t>(late, 0, kMaxLeadUs);
    lateNext_ = (lateNext_ + 1) % lateUs_.size();
    // Come early all the same: every reading of the clock must show the new second.
    const std::int64_t earlyUs = aimUs() - wallClockUs_();
    if (earlyUs > kSpinUs && earlyUs <= kMaxLeadUs)
        std::this_thread::sleep_for(std::chrono::microseconds(earlyUs));
    else if (earlyUs > 0 && earlyUs <= kSpinUs)
        // Timed on the monotonic clock: a wall clock set back meanwhile cannot stretch it.
        for (const std::int64_t until = monotonicUs() + earlyUs; monotonicUs() < until;) {
        }
    beat_();
}

void BeatTimer::restFired(RestTimer::Why why) {
    const std::int64_t clockBeforeMs = restWallMs_ + (monotonicUs() / 1000 - restMonoMs_);
    restEnded_(why == RestTimer::Why::ClockSet, clockBeforeMs);
}

void BeatTimer::setAutomatic(bool on, bool armed) {
    automatic_ = on;
    if (!on)
        stop();
    else if (armed) {
        dueMonoUs_ = monotonicUs() + std::int64_t{armedDelayMs_} * 1000;
        timer_.start(armedDelayMs_);
    }
}

} // namespace zax
