#pragma once
// The real program twice on the simulated runtime, one run resting while
// nothing is shown and one beating every second, driven through the same
// history; beside them a model of what is armed and what must come next,
// and the promise checked after every step.
#include "Model.h"
#include "Steps.h"

#include "scheduling/SharedState.h"
#include "sim/SimRuntime.h"

#include <rapidcheck.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zax::explore {

// What a command must answer.
enum class Expected { None, Malformed, Status, Cancelled, Refused, Armed };

// What the step just done may bring about, and what of it came.
struct StepContext {
    const Step *step = nullptr;
    std::optional<Prediction> arming; // an arming click or command, as it should come out
    std::optional<PowerAction> quick; // an immediate action asked for
    bool quickChecks = false;         // ... asked about first
    bool quickMayRequest = false;     // ... and then requested
    bool quickEndsOnSuccess = false;  // ... ending the program once done (the quick buttons)
    bool cancel = false;              // a cancel took (取消, 取消关机, --cancel)
    bool countdownNow = false;        // 立即关机 took
    bool aboutOpens = false, aboutCloses = false;
    bool endExpected = false;
    bool boxOpenAtStart = false; // one of the window's message boxes was open
    bool isCommand = false;
    cli::Answer answer;
    Expected expectedAnswer = Expected::None;
    bool checkSeen = false, quickCheckSeen = false, quickRequestSeen = false, nowSeen = false;
    bool armedSeen = false, disarmSeen = false;
};

// What the histories reached over a run, so that a run shows it got to the
// promise at all (an arming, its countdown, its request...).
struct Reached {
    std::int64_t armings = 0, armedByCommand = 0, countdowns = 0, countdownsRunOut = 0, countdownsAgain = 0,
                 scheduledRequests = 0, requestsByNow = 0, notices = 0, refusedAndDisarmed = 0, waitedForAnswer = 0,
                 cancels = 0, immediateRequests = 0, commandsRefusedForABox = 0, clockSetWhileArmed = 0,
                 zoneChangedWhileArmed = 0, sleptWhileArmed = 0, ended = 0, putOff = 0;
};
Reached &reached();
std::ostream &operator<<(std::ostream &os, const Reached &r);

// Where a history begins: a local moment (near a year's end, a leap day, a
// daylight-saving change...), the zone, and the millisecond within the
// second that every step keeps clear of 0 and 500 (see World::land).
struct Opening {
    DateTime start;
    int zone = 0;
    std::int64_t phaseMs = 250;
};
std::ostream &operator<<(std::ostream &os, const Opening &s);
rc::Gen<Opening> genOpening();

class World {
public:
    explicit World(const Opening &opening);
    World(const World &) = delete;
    World &operator=(const World &) = delete;

    // Carries the step out on both runs and checks everything after it;
    // a broken promise fails the property (RC_FAIL) with the history so far.
    void perform(const Step &step);

    int steps() const { return steps_; }
    // Virtual time the history covered, clock settings not counted.
    std::int64_t simulatedMs() const { return simulatedMs_; }

private:
    struct Side {
        const char *name;
        std::unique_ptr<SimRuntime> sim;
        Shared *shared = nullptr;
        std::size_t journalSeen = 0;
    };

    // Both runs do the same; a difference in what the platform let happen
    // is a broken promise of its own.
    template <typename F>
    auto both(const char *what, F f);
    SimRuntime &sim() { return *beating_.sim; }
    DateTime now() { return sim().now(); }
    std::int64_t nowMs() const { return beating_.sim->nowMs(); }
    // The time a step moves to: never the first millisecond of a second nor
    // its middle (a check's wait of 1.5 or 2 s from there ends on a second),
    // where a window shown before the beat shows the second before while
    // beating every second, and the current one while resting.
    static std::int64_t land(std::int64_t ms);
    bool powerWaiting() const;
    void passTime(std::int64_t ms);
    void completeCheckWaits();

    // Steps.
    void carryOut(const Step &step, bool replayed);
    void note(bool accepted);
    void changeClock(const Step &step);
    void fillMoment(const Step &step);
    void click(const Step &step);
    void menuItem(const Step &step);
    void quick(StepContext &c, PowerAction a, bool endsOnSuccess);
    void command(const Step &step);
    void answer();
    std::optional<PowerAvailability> availability(PowerAction a) const;
    bool answersOk(PowerAction a) const;
    Prediction predictArming(ScheduledAction action, bool absolute, const std::vector<std::string> &fields);
    std::vector<std::string> fieldTexts();
    DateTime localOf(std::int64_t instant) const;

    // After every step.
    void afterStep();
    Position positionOf(std::int64_t ms) const;
    void process(const SimRuntime::Happening &h);
    void request(PowerAction action, Position pos, std::int64_t ms);
    void finishStep();
    void checkAnswer();
    void checkPresentation();
    void compareRuns();
    std::string seen(Side &side);
    cli::Answer status(Side &side);

    [[noreturn]] void fail(const std::string &what);
    std::string at(std::int64_t ms);

    Side beating_{"beating every second"};
    Side resting_{"resting"};
    Model model_;
    int zone_ = 0;
    bool holdRequests_ = false;
    bool trayAvailable_ = true;
    std::map<PowerAction, PowerAnswer> powerScript_;
    std::map<PowerAction, CheckAnswer> checkScript_;

    std::vector<Step> putOff_; // user steps while a power answer is awaited
    bool replaying_ = false;
    int steps_ = 0;
    std::int64_t simulatedMs_ = 0;
    std::vector<std::string> trace_;
    StepContext ctx_;
    std::int64_t stepStartMs_ = 0;
    std::optional<Position> zoneChangedAt_; // the zone changed here since the arming
    std::size_t stepFirstInterval_ = 0;
};

} // namespace zax::explore
