/*
 * Predicts whether typed schedule fields would arm a power action, and at which instant, using a
 * POSIX zone that maps an instant to the local reading. It then models the heartbeat that ticks
 * once per clock second, 1 ms past it, over recorded intervals of clock time. Model keeps one
 * pending Expectation, set by arm or countdownRanOut and cleared by disarm. deadline and
 * beatsSince walk the intervals from that expectation's Position to find the beat that is due.
 */
#include "Model.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace zax::explore {

// Hibernate, and any value outside the enum, fall through to Hibernate.
PowerAction powerActionOf(ScheduledAction a) {
    switch (a) {
    case ScheduledAction::Shutdown: return PowerAction::Shutdown;
    case ScheduledAction::Restart: return PowerAction::Restart;
    case ScheduledAction::Hibernate: break;
    }
    return PowerAction::Hibernate;
}

// Returns the earliest instant strictly after `after` whose local reading is at or past `local`,
// or nullopt when none qualifies.
std::optional<std::int64_t> firstInstantAtOrPast(const DateTime &local, std::int64_t after, const PosixZone &zone) {
    const std::int64_t civil = civilSeconds(local);
    auto reading = [&zone](std::int64_t instant) { return instant + zone.offsetAt(instant); };
    std::optional<std::int64_t> best;
    auto consider = [&](std::int64_t instant) {
        if (instant > after && reading(instant) >= civil && (!best || instant < *best))
            best = instant;
    };
    // The instants that read exactly so, one per offset in force nearby.
    const std::array<int, 3> offsets{zone.offsetAt(civil - 2 * 86400), zone.offsetAt(civil),
                                     zone.offsetAt(civil + 2 * 86400)};
    // An offset counts only if it is really in force at the instant that would read `civil` under
    // it, so a wrong guess from a nearby day is dropped.
    for (int offset : offsets)
        if (zone.offsetAt(civil - offset) == offset)
            consider(civil - offset);
    // Skipped by the spring: the first instant whose reading is past it.
    const auto [lowest, highest] = std::minmax_element(offsets.begin(), offsets.end());
    // A reading skipped by a forward shift lies between the instants that would read it under the
    // largest and the smallest offset, widened by one second on each side.
    std::int64_t lo = civil - *highest - 1, hi = civil - *lowest + 1;
    // Search only when the window's top already reads at or past `civil`. The bisection then
    // narrows to the lowest instant found to read so.
    if (reading(hi) >= civil) {
        while (lo < hi) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            if (reading(mid) >= civil)
                hi = mid;
            else
                lo = mid + 1;
        }
        consider(lo);
    }
    return best;
}

namespace {

// The fields hold digits only (the platform refuses anything else).
std::int64_t number(const std::string &text) {
    std::int64_t v = 0;
    for (char c : text)
        v = v * 10 + (c - '0');
    return v;
}

} // namespace

