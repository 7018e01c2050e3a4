#pragma once
// What the explorer expects of the program, worked out apart from it: what
// an arming comes to, what is armed, and what must come next and by when.
#include "power/PowerAction.h"
#include "scheduling/TrayPresentation.h"
#include "sim/PosixZone.h"
#include "values/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zax::explore {

// What is armed.
struct Schedule {
    ScheduledAction action = ScheduledAction::Shutdown;
    bool delay = false;
    std::int64_t target = 0; // an instant
    bool countdown = false;  // a countdown comes first: a timed shutdown, unless its delay is 0
    int noticeLead = 0;      // a hibernation's notice opens this many seconds before the target
    std::int64_t armedAt = 0;
    std::vector<std::string> typed; // the mode's fields as typed
};

// What the status line says of an armed schedule in `zone`: the target as
// typed (Absolute), or once the zone changed under it, as the clock reads it
// there; the delay as typed and the moment of the arming (Delay).
std::string statusText(const Schedule &s, const PosixZone &zone, bool zoneChanged);

PowerAction powerActionOf(ScheduledAction a);

// What an arming (a click or a command) comes to, from what the user typed,
// the clock and the platform's answer to the check.
struct Prediction {
    ScheduledAction action = ScheduledAction::Shutdown;
    bool checks = false; // the target is good: the platform is asked first
    bool arms = false;
    Schedule schedule;
    std::string why; // what refuses it
};

// The Absolute fields (year, month, day, hour, minute) or the Delay fields
// (hours, minutes) as their texts; `availability` is the platform's answer to
// the check, none when no answer comes.
Prediction predictArming(ScheduledAction action, bool absolute, const std::vector<std::string> &fields,
                         std::int64_t nowInstant, const PosixZone &zone, std::optional<PowerAvailability> availability);

// The first instant after `after` whose local reading is at or past `local`
// (a moment the spring skips names the end of the gap; one autumn repeats,
// its first occurrence still ahead); none where no such instant lies within
// two days of it (a zone that changed meanwhile).
std::optional<std::int64_t> firstInstantAtOrPast(const DateTime &local, std::int64_t after, const PosixZone &zone);

// ---- Time, as the program's heartbeat sees it ---------------------------------------

// A place on the explorer's time line: the clock may be set back, so places
// are ordered by step first.
struct Position {
    std::size_t interval = 0;
    std::int64_t ms = 0;
    friend bool operator<(const Position &a, const Position &b) {
        return a.interval != b.interval ? a.interval < b.interval : a.ms < b.ms;
    }
};

// The time a step covered, (fromMs, toMs] on the clock; running: the
// program ran (its beats came); free: nothing held the schedule still (no
// power request or check waited for its answer).
struct Interval {
    std::int64_t fromMs = 0, toMs = 0;
    bool running = false, free = false;
    bool skipsFirst = false; // its first beat falls in the second of the last one and ticks nothing
};

// The first beat (1 ms past a second) after `ms`.
std::int64_t firstBeatAfter(std::int64_t ms);

// What must come next.
struct Expectation {
    enum class Kind {
        None,
        Countdown,     // the countdown opens
        CountdownEnds, // the countdown closes on reaching 0, on its tenth beat
        Request,       // the arming's request
        Notice,        // the hibernation notice opens
    } kind = Kind::None;
    std::int64_t dueMs = 0; // not before this moment (on the clock)
    Position since;         // beats after this place count
};
const char *nameOf(Expectation::Kind k);

// A request waiting for the platform's answer.
struct Waiting {
    enum class Kind { Quick, Scheduled, Notice } kind = Kind::Quick;
    PowerAction action = PowerAction::Shutdown;
    bool endsOnSuccess = false;
};

class Model {
public:
    void addInterval(std::int64_t fromMs, std::int64_t toMs, bool running, bool free);
    std::size_t intervalCount() const { return intervals_.size(); }
    const Interval &interval(std::size_t i) const { return intervals_[i]; }
    // Whether a beat has come since `p`; how many (up to `most`).
    bool beatSince(Position p) const { return beatsSince(p, 1) > 0; }
    int beatsSince(Position p, int most) const;
    // Where the expectation had to be met at the latest, as far as time has
    // come; none while it is not yet due.
    std::optional<Position> deadline() const;

    // The state; the world moves it as what happens is checked.
    std::optional<Schedule> armed;
    bool requested = false; // the arming's one request was made
    bool countdownOpen = false;
    Position countdownOpenedAt;
    bool closedByNow = false; // 立即关机 asked: its handler closes the countdown
    // The offsets (at the target, at the arming) the status line was last
    // written in, and whether a change of zone wrote it anew.
    int targetOffset = 0, armedOffset = 0;
    bool statusRewritten = false;
    bool noticeOpen = false;
    bool aboutOpen = false;
    bool ended = false;
    std::optional<Waiting> waiting;
    // A disarming that must follow: a refused scheduled request, a notice's
    // request answered.
    bool disarmFollows = false;
    Expectation expect;

    void arm(const Schedule &s, Position at, const PosixZone &zone);
    void disarm();
    // The countdown reached "0" here: the request if the target has come,
    // another countdown otherwise (the clock was set back meanwhile).
    void countdownRanOut(Position at, std::int64_t ms);

private:
    std::vector<Interval> intervals_;
    std::optional<std::int64_t> lastBeatSecond_;
};

} // namespace zax::explore
