#include "ui_runtime/Heartbeat.h"

#include "values/DateTime.h"

#include <algorithm>

namespace zax {

// Stamped with the current serial: a window created during a beat (in a
// nested loop) ticks from the next one on.
TimerState Heartbeat::timerAsCreated(int interval) const { return TimerState{std::max(interval, 0), serial_}; }

void Heartbeat::windowCreated() {
    if (!armed_ && anyRunning())
        arm();
}

void Heartbeat::setInterval(TimerState &timer, int value) {
    value = std::max(value, 0);
    if (timer.interval == 0 && value != 0)
        timer.startedAt = serial_;
    timer.interval = value;
    if (value != 0 && !armed_)
        arm();
}

int Heartbeat::nextDelayMs(std::int64_t nowMs) {
    std::int64_t second = floorDiv(nowMs - kBeatAfterBoundaryMs, 1000) + 1;
    if (second == armedSecond_)
        ++second;
    armedSecond_ = second;
    return static_cast<int>(second * 1000 + kBeatAfterBoundaryMs - nowMs);
}

void Heartbeat::arm() {
    armed_ = true;
    host_.armBeatTimer(nextDelayMs(host_.beatClockMs()));
}

void Heartbeat::clockChanged() {
    if (!armed_)
        return;
    armedSecond_ = std::numeric_limits<std::int64_t>::min();
    arm();
}

bool Heartbeat::anyRunning() const {
    for (std::uint64_t w : host_.beatWindows())
        for (std::size_t i = 0, n = host_.controlCount(w); i < n; ++i)
            if (const TimerState *t = host_.timerAt(w, i); t && t->interval != 0)
                return true;
    return false;
}

void Heartbeat::beat() {
    armed_ = false;
    if (host_.processEnded())
        return;
    // Fired before the second it was armed for has begun (a timer's rounding):
    // every reading of the clock must show the new second, so wait for it.
    const std::int64_t early = armedSecond_ * 1000 - host_.beatClockMs();
    if (early > 0 && early <= kEarlyBeatToleranceMs && anyRunning()) {
        armed_ = true;
        host_.armBeatTimer(static_cast<int>(early + kBeatAfterBoundaryMs));
        return;
    }
    // Re-armed first: however long the ticks take, the rhythm holds.
    if (anyRunning())
        arm();
    if (!host_.beforeTicks()) {
        // Held (a wait in which no handler runs): late, but not lost.
        ++held_;
        return;
    }
    tickAll();
}

void Heartbeat::releaseHeld() {
    while (held_ > 0 && !host_.processEnded()) {
        --held_;
        tickAll();
    }
    held_ = 0;
}

void Heartbeat::tickAll() {
    const std::uint64_t serial = ++serial_;
    struct Due {
        std::uint64_t window;
        std::size_t control;
    };
    std::vector<Due> due;
    auto collect = [&](std::uint64_t w) {
        for (std::size_t i = 0, n = host_.controlCount(w); i < n; ++i)
            if (const TimerState *t = host_.timerAt(w, i); t && t->interval != 0)
                due.push_back({w, i});
    };
    const std::vector<std::uint64_t> windows = host_.beatWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (!host_.isStartupWindow(*it))
            collect(*it);
    for (std::uint64_t w : windows)
        if (host_.isStartupWindow(w))
            collect(w);

    for (const Due &d : due) {
        // A nested loop inside a tick ran newer beats: this one is stale.
        if (host_.processEnded() || serial_ != serial)
            return;
        const TimerState *t = host_.timerAt(d.window, d.control);
        // Stopped meanwhile, or started again during this beat: it waits for
        // the next one.
        if (!t || t->interval == 0 || t->startedAt >= serial)
            continue;
        host_.tickTimer(d.window, d.control);
    }
}

} // namespace zax
