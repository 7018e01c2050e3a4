#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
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
// The longest the heartbeat rests when no running timer has anything ahead.
inline constexpr std::int64_t kLongestRestSeconds = 3600;

// What a timer's handler can say of its ticks, so that the heartbeat need
// not bring them while nothing of the program is on the screen. A timer
// without one ticks every second, and so does one whose rule leaves out
// `actsAt` or `skipped`: a rest is taken only on what a rule says, never on
// what it omits. Write a rule with designated initialisers, every field
// named:
//   QuietRule{.actsAt = ..., .skipped = ..., .showsOnly = ...}
struct QuietRule {
    // The first second (an instant) on whose beat a tick could do more than
    // count, read afresh from the clock and the program's state whenever the
    // rest is aimed (after every event, so after every change of what is
    // armed). `nothingAhead` when, by the state, its ticks never act.
    std::function<std::optional<std::int64_t>()> actsAt;
    // Beats that did not come while the heartbeat rested: counted as the
    // ticks would have counted them; `countsNothing` when they count nothing.
    std::function<void(std::int64_t beats)> skipped;
    // Its ticks only show something (a clock): it ticks at once when a
    // window is shown again, so that it shows the current second.
    bool showsOnly = false;

    static std::optional<std::int64_t> nothingAhead() { return std::nullopt; }
    static void countsNothing(std::int64_t) {}
    // Whether the rule says enough to rest on.
    bool complete() const { return actsAt && skipped; }
};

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
    // Nothing of the program is on the screen: no window is shown.
    virtual bool mayRest() const = 0;
    // The timer's quiet rule, or nullptr.
    virtual const QuietRule *quietRule(std::uint64_t window, std::size_t control) const = 0;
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
//   first paint) ticks once that wait is over;
// - while no window is shown, the heartbeat rests: it skips the beats in
//   which every running timer would only count (QuietRule), up to the first
//   one in which some timer can act. What a user could see stays the same:
//   the counts are made up for (skipped), a clock shows the current second
//   as soon as a window is shown, and anything that may move a moment (a
//   timer started, the clock set, the machine woken, a user's event) ends
//   the rest. Off (setResting), it beats every second as before.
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
    void stop() {
        armed_ = false;
        resting_ = false;
    }
    // The wall clock was set, the zone changed, or the machine woke: a
    // runtime that learns of it re-arms for the new clock at once, the next
    // beat not a rest, so that every timer sees the change. (One that does
    // not keeps the delay it armed; its next beat aligns again.) A runtime
    // that can, settles first with the clock as it was before (settleAt).
    void clockChanged();
    // A rest may end before its beat (the platform's timer for a long rest
    // fires a little early): armed again from the clock, nothing ticks.
    void rearm();
    // An event's handler has run: what is armed may have changed (armed,
    // cancelled, a countdown opened or closed, the window hidden), and the
    // state may have changed after the timers it started (a target is
    // written after its watcher starts). A rest, or a hidden window's beat
    // that could begin one, is aimed afresh from the state as it is now;
    // not before the beat a clock change owes every timer (clockChanged).
    void reaim();

    // Resting allowed (the default) or not.
    void setResting(bool allowed) { restAllowed_ = allowed; }
    bool resting() const { return resting_; }
    // While resting: the beats that would have come by now are counted
    // (QuietRule::skipped). Before any handler runs, and before the clock
    // is changed where the runtime can.
    void settle();
    void settleAt(std::int64_t clockMs);
    // A window is shown: a rest ends, and clocks show the current second
    // (also when the last beat that ticked is from an earlier second: a rest
    // that ended before its beat, or the clock set forward).
    void windowShown();

    // Milliseconds from `nowMs` to the next beat; remembers the second it is
    // for, so a timer that fires a hair early does not bring a second beat
    // for the same second. A clock set back realigns at once.
    int nextDelayMs(std::int64_t nowMs);

private:
    bool anyRunning() const;
    void arm(bool mayRest = true);
    void tickAll();
    // The second a rest may last until: the first in which a running timer
    // can act; min() when some timer must tick every second.
    std::int64_t restUntil() const;
    void credit(std::int64_t beats);

    BeatHost &host_;
    std::uint64_t serial_ = 0; // beats that ticked
    int held_ = 0;             // beats whose ticks wait for the runtime
    std::int64_t armedSecond_ = std::numeric_limits<std::int64_t>::min();
    bool armed_ = false;
    bool restAllowed_ = true;
    bool resting_ = false;       // the armed beat ends a rest
    bool clockBeatOwed_ = false; // the clock changed: its next beat comes before any rest
    // The second of the last beat that ticked, or up to which skipped beats
    // have been counted.
    std::optional<std::int64_t> lastBeatSecond_;
    // The last second whose beat ticked or whose skipped beat a rest
    // counted; unlike lastBeatSecond_, a change of the clock leaves it.
    std::optional<std::int64_t> lastDoneSecond_;
    // The second of the last beat whose ticks came (or are held to come).
    std::optional<std::int64_t> lastTickSecond_;
};

} // namespace zax
