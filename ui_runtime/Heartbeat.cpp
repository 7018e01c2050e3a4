#include "ui_runtime/Heartbeat.h"

#include "values/DateTime.h"

#include <algorithm>
#include <utility>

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
    const bool started = timer.interval == 0 && value != 0;
    const bool stopped = timer.interval != 0 && value == 0;
    // What the rest skipped so far is counted for the timers that ran then:
    // for this one up to its stop, none before its start.
    if ((started || stopped) && resting_)
        settle();
    if (started)
        timer.startedAt = serial_;
    timer.interval = value;
    if (value == 0)
        return;
    if (!armed_) {
        arm();
    } else if (started && resting_) {
        // The new timer may need its beats sooner than the rest would end.
        armedSecond_ = std::numeric_limits<std::int64_t>::min();
        arm();
    }
}

int Heartbeat::nextDelayMs(std::int64_t nowMs) {
    std::int64_t second = floorDiv(nowMs - kBeatAfterBoundaryMs, 1000) + 1;
    if (second == armedSecond_)
        ++second;
    armedSecond_ = second;
    return static_cast<int>(second * 1000 + kBeatAfterBoundaryMs - nowMs);
}

void Heartbeat::arm(bool mayRest) {
    armed_ = true;
    const std::int64_t now = host_.beatClockMs();
    int delay = nextDelayMs(now);
    resting_ = false;
    if (mayRest && restAllowed_ && host_.mayRest()) {
        const std::int64_t until = std::min(restUntil(), floorDiv(now, 1000) + kLongestRestSeconds);
        if (until > armedSecond_) {
            if (!lastBeatSecond_)
                lastBeatSecond_ = floorDiv(now - kBeatAfterBoundaryMs, 1000);
            armedSecond_ = until;
            delay = static_cast<int>(until * 1000 + kBeatAfterBoundaryMs - now);
            resting_ = true;
        }
    }
    host_.armBeatTimer(delay);
}

std::int64_t Heartbeat::restUntil() const {
    std::int64_t until = std::numeric_limits<std::int64_t>::max();
    for (std::uint64_t w : host_.beatWindows())
        for (std::size_t i = 0, n = host_.controlCount(w); i < n; ++i) {
            const TimerState *t = host_.timerAt(w, i);
            if (!t || t->interval == 0)
                continue;
            const QuietRule *rule = host_.quietRule(w, i);
            if (!rule || !rule->complete())
                return std::numeric_limits<std::int64_t>::min();
            if (const std::optional<std::int64_t> at = rule->actsAt())
                until = std::min(until, *at);
        }
    return until;
}

void Heartbeat::credit(std::int64_t beats) {
    if (beats <= 0)
        return;
    for (std::uint64_t w : host_.beatWindows())
        for (std::size_t i = 0, n = host_.controlCount(w); i < n; ++i) {
            if (host_.processEnded())
                return;
            const TimerState *t = host_.timerAt(w, i);
            const QuietRule *rule = t && t->interval != 0 ? host_.quietRule(w, i) : nullptr;
            if (rule && rule->complete())
                rule->skipped(beats);
        }
}

void Heartbeat::settle() { settleAt(host_.beatClockMs()); }

void Heartbeat::settleAt(std::int64_t clockMs) {
    if (!resting_ || !lastBeatSecond_)
        return;
    // The beats of the seconds whose moment has passed.
    const std::int64_t upTo = floorDiv(clockMs - kBeatAfterBoundaryMs, 1000);
    if (upTo <= *lastBeatSecond_)
        return;
    const std::int64_t beats = upTo - *lastBeatSecond_;
    lastBeatSecond_ = upTo;
    lastDoneSecond_ = upTo;
    credit(beats);
}

void Heartbeat::clockChanged() {
    if (!armed_)
        return;
    // From the new clock on, beats come from its next second.
    if (resting_)
        lastBeatSecond_ = floorDiv(host_.beatClockMs() - kBeatAfterBoundaryMs, 1000);
    armedSecond_ = std::numeric_limits<std::int64_t>::min();
    arm(false);
    clockBeatOwed_ = true;
}

void Heartbeat::rearm() {
    if (!armed_)
        return;
    armedSecond_ = std::numeric_limits<std::int64_t>::min();
    arm();
}

void Heartbeat::reaim() {
    if (!armed_ || clockBeatOwed_ || !restAllowed_ || (!resting_ && !host_.mayRest()) || !anyRunning())
        return;
    settle();
    armedSecond_ = std::numeric_limits<std::int64_t>::min();
    arm();
}

void Heartbeat::windowShown() {
    // What the last ticks showed is not the present: a rest, one that ended
    // before its beat (an arming) while nothing was shown, or the clock or
    // the zone changed since.
    const std::int64_t current = floorDiv(host_.beatClockMs() - kBeatAfterBoundaryMs, 1000);
    const bool stale = resting_ || clockBeatOwed_ || (lastTickSecond_ && *lastTickSecond_ != current);
    if (resting_) {
        settle();
        armedSecond_ = std::numeric_limits<std::int64_t>::min();
        arm();
    }
    // Beats held by a wait tick once it is over, these with them.
    if (!stale || held_ > 0)
        return;
    // What only shows something shows the current second at once.
    for (std::uint64_t w : host_.beatWindows())
        for (std::size_t i = 0, n = host_.controlCount(w); i < n; ++i) {
            const TimerState *t = host_.timerAt(w, i);
            const QuietRule *rule = t && t->interval != 0 ? host_.quietRule(w, i) : nullptr;
            if (rule && rule->showsOnly && !host_.processEnded())
                host_.tickTimer(w, i);
        }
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
    clockBeatOwed_ = false;
    // The second every handler of this beat reads.
    const std::int64_t second = floorDiv(host_.beatClockMs(), 1000);
    const bool rested = std::exchange(resting_, false);
    // Its ticks ran already (or a rest counted them): a timer aimed on a
    // clock that was set meanwhile fired on the first millisecond of a second
    // whose beat had come, or the clock was set back into that second.
    const bool again = lastDoneSecond_ && second == *lastDoneSecond_;
    // The beats skipped by a rest that ends here are counted before this one.
    const std::int64_t skipped = rested && lastBeatSecond_ ? second - 1 - *lastBeatSecond_ : 0;
    lastBeatSecond_ = second;
    lastDoneSecond_ = second;
    // Re-armed first: however long the ticks take, the rhythm holds.
    if (anyRunning())
        arm();
    if (again)
        return;
    credit(skipped);
    lastTickSecond_ = second;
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