// Expects five fields (year, month, day, hour, minute) when absolute, else two (hours, minutes).
// checks marks that the input passed, and arms that the platform also allows the action.
Prediction predictArming(ScheduledAction action, bool absolute, const std::vector<std::string> &fields,
                         std::int64_t nowInstant, const PosixZone &zone,
                         std::optional<PowerAvailability> availability) {
    Prediction p;
    p.action = action;
    for (const std::string &f : fields)
        if (f.empty()) {
            p.why = "an empty field";
            return p;
        }
    Schedule s;
    s.action = action;
    s.delay = !absolute;
    if (absolute) {
        const std::int64_t year = number(fields[0]), month = number(fields[1]), day = number(fields[2]),
                           hour = number(fields[3]), minute = number(fields[4]);
        if (month < 1 || day < 1) {
            p.why = "no month or day 0";
            return p;
        }
        if (month > 12 || hour > 23 || minute > 59) {
            p.why = "a field out of its range";
            return p;
        }
        if (day > daysInMonth(year, static_cast<int>(month))) {
            p.why = "a day the month does not have";
            return p;
        }
        // The comparison is at minute precision, so a time typed for the current minute already
        // counts as past.
        const DateTime now = fromCivilSeconds(nowInstant + zone.offsetAt(nowInstant));
        if (std::tie(year, month, day, hour, minute) <=
            std::make_tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t>(
                now.year, now.month, now.day, now.hour, now.minute)) {
            p.why = "a moment already past";
            return p;
        }
        // The typed moment borrows the current second, so it fires that many seconds into the
        // typed minute.
        const DateTime typed{static_cast<int>(year), static_cast<int>(month),  static_cast<int>(day),
                             static_cast<int>(hour), static_cast<int>(minute), now.second};
        const std::optional<std::int64_t> target = firstInstantAtOrPast(typed, nowInstant, zone);
        if (!target) {
            p.why = "no instant reads so";
            return p;
        }
        s.target = *target;
        s.countdown = action == ScheduledAction::Shutdown;
        s.typed = fields;
        // Appending the second gives the six parts that statusText prints when the zone has not
        // changed.
        s.typed.push_back(std::to_string(now.second));
    } else {
        // For example, "1" and "30" give 3600 + 1800 = 5400 seconds.
        const std::int64_t seconds = number(fields[0]) * 3600 + number(fields[1]) * 60;
        s.target = nowInstant + seconds;
        // A delay of 10 seconds or less gets no countdown, because the countdown starts 10 seconds
        // before the target.
        s.countdown = action == ScheduledAction::Shutdown && seconds > 10;
        s.noticeLead = 5;
        s.typed = fields;
    }
    s.armedAt = nowInstant;
    p.checks = true;
    // An absent availability does not block arming.
    if (availability == PowerAvailability::NotAvailable || availability == PowerAvailability::NotAllowed) {
        p.why = "the platform cannot do it";
        return p;
    }
    p.arms = true;
    p.schedule = s;
    return p;
}

// A delay is shown as the typed hours and minutes plus the local clock time at arming. An absolute
// time is shown as typed, or re-read from the target in the current zone once the zone has
// changed.
std::string statusText(const Schedule &s, const PosixZone &zone, bool zoneChanged) {
    const char *verb = s.action == ScheduledAction::Shutdown  ? "关机"
                       : s.action == ScheduledAction::Restart ? "重启"
                                                              : "休眠";
    auto local = [&zone](std::int64_t instant) { return fromCivilSeconds(instant + zone.offsetAt(instant)); };
    if (s.delay) {
        const DateTime armed = local(s.armedAt);
        return std::string("延迟") + verb + "时间：" + s.typed[0] + "小时" + s.typed[1] + "分钟(设定时时间：" +
               std::to_string(armed.hour) + "时" + std::to_string(armed.minute) + "分" + std::to_string(armed.second) +
               "秒)";
    }
    std::vector<std::string> parts = s.typed;
    if (zoneChanged) {
        const DateTime t = local(s.target);
        parts = {std::to_string(t.year), std::to_string(t.month),  std::to_string(t.day),
                 std::to_string(t.hour), std::to_string(t.minute), std::to_string(t.second)};
    }
    return std::string("您设定的定时") + verb + "时间是：" + parts[0] + "年" + parts[1] + "月" + parts[2] + "日" +
           parts[3] + "点" + parts[4] + "分" + parts[5] + "秒";
}

// ---- Time ------------------------------------------------------------------------------

std::int64_t firstBeatAfter(std::int64_t ms) { return (floorDiv(ms - 1, 1000) + 1) * 1000 + 1; }

// Values outside the enum get "?".
const char *nameOf(Expectation::Kind k) {
    switch (k) {
    case Expectation::Kind::None: return "nothing";
    case Expectation::Kind::Countdown: return "the countdown";
    case Expectation::Kind::CountdownEnds: return "the countdown's end at 0";
    case Expectation::Kind::Request: return "the arming's request";
    case Expectation::Kind::Notice: return "the hibernation notice";
    }
    return "?";
}

// `free` counts only while the clock runs.
void Model::addInterval(std::int64_t fromMs, std::int64_t toMs, bool running, bool free) {
    Interval i{fromMs, toMs, running, running && free, false};
    if (running) {
        const std::int64_t first = firstBeatAfter(fromMs);
        if (first <= toMs) {
            // The heartbeat ticks once per second of the clock: a beat in the
            // second of the last one (the clock set back within it) ticks nothing.
            i.skipsFirst = lastBeatSecond_ && floorDiv(first, 1000) == *lastBeatSecond_;
            // The last beat at or before toMs is first plus whole seconds. From 0 to 5500 ms,
            // first is 1 and the last beat is 5001, so second 5 is remembered. A next interval
            // starting at 4800 has its first beat at 5001, which is in second 5, so that beat is
            // skipped.
            lastBeatSecond_ = floorDiv(first + (toMs - first) / 1000 * 1000, 1000);
        }
    }
    intervals_.push_back(i);
}

