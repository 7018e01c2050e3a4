/*
 * Runs each history on two simulated copies of the program, one beating every second and one with
 * quiet beats, and fails as soon as they differ in any answer, record or anything the user sees.
 * Each step goes to both copies through `both`; afterStep then reads the newly recorded happenings
 * and checks them against a model of the armed schedule, its expectations and its deadlines. A
 * per-step context (ctx_) holds what that step should bring about, and finishStep and
 * checkPresentation compare the outcome, the windows, the tray and --status with the model. Steps
 * from the user that arrive while a power request or check waits are queued and replayed once the
 * wait ends. Every failure throws a rapidcheck failure that carries the whole trace.
 */
#include "World.h"

#include "app/App.h"
#include "app/Commands.h"
#include "forms/Forms.h"
#include "forms/Names.h"
#include "forms/Palette.h"

#include <array>
#include <cstdio>
#include <sstream>
#include <utility>

namespace zax::explore {

using namespace names;
using Ms = std::chrono::milliseconds;

namespace {

// The one output line --status must give while the model has nothing armed.
const char *const kNothingArmed = "没有设定定时任务。Nothing is armed.";
// The tray tooltip required whenever nothing is armed.
const char *const kIdleTooltip = "ZAX定时关机";

// Formats a moment as YYYY-MM-DD HH:MM:SS for traces and for the target line of answers, e.g.
// {2026, 12, 31, 23, 57, 0} gives "2026-12-31 23:57:00"; 32 bytes leave room for four-digit years.
std::string stamp(const DateTime &t) {
    char text[32];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

// Hibernation has its own tooltip; shutdown and restart share the other one. Both arming and every
// presentation check compare against this.
const char *armedTooltip(ScheduledAction a) {
    return a == ScheduledAction::Hibernate ? "ZAX定时休眠已启动" : "ZAX定时关机已启动";
}

// The status line's beginning while armed, by action and mode.
std::string armedPrefix(ScheduledAction a, bool delay) {
    // Shutdown and Restart get their own verb; any other action is worded as hibernation.
    const char *verb = a == ScheduledAction::Shutdown ? "关机" : a == ScheduledAction::Restart ? "重启" : "休眠";
    // Delay mode and Absolute mode word the status line differently; checkPresentation requires
    // the armed line to begin with the prefix for the schedule's action and mode.
    return delay ? std::string("延迟") + verb + "时间：" : std::string("您设定的定时") + verb + "时间是：";
}

// rfind from position 0 can only match at the start, so this is a prefix test; an empty prefix
// always matches.
bool startsWith(const std::string &s, const std::string &prefix) { return s.rfind(prefix, 0) == 0; }

// Tries all six prefixes (three actions times two modes); while nothing is armed, the status line
// must start with none of them.
bool startsWithAnyArmedPrefix(const std::string &s) {
    for (ScheduledAction a : {ScheduledAction::Shutdown, ScheduledAction::Restart, ScheduledAction::Hibernate})
        for (bool delay : {false, true})
            if (startsWith(s, armedPrefix(a, delay)))
                return true;
    return false;
}

// Only the three arming buttons map to an action; for every other name this gives nullopt, which
// is how click tells an arming click from the rest.
std::optional<ScheduledAction> actionOfButton(std::string_view button) {
    if (button == kArmShutdown)
        return ScheduledAction::Shutdown;
    if (button == kArmRestart)
        return ScheduledAction::Restart;
    if (button == kArmHibernate)
        return ScheduledAction::Hibernate;
    return std::nullopt;
}

// Only the three scheduling verbs give an action; command uses this to decide whether a WHEN is
// resolved and sent.
std::optional<ScheduledAction> actionOfVerb(cli::Verb v) {
    switch (v) {
    case cli::Verb::Shutdown: return ScheduledAction::Shutdown;
    case cli::Verb::Restart: return ScheduledAction::Restart;
    case cli::Verb::Hibernate: return ScheduledAction::Hibernate;
    default: break;
    }
    return std::nullopt;
}

// The five Absolute fields in window order; fieldTexts puts them first so indices 0 to 4 are
// Absolute and 5 to 6 are Delay.
constexpr std::array<Name, 5> kAbsoluteFields{kEditYear, kEditMonth, kEditDay, kEditHour, kEditMinute};
constexpr std::array<Name, 2> kDelayFields{kEditDelayHours, kEditDelayMinutes};
// Every button that must be locked while armed and usable while idle.
constexpr std::array<Name, 6> kActionButtons{kArmShutdown,   kArmRestart,   kArmHibernate,
                                             kQuickShutdown, kQuickRestart, kLogOff};

// Reads the field's maximum length from the main window's form definition, so a command's WHEN
// text can be judged as typable or not.
int maxLength(Name field) { return forms::findControl(forms::mainWindow(), field)->maxLength; }

// Treats every character as a decimal digit, e.g. "13" gives 13; an empty text gives 0.
std::int64_t number(const std::string &text) {
    std::int64_t v = 0;
    for (char c : text)
        v = v * 10 + (c - '0');
    return v;
}

// What the window's field check refuses while typing: a value above the
// field's range, or a full month or day field of 0.
bool fieldRefuses(Name field, const std::string &text) {
    // Month and day refuse a value of 0 only once two characters stand, so a lone "0" is still
    // accepted as the start of "05". Examples: month "13" is refused and "00" too; day "32" is
    // refused; hour "24", minute "60" and delay hours "100" are refused. The year and any other
    // field are never refused here.
    const std::int64_t v = number(text);
    if (field == kEditMonth)
        return v >= 13 || (text.size() >= 2 && v < 1);
    if (field == kEditDay)
        return v >= 32 || (text.size() >= 2 && v < 1);
    if (field == kEditHour)
        return v >= 24;
    if (field == kEditMinute || field == kEditDelayMinutes)
        return v >= 60;
    if (field == kEditDelayHours)
        return v > 99;
    return false;
}

// Renders an answer as "status N | out: ... | err: ..." for the trace and for failure messages.
std::string show(const cli::Answer &a) {
    std::ostringstream out;
    out << "status " << a.status;
    for (const std::string &l : a.out)
        out << " | out: " << l;
    for (const std::string &l : a.err)
        out << " | err: " << l;
    return out.str();
}

// The millisecond within its second.
std::int64_t msInSecond(std::int64_t ms) { return ms - floorDiv(ms, 1000) * 1000; }

// These overloads let `both` describe any value it compares, chosen by the type the step's lambda
// returns: an acceptance, a clock reading or a command's answer.
std::string describe(bool v) { return v ? "taken" : "refused"; }
std::string describe(std::int64_t ms) { return "the clock at " + std::to_string(ms); }
std::string describe(const cli::Answer &a) { return show(a); }

} // namespace

// ---- What was reached ----------------------------------------------------------------------

Reached &reached() {
    // A single tally shared by every history in the run, created on first use; the steps only ever
    // add to it.
    static Reached r;
    return r;
}

// Prints every tally on one line, as a summary of which behaviours the histories reached.
std::ostream &operator<<(std::ostream &os, const Reached &r) {
    return os << r.armings << " armings (" << r.armedByCommand << " by command), " << r.countdowns << " countdowns ("
              << r.countdownsRunOut << " ran out, " << r.countdownsAgain << " came again), " << r.scheduledRequests
              << " scheduled requests (" << r.requestsByNow << " by 立即关机), " << r.notices << " notices, "
              << r.refusedAndDisarmed << " refused and disarmed, " << r.waitedForAnswer << " answered late, "
              << r.cancels << " cancels, " << r.immediateRequests << " immediate requests, " << r.commandsRefusedForABox
              << " commands refused for a box, clock set " << r.clockSetWhileArmed << ", zone changed "
              << r.zoneChangedWhileArmed << ", slept " << r.sleptWhileArmed << " times while armed, " << r.ended
              << " programs ended, " << r.putOff << " steps put off until an answer";
}

// ---- Opening -----------------------------------------------------------------------------

std::ostream &operator<<(std::ostream &os, const Opening &s) {
    // Phases stay below 1000 ms, so ".%03lld" fits in 8 bytes, e.g. 5 prints ".005".
    char ms[8];
    std::snprintf(ms, sizeof(ms), ".%03lld", static_cast<long long>(s.phaseMs));
    // The zone is shown by name, looked up with the opening's zone index.
    return os << "start " << stamp(s.start) << ms << " in " << zones()[static_cast<std::size_t>(s.zone)].name;
}

// Draws a start moment from the table, a zone, and a phase that offsets the clock within the first
// second.
rc::Gen<Opening> genOpening() {
    // A start pins the zone that its edge belongs to; -1 lets the drawn zone stand.
    struct Start {
        DateTime at;
        int zone; // -1: any
    };
    // Ordinary days, and the edges a target may cross: a year's, a month's, a
    // leap day's end, and daylight-saving changes in both directions.
    static const std::vector<Start> starts{
        {{2026, 12, 14, 10, 0, 0}, -1}, {{2026, 12, 14, 10, 0, 0}, -1}, {{2026, 12, 31, 23, 57, 0}, -1},
        {{2028, 2, 28, 23, 57, 0}, -1}, {{2027, 2, 28, 23, 57, 0}, -1}, {{2026, 4, 30, 23, 58, 0}, -1},
        {{2026, 3, 8, 1, 57, 0}, 1},    {{2026, 11, 1, 1, 50, 0}, 1},   {{2026, 3, 29, 1, 57, 0}, 2},
        {{2026, 10, 25, 2, 50, 0}, 2},  {{2026, 4, 5, 2, 50, 0}, 4},    {{2026, 10, 4, 1, 57, 0}, 6},
    };
    // rapidcheck's inRange excludes its upper bound, so the indices cover exactly the starts and
    // the zones, and the phase runs from 2 to 998 ms.
    return rc::gen::map(rc::gen::tuple(rc::gen::inRange<std::size_t>(0, starts.size()),
                                       rc::gen::inRange(0, static_cast<int>(zones().size())),
                                       rc::gen::inRange<std::int64_t>(2, 999)),
                        [](const std::tuple<std::size_t, int, std::int64_t> &t) {
                            const Start &s = starts[std::get<0>(t)];
                            // Every start falls on a whole second, so a phase of 500 would put the
                            // clock on a half second, which land moves to 501; mapping it here
                            // first makes the printed phase match where the clock really goes.
                            const std::int64_t phase = std::get<2>(t) == 500 ? 501 : std::get<2>(t);
                            // A pinned zone overrides the drawn one; otherwise the drawn one is
                            // used.
                            return Opening{s.at, s.zone >= 0 ? s.zone : std::get<1>(t), phase};
                        });
}

// ---- The world ---------------------------------------------------------------------------

World::World(const Opening &opening) : zone_(opening.zone) {
    // Both copies are built from the same start and zone and differ only in quiet beats, which the
    // resting copy gets.
    for (Side *side : {&beating_, &resting_}) {
        side->sim = std::make_unique<SimRuntime>(opening.start, zoneAt(opening.zone));
        side->sim->setQuietBeats(side == &resting_);
        // A box stays until the user dismisses it, as on the screen.
        side->sim->holdMessageBoxes(true);
        // The program reports its Shared state through this slot, so status and commands can later
        // run against that copy's state.
        Shared **slot = &side->shared;
        side->sim->start([slot](UiRuntime &rt) { return runProgram(rt, [slot](Shared &s) { *slot = &s; }); });
    }
    // The opening becomes the trace's first line, above every numbered step.
    std::ostringstream first;
    first << opening;
    trace_.push_back(first.str());
    // A zero-length interval at the start gives the model interval 0 before any time has passed.
    model_.addInterval(nowMs(), nowMs(), false, false);
    stepFirstInterval_ = 0;
    stepStartMs_ = nowMs();
    // Moves the clock by the phase, landed off whole and half seconds; e.g. a start at
    // 10:00:00.000 with phase 501 leaves it at 10:00:00.501.
    passTime(land(nowMs() + opening.phaseMs) - nowMs());
    // Records and checks whatever the program did on starting, just as after every step.
    afterStep();
}

// Applies f to the beating copy first and then to the resting one, fails with both described
// values if they differ, and returns the beating copy's value.
template <typename F>
auto World::both(const char *what, F f) {
    auto a = f(beating_);
    auto b = f(resting_);
    if (!(a == b)) {
        fail(std::string("The two runs differ in ") + what + ": " + describe(a) + " while beating every second, " +
             describe(b) + " while resting.");
    }
    return a;
}

// Steps ms forward until it is neither a whole nor a half second; e.g. 12000 becomes 12001, 12500
// becomes 12501, and 12345 stays. The two excluded values lie 500 apart, so one step forward is
// always enough.
std::int64_t World::land(std::int64_t ms) {
    while (floorDiv(ms, 1000) * 1000 == ms || floorDiv(ms - 500, 1000) * 1000 == ms - 500)
        ++ms;
    return ms;
}

// Only the beating copy is asked; compareRuns and the journal check keep the resting copy in
// agreement.
bool World::powerWaiting() const { return beating_.sim->powerRequestWaiting() || beating_.sim->powerCheckWaiting(); }

// Whether a wait was pending is taken before time passes, and the model's interval records it in
// its last flag.
void World::passTime(std::int64_t ms) {
    const std::int64_t from = nowMs();
    const bool free = !powerWaiting();
    both("letting time pass", [ms](Side &s) {
        s.sim->advance(Ms(ms));
        return s.sim->nowMs();
    });
    model_.addInterval(from, nowMs(), true, free);
    simulatedMs_ += ms;
}

// A check whose answer is slow or never comes holds the step until the wait
// is over, as the real platform holds the user's input meanwhile.
void World::completeCheckWaits() {
    // Advances both copies in 500 ms slices until neither has a check pending; e.g. a Slow answer
    // of 1500 ms takes three slices. These intervals are never marked free.
    while (beating_.sim->powerCheckWaiting() || resting_.sim->powerCheckWaiting()) {
        const std::int64_t from = nowMs();
        both("waiting for a check", [](Side &s) {
            s.sim->advance(Ms(500));
            return s.sim->nowMs();
        });
        model_.addInterval(from, nowMs(), true, false);
        simulatedMs_ += 500;
    }
}

// Seven texts: the five Absolute fields, then the two Delay fields, as the main window shows them
// now.
std::vector<std::string> World::fieldTexts() {
    std::vector<std::string> texts;
    for (Name f : kAbsoluteFields)
        texts.push_back(sim().text(kMain, f).toUtf8());
    for (Name f : kDelayFields)
        texts.push_back(sim().text(kMain, f).toUtf8());
    return texts;
}

// An action with no scripted answer is treated as CheckAnswer::Yes; a check answer that gives no
// PowerCheck gives no availability at all.
std::optional<PowerAvailability> World::availability(PowerAction a) const {
    auto it = checkScript_.find(a);
    const std::optional<PowerCheck> c = checkOf(it == checkScript_.end() ? CheckAnswer::Yes : it->second);
    return c ? std::optional<PowerAvailability>(c->availability) : std::nullopt;
}

// An action with no scripted answer is taken to succeed.
bool World::answersOk(PowerAction a) const {
    auto it = powerScript_.find(a);
    return it == powerScript_.end() || it->second == PowerAnswer::Ok;
}

// Predicts from the world's own zone and the copy's current instant, with whatever availability
// has been scripted for the action.
Prediction World::predictArming(ScheduledAction action, bool absolute, const std::vector<std::string> &fields) {
    return explore::predictArming(action, absolute, fields, sim().instantNow(), zoneAt(zone_),
                                  availability(powerActionOf(action)));
}

// ---- Steps -------------------------------------------------------------------------------

namespace {

// What the user (or the desktop, on the user's behalf) brings: the runtime
// puts it off while a power request or check waits for its answer.
bool fromUser(Act a) {
    // Steps that come from the machine, the clock or the platform script are absent here, so they
    // are never put off by a wait.
    switch (a) {
    case Act::ChooseMode:
    case Act::Type:
    case Act::FillMoment:
    case Act::Click:
    case Act::DismissBox:
    case Act::CloseAbout:
    case Act::Tray:
    case Act::MenuItem:
    case Act::DismissMenu:
    case Act::CountdownButton:
    case Act::Command:
    case Act::SessionEnd: return true;
    default: return false;
    }
}

} // namespace

// The step is carried out first; only the outermost call then drains the queue of put-off steps.
void World::perform(const Step &step) {
    carryOut(step, false);
    // What a wait put off comes now that it is over, in order, each a step of
    // its own (in the same millisecond, after the handler that waited): as
    // the runtime replays it. One that waits again puts off the rest anew.
    if (replaying_)
        return;
    // Guards the drain loop so it is never entered again while it is running.
    replaying_ = true;
    // The loop stops as soon as a replayed step starts a new wait, leaving the rest queued for a
    // later step; once the program has ended, the queue is dropped.
    while (!putOff_.empty() && !powerWaiting() && !model_.ended) {
        const Step next = putOff_.front();
        putOff_.erase(putOff_.begin());
        carryOut(next, true);
    }
    if (model_.ended)
        putOff_.clear();
    replaying_ = false;
}

void World::carryOut(const Step &step, bool replayed) {
    // Every step, replayed ones included, gets the next number in the trace.
    ++steps_;
    std::ostringstream line;
    line << steps_ << ". " << (replayed ? "(put off until now) " : "") << step;
    trace_.push_back(line.str());
    // Expectations never carry over from one step to the next.
    ctx_ = StepContext{};
    ctx_.step = &step;
    // The step's start time and first interval bound where positionOf looks, and the zero-length
    // interval marks where this step begins.
    stepStartMs_ = nowMs();
    stepFirstInterval_ = model_.intervalCount();
    model_.addInterval(nowMs(), nowMs(), false, false);
    // Whether a box stood open before the step decides whether a command must be refused.
    ctx_.boxOpenAtStart = sim().messageBoxOpen();

    // After the end only the time steps move the clock, so the trace shows that nothing more
    // happens; every other step does nothing.
    if (model_.ended) {
        // Nothing may happen any more; the time steps still run, to show it.
        if (step.act == Act::Advance || step.act == Act::AdvanceNearDue)
            passTime(land(nowMs() + step.ms) - nowMs());
        afterStep();
        return;
    }
    // A user's step during a wait is queued rather than performed, and replayed later by perform.
    if (fromUser(step.act) && powerWaiting()) {
        trace_.back() += "   (put off: a power request waits for its answer)";
        putOff_.push_back(step);
        ++reached().putOff;
        afterStep();
        return;
    }

    switch (step.act) {
    case Act::Advance: passTime(land(nowMs() + step.ms) - nowMs()); break;
    case Act::AdvanceNearDue: {
        // Up to shortly before the countdown, the notice or the request is
        // due, where no more than two hours away; a few seconds otherwise.
        std::int64_t to = nowMs() + step.ms;
        const Expectation &e = model_.expect;
        if (e.kind != Expectation::Kind::None && e.kind != Expectation::Kind::CountdownEnds &&
            e.dueMs - step.ms > nowMs() && e.dueMs - step.ms - nowMs() <= 2 * 3600 * 1000)
            to = e.dueMs - step.ms;
        passTime(land(to) - nowMs());
        break;
    }
    case Act::ShiftClock:
    case Act::Suspend:
    case Act::NearZoneChange: changeClock(step); break;
    case Act::SetZone:
        // Only counted when a schedule is armed.
        reached().zoneChangedWhileArmed += model_.armed ? 1 : 0;
        zone_ = step.index;
        // Recorded so checkPresentation waits for a beat after the change before comparing the
        // status line word for word.
        zoneChangedAt_ = Position{stepFirstInterval_, nowMs()};
        both("changing the zone", [&](Side &s) {
            s.sim->setZone(zoneAt(step.index));
            return true;
        });
        break;
    case Act::ChooseMode:
        note(both("a mode click",
                  [&](Side &s) { return s.sim->click(kMain, step.index == 0 ? kRadioAbsolute : kRadioDelay); }));
        break;
    case Act::Type: {
        // Resolved against the current local moment, so "month + 1" in December types 13.
        const std::string text = step.typed.resolve(now());
        trace_.back() += "   ('" + text + "')";
        note(both("typing", [&](Side &s) { return s.sim->retype(kMain, step.name, text); }));
        break;
    }
    case Act::FillMoment: fillMoment(step); break;
    case Act::Click: click(step); break;
    case Act::DismissBox: note(both("dismissing a box", [](Side &s) { return s.sim->dismissMessageBox(); })); break;
    case Act::CloseAbout:
        // Recorded so process accepts the About window's close record as the user's doing.
        ctx_.aboutCloses = both("closing About", [](Side &s) { return s.sim->closeWindow(kAbout); });
        note(ctx_.aboutCloses);
        break;
    case Act::Tray:
        both("a tray click", [&](Side &s) {
            s.sim->trayEvent(static_cast<TrayClick>(step.index));
            return true;
        });
        break;
    case Act::MenuItem: menuItem(step); break;
    case Act::DismissMenu:
        both("dismissing the menu", [](Side &s) {
            s.sim->dismissMenu();
            return true;
        });
        break;
    case Act::CountdownButton: {
        // The cancel and 立即关机 expectations are set only when the click was taken; request then
        // looks for the shutdown at exactly this step's start.
        const bool accepted = both("a countdown button", [&](Side &s) {
            return s.sim->click(kCountdown, step.index == 0 ? kCountdownCancel : kCountdownNow);
        });
        note(accepted);
        ctx_.cancel = accepted && step.index == 0;
        ctx_.countdownNow = accepted && step.index == 1;
        break;
    }
    case Act::Command: command(step); break;
    case Act::ScriptCheck: {
        // The index is read as a CheckAnswer; a Slow answer arrives after 1500 ms and every other
        // answer at once. The world keeps the script for its own predictions.
        const auto answer = static_cast<CheckAnswer>(step.index);
        checkScript_[step.action] = answer;
        both("scripting a check", [&](Side &s) {
            s.sim->scriptPowerCheck(step.action, checkOf(answer), answer == CheckAnswer::Slow ? Ms(1500) : Ms(0));
            return true;
        });
        break;
    }
    case Act::ScriptPower: {
        const auto answer = static_cast<PowerAnswer>(step.index);
        // Kept so answersOk can say how a request of this action ends.
        powerScript_[step.action] = answer;
        both("scripting a request", [&](Side &s) {
            s.sim->scriptPower(step.action, resultOf(answer));
            return true;
        });
        break;
    }
    case Act::HoldRequests:
        // Read by request to decide whether a request is modelled as waiting for its answer.
        holdRequests_ = step.index != 0;
        both("holding requests", [&](Side &s) {
            s.sim->holdPowerRequests(step.index != 0);
            return true;
        });
        break;
    case Act::AnswerRequest: answer(); break;
    case Act::TrayHost:
        // Read by checkPresentation: while armed, the window must be reachable from the tray or on
        // the screen.
        trayAvailable_ = step.index != 0;
        both("the tray host", [&](Side &s) {
            s.sim->setTrayAvailable(step.index != 0);
            return true;
        });
        break;
    case Act::SessionEnd:
        // Set before the close, so finishStep accepts the program's end.
        ctx_.endExpected = true;
        both("the session's end", [](Side &s) {
            s.sim->closeBySystem(kMain);
            return true;
        });
        break;
    }
    afterStep();
}

// A refusal is only marked in the trace; expectations are left to the caller.
void World::note(bool accepted) {
    if (!accepted)
        trace_.back() += "   (refused)";
}

void World::changeClock(const Step &step) {
    std::int64_t by = step.ms;
    if (step.act == Act::NearZoneChange) {
        // The next change of the zone's offset within a year, to the second.
        const PosixZone zone = zoneAt(zone_);
        const std::int64_t from = sim().instantNow();
        std::int64_t lo = from, hi = from;
        const int offset = zone.offsetAt(from);
        // Scans forward a day at a time, for at most 400 days, for a day whose offset differs.
        while (hi - from < 400LL * 86400 && zone.offsetAt(hi) == offset)
            hi += 86400;
        // No change within the scanned range: the step does nothing besides the trace note.
        if (zone.offsetAt(hi) == offset) {
            trace_.back() += "   (no change ahead)";
            return;
        }
        // Bisects the last day for the first second of the new offset: lo always keeps the old
        // offset and hi the new one. By then keeps the current millisecond within its second; e.g.
        // a change at 1000000 s, step.ms 5000 and now 999000123 ms give 995000 before landing.
        lo = hi - 86400;
        while (lo + 1 < hi) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            (zone.offsetAt(mid) == offset ? lo : hi) = mid;
        }
        by = (hi * 1000 - step.ms) + msInSecond(nowMs()) - nowMs();
    }
    by = land(nowMs() + by) - nowMs();
    const bool sleeping = step.act == Act::Suspend;
    // Counted only while something is armed, as a sleep or as a clock change.
    if (model_.armed)
        ++(sleeping ? reached().sleptWhileArmed : reached().clockSetWhileArmed);
    // A sleep advances the copy as a suspended machine; the other acts set the wall clock forward
    // or back.
    both(sleeping ? "a sleep" : "setting the clock", [&](Side &s) {
        if (sleeping)
            s.sim->sleep(Ms(by));
        else
            s.sim->shiftClock(Ms(by));
        return s.sim->nowMs();
    });
    // Marks the jump with a zero-length interval in the model.
    model_.addInterval(nowMs(), nowMs(), false, false);
}

void World::fillMoment(const Step &step) {
    // The target moment is now plus whole seconds of ms, shown in local time; its seconds are
    // dropped, since no field takes them.
    const DateTime at = sim().localOf(sim().instantNow() + step.ms / 1000);
    const int parts[5]{at.year, at.month, at.day, at.hour, at.minute};
    std::string shown;
    bool all = true;
    for (std::size_t i = 0; i < kAbsoluteFields.size(); ++i) {
        char text[8];
        // A nonzero index pads month, day, hour and minute to two digits, e.g. "2026 03 08 01 57"
        // rather than "2026 3 8 1 57"; the year is never padded.
        std::snprintf(text, sizeof(text), step.index && i > 0 ? "%02d" : "%d", parts[i]);
        shown += (i ? " " : "") + std::string(text);
        // `both` comes before `&& all`, so every field is typed on both copies even after an
        // earlier one was refused.
        all = both("typing", [&](Side &s) { return s.sim->retype(kMain, kAbsoluteFields[i], text); }) && all;
    }
    trace_.back() += "   ('" + shown + "')";
    note(all);
}

void World::click(const Step &step) {
    const std::string &name = step.name;
    // The calendar hotspot is pressed, not clicked, and sets no expectation.
    if (name == kCalendarHotspot) {
        note(both("a press", [&](Side &s) { return s.sim->press(kMain, name); }));
        return;
    }
    StepContext expect;
    // The prediction reads the chosen mode's fields before the click, since the click may change
    // the window.
    if (const std::optional<ScheduledAction> action = actionOfButton(name)) {
        const std::vector<std::string> texts = fieldTexts();
        const bool absolute = sim().checked(kMain, kRadioAbsolute);
        const std::vector<std::string> fields = absolute ? std::vector<std::string>(texts.begin(), texts.begin() + 5)
                                                         : std::vector<std::string>(texts.begin() + 5, texts.end());
        expect.arming = predictArming(*action, absolute, fields);
    } else if (name == kQuickShutdown || name == kQuickRestart || name == kLogOff) {
        const PowerAction a = name == kQuickShutdown  ? PowerAction::Shutdown
                              : name == kQuickRestart ? PowerAction::Restart
                                                      : PowerAction::LogOff;
        // The quick shutdown and restart buttons end the program once their request succeeds; log
        // off does not.
        quick(expect, a, a != PowerAction::LogOff);
    } else if (name == kCancelButton) {
        expect.cancel = true;
    } else if (name == kAboutButton) {
        expect.aboutOpens = true;
    } else if (name == kClose) {
        expect.endExpected = true;
    }
    const bool accepted = both("a click", [&](Side &s) { return s.sim->click(kMain, name); });
    note(accepted);
    // Expectations replace ctx_ only when the click was taken, keeping the step and its box state.
    if (accepted) {
        // Arming buttons are locked while armed, so such a click being taken fails the history.
        if (expect.arming && model_.armed)
            fail("An arming button took a click while something was armed (its buttons are locked then).");
        expect.step = ctx_.step;
        expect.boxOpenAtStart = ctx_.boxOpenAtStart;
        ctx_ = expect;
    }
    // A slow or unanswered check is waited out inside this step, so its record belongs to it.
    completeCheckWaits();
}

// An immediate action: its check first (not for logging off), its request
// unless the platform says it cannot; the quick buttons end the program once
// it is done.
void World::quick(StepContext &c, PowerAction a, bool endsOnSuccess) {
    // Log off skips its check. A request is allowed unless the scripted check says NotAvailable or
    // NotAllowed; no availability at all also allows it.
    c.quick = a;
    c.quickChecks = a != PowerAction::LogOff;
    const std::optional<PowerAvailability> av = availability(a);
    c.quickMayRequest =
        !c.quickChecks || !(av == PowerAvailability::NotAvailable || av == PowerAvailability::NotAllowed);
    c.quickEndsOnSuccess = endsOnSuccess;
}

// Menu items for immediate actions never expect the program to end; Exit does, and any other item
// expects nothing.
void World::menuItem(const Step &step) {
    const auto item = static_cast<MenuId>(step.index);
    StepContext expect;
    switch (item) {
    case MenuId::ShutdownNow: quick(expect, PowerAction::Shutdown, false); break;
    case MenuId::RestartNow: quick(expect, PowerAction::Restart, false); break;
    case MenuId::HibernateNow: quick(expect, PowerAction::Hibernate, false); break;
    case MenuId::LogOff: quick(expect, PowerAction::LogOff, false); break;
    case MenuId::Exit: expect.endExpected = true; break;
    default: break;
    }
    const bool accepted = both("a menu choice", [&](Side &s) { return s.sim->selectMenuItem(item); });
    note(accepted);
    if (accepted) {
        expect.step = ctx_.step;
        expect.boxOpenAtStart = ctx_.boxOpenAtStart;
        ctx_ = expect;
    }
    completeCheckWaits();
}

void World::command(const Step &step) {
    std::string line = step.rawLine;
    std::optional<cli::Command> c;
    // An empty raw line means the request is built from verb and WHEN, and only scheduling verbs
    // carry a WHEN; a given raw line is parsed and may fail.
    if (line.empty()) {
        c = cli::Command{step.verb, {}};
        if (actionOfVerb(step.verb))
            c->when = step.when.resolve(now());
        line = cli::requestLine(*c);
        trace_.back() += "   ('" + line + "')";
    } else {
        c = cli::parseRequest(line);
    }
    ctx_.isCommand = true;
    Expected answer; // what the command must answer
    // The expected answer is decided in this order: malformed, status, a box open at the step's
    // start, cancel, and finally arming, which counts as refused unless predicted to arm.
    if (!c) {
        answer = Expected::Malformed;
    } else if (c->verb == cli::Verb::Status) {
        answer = Expected::Status;
    } else if (ctx_.boxOpenAtStart) {
        // A user cannot press a button while a box stands open; a command
        // does not either (the box's handler has steps still to take).
        answer = Expected::Refused;
        ++reached().commandsRefusedForABox;
    } else if (c->verb == cli::Verb::Cancel) {
        answer = Expected::Cancelled;
        // A cancel must disarm only when something is armed or a countdown is open.
        ctx_.cancel = model_.armed.has_value() || model_.countdownOpen;
    } else {
        answer = Expected::Refused;
        const ScheduledAction action = *actionOfVerb(c->verb);
        const std::optional<cli::WhenFields> when = cli::parseWhen(c->when, now());
        // Arming by command is expected to fail while armed, while About is open, or when the WHEN
        // does not parse.
        if (!model_.armed && !model_.aboutOpen && when) {
            // The parsed WHEN is mapped to the fields a user would type in its mode.
            const std::vector<std::pair<Name, std::string>> typed =
                when->delay ? std::vector<std::pair<Name, std::string>>{{kEditDelayHours, when->delayHours},
                                                                        {kEditDelayMinutes, when->delayMinutes}}
                            : std::vector<std::pair<Name, std::string>>{{kEditYear, when->year},
                                                                        {kEditMonth, when->month},
                                                                        {kEditDay, when->day},
                                                                        {kEditHour, when->hour},
                                                                        {kEditMinute, when->minute}};
            bool typable = true;
            std::vector<std::string> fields;
            for (const auto &[field, text] : typed) {
                // A text longer than the field takes, or one the field refuses (e.g. month "13"),
                // leaves the answer as Refused.
                if (static_cast<int>(text.size()) > maxLength(field) || fieldRefuses(field, text)) {
                    typable = false;
                    break;
                }
                fields.push_back(text);
            }
            if (typable) {
                // The prediction is kept even when it refuses, so any arming record is checked
                // against it.
                ctx_.arming = predictArming(action, !when->delay, fields);
                if (ctx_.arming->arms)
                    answer = Expected::Armed;
            }
        }
    }

    // Each copy runs the request as the user; the shared holder lets its answer be filled in
    // whenever the request finishes, and it stays empty without an answer.
    std::vector<std::shared_ptr<std::optional<cli::Answer>>> results;
    for (Side *side : {&beating_, &resting_}) {
        auto result = std::make_shared<std::optional<cli::Answer>>();
        results.push_back(result);
        side->sim->runAsUser([side, result, line] { *result = answerRequest(*side->sim, *side->shared, line); });
    }
    // Waits out checks so both answers can be in before they are compared.
    completeCheckWaits();
    const cli::Answer got = both("a command's answer", [&](Side &s) {
        // A missing answer becomes status -1 with "no answer", which matches no expected answer.
        return results[&s == &beating_ ? 0 : 1]->value_or(cli::Answer{-1, {}, {"no answer"}});
    });
    trace_.back() += "   -> " + show(got);
    ctx_.answer = got;
    ctx_.expectedAnswer = answer;
}

// Releases the latest held request on both copies; the model must know of a waiting one.
void World::answer() {
    const bool accepted = both("answering a request", [](Side &s) { return s.sim->answerPowerRequest(); });
    note(accepted);
    if (!accepted)
        return;
    if (!model_.waiting)
        fail("A request was answered that the model did not know was waiting.");
    const Waiting w = *model_.waiting;
    model_.waiting.reset();
    ++reached().waitedForAnswer;
    const bool ok = answersOk(w.action);
    switch (w.kind) {
    // A quick action ends the program if its answer is Ok and it ends on success; a refused
    // scheduled request disarms; a hibernation notice's request always disarms.
    case Waiting::Kind::Quick: ctx_.endExpected = ok && w.endsOnSuccess; break;
    case Waiting::Kind::Scheduled: model_.disarmFollows = !ok; break;
    case Waiting::Kind::Notice: model_.disarmFollows = true; break;
    }
}

// ---- After every step --------------------------------------------------------------------

std::string World::at(std::int64_t ms) {
    // A moment as the copy shows it locally, with milliseconds, for traces and messages.
    const DateTime t = sim().momentOf(ms);
    char text[48];
    std::snprintf(text, sizeof(text), "%s.%03lld", stamp(t).c_str(), static_cast<long long>(msInSecond(ms)));
    return text;
}

// Searches the step's intervals newest first for one with from < ms <= to, so a happening at an
// interval's exact start belongs to the one before it. Anything unmatched falls in the step's
// first interval.
Position World::positionOf(std::int64_t ms) const {
    for (std::size_t i = model_.intervalCount(); i-- > stepFirstInterval_;) {
        const Interval &iv = model_.interval(i);
        if (iv.fromMs < ms && ms <= iv.toMs)
            return Position{i, ms};
    }
    return Position{stepFirstInterval_, ms};
}

void World::afterStep() {
    // The resting copy is settled before its record is read, so both copies are compared at the
    // same point.
    if (!resting_.sim->finished())
        resting_.sim->settleBeats();
    // The same record, at the same moments, on both runs.
    const auto &jb = beating_.sim->journal();
    const auto &jr = resting_.sim->journal();
    // Only happenings recorded since the last step are compared and processed.
    const std::vector<SimRuntime::Happening> newB(jb.begin() + static_cast<std::ptrdiff_t>(beating_.journalSeen),
                                                  jb.end());
    const std::vector<SimRuntime::Happening> newR(jr.begin() + static_cast<std::ptrdiff_t>(resting_.journalSeen),
                                                  jr.end());
    beating_.journalSeen = jb.size();
    resting_.journalSeen = jr.size();
    for (const SimRuntime::Happening &h : newB)
        trace_.push_back("      " + at(h.atMs) + "  " + h.what);
    // The records must match exactly, moments included.
    if (newB != newR) {
        std::ostringstream out;
        out << "Resting and beating every second give different records. While resting:";
        for (const SimRuntime::Happening &h : newR)
            out << "\n      " << at(h.atMs) << "  " << h.what;
        if (newR.empty())
            out << " nothing.";
        out << "\nWhile beating every second: see the last step below.";
        fail(out.str());
    }
    // Processed only after both copies agreed, so the model follows a single record.
    for (const SimRuntime::Happening &h : newB)
        process(h);
    // The step's outcome is checked before the two copies' screens are compared.
    finishStep();
    compareRuns();
}

void World::process(const SimRuntime::Happening &h) {
    const Position pos = positionOf(h.atMs);
    const std::string &what = h.what;
    auto late = [&](const char *event) {
        if (const std::optional<Position> d = model_.deadline(); d && *d < pos)
            fail(std::string(event) + " came late: it was due at " + at(d->ms) + ", and came at " + at(h.atMs) + ".");
    };
    auto require = [&](bool ok, const std::string &why) {
        if (!ok)
            fail(why + " (at " + at(h.atMs) + ").");
    };

    // A tray record reads "tray N tooltip": one icon digit at index 5, the tooltip from index 7.
    if (startsWith(what, "tray ")) {
        const int icon = what[5] - '0';
        const std::string tooltip = what.substr(7);
        // fail throws, so each require stops the history before a later line can use what it
        // checks, such as ctx_.arming below.
        if (icon == static_cast<int>(TrayIcon::Armed)) {
            require(!model_.armed, "Armed again while armed");
            require(ctx_.arming.has_value(), "Armed without an arming click or command");
            require(ctx_.arming->arms, "Armed, though the model says nothing should be: " + ctx_.arming->why);
            require(!(ctx_.isCommand && ctx_.boxOpenAtStart),
                    "A command armed while one of the window's message boxes was open");
            require(tooltip == armedTooltip(ctx_.arming->action), "Armed with the wrong tooltip '" + tooltip + "'");
            ctx_.armedSeen = true;
            model_.arm(ctx_.arming->schedule, pos, zoneAt(zone_));
            zoneChangedAt_.reset();
            ++reached().armings;
            reached().armedByCommand += ctx_.isCommand ? 1 : 0;
        } else if (icon == static_cast<int>(TrayIcon::Idle) && model_.armed) {
            require(ctx_.cancel || model_.disarmFollows, "Disarmed without a cancel or a refusal");
            require(!(ctx_.isCommand && ctx_.boxOpenAtStart),
                    "A command disarmed while one of the window's message boxes was open");
            ctx_.disarmSeen = true;
            reached().cancels += ctx_.cancel ? 1 : 0;
            reached().refusedAndDisarmed += ctx_.cancel ? 0 : 1;
            model_.disarm();
        }
        return;
    }
    if (what == std::string("open ") + std::string(kCountdown)) {
        const std::optional<Schedule> &s = model_.armed;
        require(s && s->countdown && !model_.requested && !model_.countdownOpen &&
                    model_.expect.kind == Expectation::Kind::Countdown,
                "A countdown opened that the model does not expect");
        // The countdown may open at the earliest 1 ms after ten seconds before the target, e.g.
        // target 1000 s gives 990001 ms.
        require(h.atMs >= (s->target - 10) * 1000 + 1,
                "The countdown opened early, before " + at((s->target - 10) * 1000 + 1));
        late("The countdown");
        ++reached().countdowns;
        model_.countdownOpen = true;
        model_.countdownOpenedAt = pos;
        // From now on, the countdown's end is what the model waits for.
        model_.expect = {Expectation::Kind::CountdownEnds, 0, pos};
        return;
    }
    if (what == std::string("close ") + std::string(kCountdown)) {
        require(model_.countdownOpen, "A countdown closed that was not open");
        // Closed by its buttons: 立即关机 closes it once its request is
        // answered, which may take a while (it counts on meanwhile).
        if ((ctx_.cancel && h.atMs == stepStartMs_) || model_.closedByNow) {
            model_.countdownOpen = false;
            model_.closedByNow = false;
            return;
        }
        const std::optional<Position> d = model_.deadline();
        require(model_.expect.kind == Expectation::Kind::CountdownEnds && d && !(pos < *d),
                "The countdown closed before its tenth beat");
        late("The countdown's end");
        // The model decides what comes after the countdown has run out.
        model_.countdownRanOut(pos, h.atMs);
        ++reached().countdownsRunOut;
        reached().countdownsAgain += model_.expect.kind == Expectation::Kind::Countdown ? 1 : 0;
        return;
    }
    if (what == std::string("open ") + std::string(kHibernateNotice)) {
        const std::optional<Schedule> &s = model_.armed;
        require(s && s->action == ScheduledAction::Hibernate && !model_.requested && !model_.noticeOpen &&
                    model_.expect.kind == Expectation::Kind::Notice,
                "A hibernation notice opened that the model does not expect");
        require(h.atMs >= (s->target - s->noticeLead) * 1000 + 1, "The hibernation notice opened early");
        late("The hibernation notice");
        ++reached().notices;
        model_.noticeOpen = true;
        // After the notice, its request is expected, due at the moment the notice opened.
        model_.expect = {Expectation::Kind::Request, h.atMs, Position{pos.interval, h.atMs - 1}};
        return;
    }
    if (what == std::string("close ") + std::string(kHibernateNotice)) {
        // The notice may close only after its request was made and answered.
        require(model_.noticeOpen && model_.requested && !model_.waiting,
                "The hibernation notice closed before its request was answered");
        model_.noticeOpen = false;
        return;
    }
    if (what == std::string("open ") + std::string(kAbout)) {
        require(ctx_.aboutOpens && !model_.aboutOpen, "About opened without its button");
        model_.aboutOpen = true;
        return;
    }
    if (what == std::string("close ") + std::string(kAbout)) {
        require(ctx_.aboutCloses && model_.aboutOpen, "About closed without the user closing it");
        model_.aboutOpen = false;
        return;
    }
    if (startsWith(what, "check ")) {
        // The action follows "check " as a number.
        const auto action = static_cast<PowerAction>(std::stoi(what.substr(6)));
        require(!(ctx_.isCommand && ctx_.boxOpenAtStart),
                "A command went ahead while one of the window's message boxes was open (it asked the platform "
                "about action " +
                    std::to_string(static_cast<int>(action)) + ")");
        // A check is matched first to the step's arming, then to its quick action, and each only
        // once; any other check fails the history.
        if (ctx_.arming && ctx_.arming->checks && !ctx_.checkSeen && powerActionOf(ctx_.arming->action) == action) {
            ctx_.checkSeen = true;
            return;
        }
        if (ctx_.quick && ctx_.quickChecks && !ctx_.quickCheckSeen && *ctx_.quick == action) {
            ctx_.quickCheckSeen = true;
            return;
        }
        fail("A check of action " + std::to_string(static_cast<int>(action)) + " the model does not expect (at " +
             at(h.atMs) + ").");
    }
    if (startsWith(what, "power ")) {
        request(static_cast<PowerAction>(std::stoi(what.substr(6))), pos, h.atMs);
        return;
    }
}

// A request is matched in order against the step's quick action, 立即关机, and finally the armed
// schedule.
void World::request(PowerAction action, Position pos, std::int64_t ms) {
    auto require = [&](bool ok, const std::string &why) {
        if (!ok)
            fail(why + " (a request of action " + std::to_string(static_cast<int>(action)) + " at " + at(ms) + ").");
    };
    // A held request is recorded as waiting; otherwise its scripted answer decides at once.
    const bool held = holdRequests_;
    if (ctx_.quick && *ctx_.quick == action && !ctx_.quickRequestSeen) {
        ctx_.quickRequestSeen = true;
        ++reached().immediateRequests;
        require(ctx_.quickMayRequest, "Asked for, though the platform says it cannot be done");
        if (held)
            model_.waiting = Waiting{Waiting::Kind::Quick, action, ctx_.quickEndsOnSuccess};
        else if (answersOk(action) && ctx_.quickEndsOnSuccess)
            ctx_.endExpected = true;
        return;
    }
    // 立即关机's shutdown must come in the step's first millisecond and only once.
    if (ctx_.countdownNow && action == PowerAction::Shutdown && !ctx_.nowSeen && ms == stepStartMs_) {
        ctx_.nowSeen = true;
        require(model_.armed && model_.armed->action == ScheduledAction::Shutdown && !model_.requested &&
                    model_.countdownOpen,
                "立即关机 asked for a shutdown the model does not expect");
        model_.requested = true;
        model_.closedByNow = true;
        model_.expect = {};
        ++reached().requestsByNow;
        if (held)
            model_.waiting = Waiting{Waiting::Kind::Scheduled, action, false};
        else
            model_.disarmFollows = !answersOk(action);
        return;
    }
    require(model_.armed.has_value(), "A request while nothing is armed");
    const Schedule s = *model_.armed;
    require(!model_.requested, "A second request for one arming");
    require(powerActionOf(s.action) == action, "A request for another action than the armed one");
    // Hibernation is exempt because its request follows the notice, which opens before the target.
    require(ms >= s.target * 1000 + 1 || s.action == ScheduledAction::Hibernate,
            "A request before the target " + at(s.target * 1000));
    require(model_.expect.kind == Expectation::Kind::Request,
            std::string("A request while the model waits for ") + nameOf(model_.expect.kind));
    if (const std::optional<Position> d = model_.deadline(); d && *d < pos)
        fail("The arming's request came late: it was due at " + at(d->ms) + ", and came at " + at(ms) + ".");
    model_.requested = true;
    model_.expect = {};
    ++reached().scheduledRequests;
    // Hibernation always disarms after its request; other actions disarm only when refused.
    const bool notice = s.action == ScheduledAction::Hibernate;
    if (held)
        model_.waiting = Waiting{notice ? Waiting::Kind::Notice : Waiting::Kind::Scheduled, action, false};
    else
        model_.disarmFollows = notice || !answersOk(action);
}

// Checks everything the step should have done, then what must have come by now, then the screen.
void World::finishStep() {
    // The program ends only where the user or the system ended it.
    const bool ended = beating_.sim->ended();
    if (ended != model_.ended) {
        if (ended && !ctx_.endExpected)
            fail("The program ended without anyone ending it.");
        reached().ended += ended ? 1 : 0;
        model_.ended = ended;
    }
    if (ctx_.endExpected && !ended)
        fail("The program did not end.");
    // An ended program has nothing armed or expected, and the presentation is no longer checked.
    if (ended) {
        model_.armed.reset();
        model_.expect = {};
        return;
    }
    // What the step should have brought about.
    if (ctx_.arming && ctx_.arming->checks && !ctx_.checkSeen && !powerWaiting())
        fail("The arming did not ask the platform first.");
    if (ctx_.arming && ctx_.arming->arms && !ctx_.armedSeen)
        fail("The arming was refused; the model expected it to arm.");
    if (ctx_.quick && ctx_.quickMayRequest && !ctx_.quickRequestSeen && !powerWaiting())
        fail("The immediate action made no request.");
    if (ctx_.cancel && !ctx_.disarmSeen && !model_.requested)
        fail("The cancel did not disarm.");
    // Disarming after a refusal or a notice must follow within the step unless the request still
    // waits.
    if (model_.disarmFollows && !model_.waiting)
        fail("The schedule stays armed after its request was refused (or after the hibernation notice).");
    if (ctx_.isCommand)
        checkAnswer();
    // What must have come by now.
    if (const std::optional<Position> d = model_.deadline())
        fail(std::string(nameOf(model_.expect.kind)) + " was due at " + at(d->ms) + " and has not come by " +
             at(nowMs()) + ".");
    checkPresentation();
}

// Errors answer status 2 with a reason, successes status 0; an arming answers two lines, the
// second naming the armed target.
void World::checkAnswer() {
    const cli::Answer &a = ctx_.answer;
    auto require = [&](bool ok, const std::string &why) {
        if (!ok)
            fail("The command's answer is wrong: " + why + " (" + show(a) + ").");
    };
    switch (ctx_.expectedAnswer) {
    case Expected::Malformed: require(a.status == 2 && !a.err.empty(), "a malformed request is an error"); break;
    case Expected::Status: break; // checked with every step
    case Expected::Cancelled: require(a.status == 0, "a cancel succeeds"); break;
    case Expected::Refused: require(a.status == 2 && !a.err.empty(), "refused, with a reason"); break;
    case Expected::Armed:
        require(a.status == 0 && a.out.size() == 2, "armed");
        require(a.out[1] == "目标时间 Target: " + stamp(localOf(model_.armed ? model_.armed->target : 0)),
                "the target");
        break;
    case Expected::None: break;
    }
}

// Local time is the instant plus the zone's offset at that instant.
DateTime World::localOf(std::int64_t instant) const {
    const PosixZone zone = zoneAt(zone_);
    return fromCivilSeconds(instant + zone.offsetAt(instant));
}

// Compares what the copy shows with the model: lock state, tray, status line, open windows, the
// countdown and --status.
void World::checkPresentation() {
    SimRuntime &s = sim();
    const bool armedShown = s.visible(kMain, kCancelButton);
    if (armedShown != model_.armed.has_value())
        fail(armedShown ? "The window shows something armed; the model has nothing armed."
                        : "The model has a schedule armed; the window does not show it.");
    const std::optional<SimRuntime::TrayRecord> tray = s.trayNow();
    if (!tray)
        fail("No tray icon while the program runs.");
    const std::string statusLine = s.text(kMain, kStatusLine).toUtf8();
    if (model_.armed) {
        const Schedule &a = *model_.armed;
        if (tray->icon != TrayIcon::Armed || tray->tooltip.toUtf8() != armedTooltip(a.action))
            fail("Armed, but the tray shows " + tray->tooltip.toUtf8());
        for (Name c : {kRadioAbsolute, kRadioDelay})
            if (!s.disabled(kMain, c))
                fail("Armed, but " + std::string(c) + " can be used.");
        for (Name c : kAbsoluteFields)
            if (!s.disabled(kMain, c))
                fail("Armed, but " + std::string(c) + " can be used.");
        for (Name c : kDelayFields)
            if (!s.disabled(kMain, c))
                fail("Armed, but " + std::string(c) + " can be used.");
        for (Name c : kActionButtons)
            if (!s.disabled(kMain, c))
                fail("Armed, but " + std::string(c) + " can be used.");
        if (!startsWith(statusLine, armedPrefix(a.action, a.delay)) ||
            !(s.textColor(kMain, kStatusLine) == palette::kRed))
            fail("Armed, but the status line reads '" + statusLine + "'.");
        // Word for word, once the watcher has seen the last change of zone
        // (on its next beat); it stops looking once it has made its request.
        if (!model_.requested && (!zoneChangedAt_ || model_.beatSince(*zoneChangedAt_))) {
            const PosixZone zone = zoneAt(zone_);
            const int targetOffset = zone.offsetAt(a.target), armedOffset = zone.offsetAt(a.armedAt);
            // A changed offset at the target (or, in delay mode, at arming) marks the status as
            // rewritten, and the flag is never cleared here.
            if (targetOffset != model_.targetOffset || (a.delay && armedOffset != model_.armedOffset)) {
                model_.targetOffset = targetOffset;
                model_.armedOffset = armedOffset;
                model_.statusRewritten = true;
            }
            const std::string expected = statusText(a, zone, model_.statusRewritten);
            if (statusLine != expected)
                fail("Armed, but the status line reads '" + statusLine + "'; the model expects '" + expected + "'.");
        }
        // Whoever armed it can see it and stop it.
        if (!(trayAvailable_ || s.shown(kMain)))
            fail("Armed, and the window can be reached neither from a tray nor on the screen.");
    } else {
        if (tray->icon != TrayIcon::Idle || tray->tooltip.toUtf8() != kIdleTooltip)
            fail("Nothing armed, but the tray shows " + tray->tooltip.toUtf8());
        for (Name c : kActionButtons)
            if (s.disabled(kMain, c))
                fail("Nothing armed, but " + std::string(c) + " is locked.");
        if (startsWithAnyArmedPrefix(statusLine))
            fail("Nothing armed, but the status line reads '" + statusLine + "'.");
    }
    // No window the model does not expect, and every one it expects.
    const std::pair<Name, bool> windows[] = {
        {kCountdown, model_.countdownOpen}, {kHibernateNotice, model_.noticeOpen}, {kAbout, model_.aboutOpen}};
    for (const auto &[w, expected] : windows)
        if (s.isLoaded(w) != expected)
            fail(std::string(w) + (expected ? " should be open." : " should not be open."));
    if (model_.countdownOpen &&
        !(s.shown(kCountdown) && s.visible(kCountdown, kCountdownCancel) && !s.disabled(kCountdown, kCountdownCancel)))
        fail("The countdown is open but its 取消关机 cannot be seen or used.");
    // It shows the seconds left: 10 as it opens, one less on each beat.
    if (model_.countdownOpen) {
        const std::string shows = s.text(kCountdown, kCountdownLabel).toUtf8();
        // Ten as it opens, one less per beat; e.g. three beats since opening must show "7".
        const std::string expected = std::to_string(10 - model_.beatsSince(model_.countdownOpenedAt, 10));
        if (shows != expected)
            fail("The countdown shows " + shows + "; " + expected + " seconds are left.");
    }
    // What --status tells.
    const cli::Answer answer = status(beating_);
    const cli::Answer expected =
        model_.armed ? cli::Answer{0, {statusLine, "目标时间 Target: " + stamp(localOf(model_.armed->target))}, {}}
                     : cli::Answer{0, {kNothingArmed}, {}};
    if (!(answer == expected))
        fail("--status answers '" + show(answer) + "'; the model expects '" + show(expected) + "'.");
}

// Runs the command in the program's own context rather than as a user's request.
cli::Answer World::status(Side &side) {
    cli::Answer answer;
    side.sim->runOnProgram([&] {
        answer = performCommand(*side.sim, *side.shared, cli::Command{cli::Verb::Status, {}});
    });
    return answer;
}

// A text picture of each copy's counters, box, menu, tray and every shown window's controls,
// timers left out, so two copies can be compared at once.
std::string World::seen(Side &side) {
    SimRuntime &s = *side.sim;
    std::ostringstream out;
    out << "ticks " << side.shared->elapsedTicks << " countdown " << side.shared->countdownStep << " box "
        << s.messageBoxOpen() << " menu " << (s.openMenu() ? static_cast<int>(*s.openMenu()) : -1);
    if (const std::optional<SimRuntime::TrayRecord> tray = s.trayNow())
        out << " tray " << static_cast<int>(tray->icon) << " " << tray->tooltip.toUtf8();
    for (const forms::WindowDef *def : forms::allWindows()) {
        if (!s.isLoaded(def->name) || !s.shown(def->name))
            continue;
        out << "\n[" << def->name << (s.minimized(def->name) ? " minimised" : "") << "]";
        for (const forms::ControlDef &c : def->controls) {
            const std::optional<ControlSnapshot> snap = s.inspectControl(def->name, c.name);
            if (!snap || c.kind == forms::Kind::Timer)
                continue;
            out << "\n " << c.name << " " << snap->visible << snap->disabled << snap->checked << " "
                << snap->text.toUtf8();
            if (snap->textColor)
                out << " rgb" << snap->textColor->r << "," << snap->textColor->g << "," << snap->textColor->b;
        }
    }
    return out.str();
}

void World::compareRuns() {
    // Once either copy has finished, nothing is left to compare.
    if (beating_.sim->finished() || resting_.sim->finished())
        return;
    const cli::Answer statusA = status(beating_), statusB = status(resting_);
    if (!(statusA == statusB))
        fail("--status answers differently: '" + show(statusA) + "' beating every second, '" + show(statusB) +
             "' resting.");
    const std::string a = seen(beating_), b = seen(resting_);
    if (a != b)
        fail("Resting and beating every second show the user different things. Beating every second:\n" + a +
             "\nResting:\n" + b);
}

// Never returns: it throws a rapidcheck failure carrying the message and every line of the trace.
void World::fail(const std::string &what) {
    std::ostringstream out;
    out << what << "\n\nThe history, each step with what the beating run recorded under it:\n";
    for (const std::string &line : trace_)
        out << "  " << line << "\n";
    throw rc::detail::CaseResult(rc::detail::CaseResult::Type::Failure, out.str());
}

} // namespace zax::explore
