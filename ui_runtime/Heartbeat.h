#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace zax {

// Heartbeats fall this long after a wall-clock second boundary: a shutdown
// due at a second is asked for within a millisecond or two of it, and every
// reading of the clock in the beat shows the new second. A beat that comes
// early all the same waits for its second (see Heartbeat::beat; the Qt
// runtime also waits the last microseconds).
inline constexpr std::int64_t kBeatAfterBoundaryMs = 1;
// How early a platform timer may fire and still be waited for; anything more
// is a clock that was set back, and the beat goes ahead at once.
inline constexpr std::int64_t kEarlyBeatToleranceMs = 50;

// A timer as a runtime keeps it, beside its control.
struct TimerState {
    int interval = 0;            // 0: stopped; any other value runs with the heartbeat
    std::uint64_t startedAt = 0; // the serial of the last beat begun when it started
};

// What the heartbeat sees of a runtime. Windows are named by their instance
// (unique per creation, so a window loaded anew is another one), timers by
// their index among the controls of their window's definition.
class BeatHost {
public:
    virtual ~BeatHost() = default;
    // The instances of the loaded windows, oldest first.
    virtual std::vector<std::uint64_t> beatWindows() const = 0;
    virtual bool isStartupWindow(std::uint64_t window) const = 0;
    // 0 once the window is gone.
    virtual std::size_t controlCount(std::uint64_t window) const = 0;
    // nullptr once the window is gone.
    virtual const TimerState *timerAt(std::uint64_t window, std::size_t control) const = 0;
    // Raises the timer's tick event.
    virtual void tickTimer(std::uint64_t window, std::size_t control) = 0;
    // Nothing ticks once the process has ended.
    virtual bool processEnded() const = 0;
    // Milliseconds since the epoch on the wall clock.
    virtual std::int64_t beatClockMs() const = 0;
    // (Re)starts the platform's one-shot timer that brings the next beat.
    virtual void armBeatTimer(int delayMs) = 0;
    // The runtime's own duties on every beat, before the ticks. False holds
    // this beat's ticks until releaseHeld (no handler may run now).
    virtual bool beforeTicks() = 0;
};

// The timer rules of every runtime. One heartbeat drives all running
// timers, so the program wakes once a second whatever their number:
// - each beat falls kBeatAfterBoundaryMs after a wall-clock second boundary,
//   never twice for the same second, and is armed only while a timer runs;
// - a beat ticks the timers of the secondary windows (latest loaded first),
//   then those of the start-up window, each window in definition order;
// - a timer started (or restarted) during a beat first ticks on the next one;
// - when a tick handler runs a nested loop in which newer beats ran, the rest
//   of the older beat is dropped;
// - a beat that comes while the runtime lets no handler run (a window's
//   first paint) ticks once that wait is over.
class Heartbeat {
public:
    explicit Heartbeat(BeatHost &host) : host_(host) {}
    Heartbeat(const Heartbeat &) = delete;
    Heartbeat &operator=(const Heartbeat &) = delete;

    // A timer as its window's creation sets it up.
    TimerState timerAsCreated(int interval) const;
    // Once a window is created: its running timers need the beat armed.
    void windowCreated();
    // Starts (any value but 0), stops (0) or changes a timer. Negative
    // values stop it.
    void setInterval(TimerState &timer, int value);

    // The armed beat has come: re-arms while any timer runs, then ticks.
    // Its ticks are held while the runtime lets no handler run (beforeTicks).
    void beat();
    // The wait that held beats is over: their ticks come now, one beat after
    // the other, late rather than lost.
    void releaseHeld();
    bool holdsBeats() const { return held_ > 0; }
    bool armed() const { return armed_; }
    // The process ended: no beat is armed any more.
    void stop() { armed_ = false; }
    // The wall clock was set, or the machine woke: a runtime that learns of
    // it re-arms for the new clock at once. (One that does not keeps the
    // delay it armed; its next beat aligns again.)
    void clockChanged();

    // Milliseconds from `nowMs` to the next beat; remembers the second it is
    // for, so a timer that fires a hair early does not bring a second beat
    // for the same second. A clock set back realigns at once.
    int nextDelayMs(std::int64_t nowMs);

private:
    bool anyRunning() const;
    void arm();
    void tickAll();

    BeatHost &host_;
    std::uint64_t serial_ = 0; // beats that ticked
    int held_ = 0;             // beats whose ticks wait for the runtime
    std::int64_t armedSecond_ = std::numeric_limits<std::int64_t>::min();
    bool armed_ = false;
};

} // namespace zax