// Finds where the pending expectation falls due, or nullopt if the recorded intervals do not reach
// it. For CountdownEnds it is the tenth beat of running time after `since`. For the other kinds it
// is the first free beat at or after dueMs.
std::optional<Position> Model::deadline() const {
    const Expectation &e = expect;
    if (e.kind == Expectation::Kind::None)
        return std::nullopt;
    int counted = 0;
    for (std::size_t n = e.since.interval; n < intervals_.size(); ++n) {
        const Interval &i = intervals_[n];
        const bool counts = e.kind == Expectation::Kind::CountdownEnds ? i.running : i.free;
        if (!counts)
            continue;
        std::int64_t from = n == e.since.interval ? std::max(i.fromMs, e.since.ms) : i.fromMs;
        // Starting at dueMs - 1 makes the first beat counted the one at dueMs itself, since dueMs
        // always lies 1 ms past a whole second.
        if (e.kind != Expectation::Kind::CountdownEnds)
            from = std::max(from, e.dueMs - 1);
        std::int64_t beat = firstBeatAfter(from);
        if (i.skipsFirst && beat == firstBeatAfter(i.fromMs))
            beat += 1000;
        for (; beat <= i.toMs; beat += 1000) {
            // Only CountdownEnds advances `counted`, because the check short-circuits for the
            // other kinds.
            if (e.kind != Expectation::Kind::CountdownEnds || ++counted == 10)
                return Position{n, beat};
        }
    }
    return std::nullopt;
}

// Counts beats in running intervals after p, stopping at `most`, and drops a skipped first beat
// just as deadline does.
int Model::beatsSince(Position p, int most) const {
    int beats = 0;
    for (std::size_t n = p.interval; n < intervals_.size() && beats < most; ++n) {
        const Interval &i = intervals_[n];
        if (!i.running)
            continue;
        std::int64_t beat = firstBeatAfter(n == p.interval ? std::max(i.fromMs, p.ms) : i.fromMs);
        if (i.skipsFirst && beat == firstBeatAfter(i.fromMs))
            beat += 1000;
        for (; beat <= i.toMs && beats < most; beat += 1000)
            ++beats;
    }
    return beats;
}

// s.target and s.armedAt are in seconds, but dueMs is in ms at the beat 1 ms past a second. A
// target at 1000 s gives a countdown due at 990001 ms, 10 s before.
void Model::arm(const Schedule &s, Position at, const PosixZone &zone) {
    armed = s;
    targetOffset = zone.offsetAt(s.target);
    armedOffset = zone.offsetAt(s.armedAt);
    statusRewritten = false;
    requested = false;
    countdownOpen = false;
    noticeOpen = false;
    disarmFollows = false;
    if (s.countdown)
        expect = {Expectation::Kind::Countdown, (s.target - 10) * 1000 + 1, at};
    else if (s.action == ScheduledAction::Hibernate)
        expect = {Expectation::Kind::Notice, (s.target - s.noticeLead) * 1000 + 1, at};
    else
        expect = {Expectation::Kind::Request, s.target * 1000 + 1, at};
}

void Model::disarm() {
    armed.reset();
    closedByNow = false;
    requested = false;
    disarmFollows = false;
    expect = {};
}

// Requires `armed` to be set. If the clock has reached the target second, the request is next,
// counted from ms - 1 so that a beat at ms itself qualifies. Otherwise the countdown is expected
// again.
void Model::countdownRanOut(Position at, std::int64_t ms) {
    countdownOpen = false;
    if (ms >= armed->target * 1000)
        expect = {Expectation::Kind::Request, armed->target * 1000 + 1, Position{at.interval, ms - 1}};
    else
        expect = {Expectation::Kind::Countdown, (armed->target - 10) * 1000 + 1, at};
}

} // namespace zax::explore
