// Resting beats change nothing a user could see: the same scenarios, run with
// the heartbeat resting while nothing is on the screen and with it beating
// every second, give the same windows, texts, tray changes, message boxes
// and power requests at the same moments, and the same tick counts.
#include "SimFixture.h"
#include "app/Commands.h"

#include <sstream>

namespace zax::test {
namespace {

const PosixZone kNewYork = *PosixZone::parse("EST5EDT,M3.2.0,M11.1.0");

// One step of what the user and the world do: false when the platform did
// not let it happen (a click on a hidden window) or the program refused it
// (a command that armed nothing). Every step of a scenario must happen, or
// the two runs would compare two idle programs.
using Step = std::function<bool(SimRuntime &, Shared &)>;
struct Scenario {
    const char *name;
    DateTime start;
    PosixZone zone;
    std::vector<Step> steps;
    // The power requests the scenario ends with, in order.
    std::vector<PowerAction> requests;
};

// What a user could see after each step, and when it happened. (A window
// shown in the very millisecond a second begins, before that second's beat,
// shows that second at once when resting, the one before when beating every
// second: the scenarios act in no such millisecond.)
struct Record {
    std::vector<std::string> afterSteps;
    std::vector<SimRuntime::Happening> journal;
    int beats = 0; // how many beats came: not the same, of course
    std::vector<PowerAction> requests;
};

// Every text, colour and state of the shown windows, and the tick count.
std::string seen(SimRuntime &sim, const Shared &s) {
    std::ostringstream out;
    out << "at " << sim.nowMs() << " ticks " << s.elapsedTicks << " countdown " << s.countdownStep;
    for (const forms::WindowDef *def : forms::allWindows()) {
        if (!sim.isLoaded(def->name) || !sim.shown(def->name))
            continue;
        out << "\n[" << def->name << (sim.minimized(def->name) ? " minimised" : "") << "]";
        for (const forms::ControlDef &c : def->controls) {
            const std::optional<ControlSnapshot> snap = sim.inspectControl(def->name, c.name);
            if (!snap || c.kind == forms::Kind::Timer)
                continue;
            out << "\n " << c.name << " " << snap->visible << snap->disabled << snap->checked << " "
                << snap->text.toUtf8();
            if (snap->textColor)
                out << " rgb" << int(snap->textColor->r) << "," << int(snap->textColor->g) << ","
                    << int(snap->textColor->b);
        }
    }
    return out.str();
}

Record play(const Scenario &scenario, bool quiet) {
    Record record;
    SimRuntime sim(scenario.start, scenario.zone);
    sim.setQuietBeats(quiet);
    Shared *shared = nullptr;
    sim.start([&shared](UiRuntime &rt) { return runProgram(rt, [&shared](Shared &s) { shared = &s; }); });
    for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
        EXPECT_TRUE(scenario.steps[i](sim, *shared)) << "step " << i << " did not happen";
        // Counts are read as a handler would read them now.
        sim.settleBeats();
        record.afterSteps.push_back(seen(sim, *shared));
    }
    record.journal = sim.journal();
    record.beats = sim.beatsCome();
    for (const SimRuntime::PowerRecord &r : sim.powerRequests())
        record.requests.push_back(r.action);
    return record;
}

// ---- Steps ----------------------------------------------------------------------

Step advance(std::chrono::milliseconds d) {
    return [d](SimRuntime &sim, Shared &) {
        sim.advance(d);
        return true;
    };
}
Step clickIn(Name window, Name control) {
    return [window, control](SimRuntime &sim, Shared &) { return sim.click(window, control); };
}
Step click(Name control) { return clickIn(kMain, control); }
Step type(Name field, const char *text) {
    return [field, text](SimRuntime &sim, Shared &) { return sim.retype(kMain, field, text); };
}
// A left click on the tray icon that shows the hidden window.
Step trayClick() {
    return [](SimRuntime &sim, Shared &) {
        const bool hidden = !sim.visible(kMain);
        sim.trayEvent(TrayClick::Left);
        return hidden && sim.visible(kMain);
    };
}
// A right click on the tray icon of the hidden window: the tray menu opens.
Step trayMenu() {
    return [](SimRuntime &sim, Shared &) {
        sim.trayEvent(TrayClick::Right);
        return sim.openMenu().has_value();
    };
}
Step hide() { return click(kMinimizeToTray); }
Step zone(PosixZone to) {
    return [to](SimRuntime &sim, Shared &) {
        sim.setZone(to);
        return true;
    };
}
Step jump(DateTime to) {
    return [to](SimRuntime &sim, Shared &) {
        sim.jumpClock(to);
        return true;
    };
}
// A command whose answer waits (the check before arming answered late): the
// step lets time pass until it comes.
Step commandAnsweredWithin(cli::Verb verb, const char *when, std::chrono::milliseconds within) {
    return [verb, when, within](SimRuntime &sim, Shared &s) {
        auto answer = std::make_shared<std::optional<cli::Answer>>();
        sim.runOnProgram([&sim, &s, answer, verb, when] {
            *answer = performCommand(sim, s, cli::Command{verb, when});
        });
        sim.advance(within);
        return *answer && (*answer)->status == 0;
    };
}
// The platform answers the checks before arming only after `after`.
Step lateChecks(std::chrono::milliseconds after) {
    return [after](SimRuntime &sim, Shared &) {
        for (PowerAction a : {PowerAction::Shutdown, PowerAction::Restart, PowerAction::Hibernate})
            sim.scriptPowerCheck(a, PowerCheck{PowerAvailability::Yes}, after);
        return true;
    };
}
// The wall clock set by a span, keeping the millisecond.
Step shift(std::chrono::milliseconds by) {
    return [by](SimRuntime &sim, Shared &) {
        sim.shiftClock(by);
        return true;
    };
}
Step sleepFor(std::chrono::milliseconds d) {
    return [d](SimRuntime &sim, Shared &) {
        sim.sleep(d);
        return true;
    };
}
// A command from a terminal, carried out by the running program.
Step command(cli::Verb verb, const char *when = "") {
    return [verb, when](SimRuntime &sim, Shared &s) {
        cli::Answer answer;
        sim.runOnProgram([&] { answer = performCommand(sim, s, cli::Command{verb, when}); });
        return answer.status == 0;
    };
}
// Time passes in steps of a second, a look at the screen after each.
std::vector<Step> seconds(int n) { return std::vector<Step>(static_cast<std::size_t>(n), advance(1s)); }

std::vector<Step> concat(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (const std::vector<Step> &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<Step> delay(const char *hours, const char *minutes, Name arm) {
    return {click(kRadioDelay), type(kEditDelayHours, hours), type(kEditDelayMinutes, minutes), click(arm)};
}
std::vector<Step> absolute(const char *y, const char *mo, const char *d, const char *h, const char *mi, Name arm) {
    return {click(kRadioAbsolute), type(kEditYear, y), type(kEditMonth, mo), type(kEditDay, d), type(kEditHour, h),
            type(kEditMinute, mi), click(arm)};
}

std::vector<Scenario> scenarios() {
    const DateTime morning{2026, 12, 14, 10, 0, 0};
    return {
        {"a delay shutdown, the window shown and hidden on the way",
         morning,
         PosixZone::utc(),
         concat({{advance(400ms)},
                 delay("0", "3", kArmShutdown),
                 {advance(61s), trayClick()},
                 seconds(3),
                 {hide(), advance(100s), advance(9500ms)},
                 seconds(14)}),
         {PowerAction::Shutdown}},
        {"an absolute shutdown, the clock set forward past it while hidden",
         morning,
         PosixZone::utc(),
         concat({{advance(20s)},
                 absolute("2026", "12", "14", "10", "30", kArmShutdown),
                 {advance(90s), jump(DateTime{2026, 12, 14, 10, 45, 3}), advance(200ms)},
                 seconds(12)}),
         {PowerAction::Shutdown}},
        {"an absolute shutdown, the clock set back while hidden",
         morning,
         PosixZone::utc(),
         concat({{advance(20s)},
                 absolute("2026", "12", "14", "10", "5", kArmShutdown),
                 {advance(200s), jump(DateTime{2026, 12, 14, 9, 0, 0}), advance(3599s), advance(250ms), trayClick(),
                  advance(300ms), hide()},
                 seconds(14)}),
         {}},
        {"a delay hibernation across the spring change of New York",
         DateTime{2026, 3, 8, 1, 30, 0},
         kNewYork,
         concat({delay("1", "0", kArmHibernate), {advance(3590s)}, seconds(8)}),
         {PowerAction::Hibernate}},
        {"an absolute restart, the machine asleep over its moment",
         morning,
         PosixZone::utc(),
         concat({absolute("2026", "12", "14", "11", "0", kArmRestart),
                 {advance(30min), sleepFor(std::chrono::hours(2)), advance(200ms)},
                 seconds(2)}),
         {PowerAction::Restart}},
        {"a delay shutdown cancelled from the tray, then idle for hours",
         morning,
         PosixZone::utc(),
         concat({delay("2", "0", kArmShutdown),
                 {advance(1h), advance(250ms), trayClick(), click(kCancelButton), hide(), advance(5h), advance(700ms),
                  trayClick()},
                 seconds(2)}),
         {}},
        {"a countdown cancelled, armed again in the window it shows",
         morning,
         PosixZone::utc(),
         concat({delay("0", "1", kArmShutdown),
                 {advance(52s), clickIn(kCountdown, kCountdownCancel), advance(20s)},
                 delay("0", "2", kArmShutdown),
                 {advance(125s)}}),
         {PowerAction::Shutdown}},
        {"armed, cancelled and armed again from a terminal while hidden",
         morning,
         PosixZone::utc(),
         concat({{advance(300ms), command(cli::Verb::Shutdown, "+2"), advance(30s), command(cli::Verb::Cancel),
                  advance(5s), command(cli::Verb::Shutdown, "+1"), advance(45s)},
                 seconds(20)}),
         {PowerAction::Shutdown}},
        {"a delay shutdown, the zone changed while hidden and the tray menu opened at once",
         morning,
         kNewYork,
         concat({{advance(400ms)},
                 delay("1", "0", kArmShutdown),
                 {advance(20s), zone(PosixZone::utc()), trayMenu(), advance(1s), trayClick()},
                 seconds(2),
                 {hide(), advance(10min)}}),
         {}},
        {"the clock set forward two days while shown, then armed from a terminal",
         morning,
         PosixZone::utc(),
         concat({{advance(400ms), jump(DateTime{2026, 12, 16, 10, 0, 0}),
                  command(cli::Verb::Shutdown, "2026-12-16 10:03"), advance(170s)},
                 seconds(12)}),
         {PowerAction::Shutdown}},
        {"hidden, the clock set a minute forward, shown again from the tray",
         morning,
         PosixZone::utc(),
         concat({{advance(400ms), hide(), advance(5min), shift(1min), trayClick()}, seconds(2)}),
         {}},
        {"hidden, the clock set a minute back, shown again from the tray",
         morning,
         PosixZone::utc(),
         concat({{advance(400ms), hide(), advance(5min), shift(-1min), trayClick()}, seconds(2)}),
         {}},
        {"hidden, the zone changed, shown again from the tray at once",
         morning,
         PosixZone::utc(),
         concat({{advance(400ms), hide(), advance(5min), zone(kNewYork), trayClick()}, seconds(2)}),
         {}},
        {"armed from a terminal while hidden, the check answered late",
         morning,
         PosixZone::utc(),
         concat({{advance(400ms), hide(), advance(5min), lateChecks(1500ms),
                  commandAnsweredWithin(cli::Verb::Shutdown, "+5", 2s)},
                 seconds(3)}),
         {}},
        {"armed from a terminal, the clock set a second back",
         morning,
         PosixZone::utc(),
         concat({{advance(300ms), command(cli::Verb::Shutdown, "+1"), shift(-1s), advance(998ms)}, seconds(3)}),
         {}},
        {"a hibernation armed from a terminal while hidden, the clock set a second back",
         morning,
         PosixZone::utc(),
         concat({{advance(2ms), hide(), advance(15s), command(cli::Verb::Hibernate, "+1:00"), shift(-1s), advance(10s),
                  advance(3000s)}}),
         {}},
        {"armed, the clock set back and forward again before a beat",
         morning,
         PosixZone::utc(),
         concat({{advance(2ms), click(kArmShutdown), shift(-7s), shift(6s), advance(3589s)}, seconds(2)}),
         {}},
        {"hidden, the clock set forward and a second back, then armed from a terminal",
         morning,
         PosixZone::utc(),
         concat({{advance(2ms), hide(), shift(1min), shift(-1s), command(cli::Verb::Shutdown, "+1"), advance(2min)}}),
         {PowerAction::Shutdown}},
        {"armed for now from a terminal after a cancelled schedule",
         morning,
         PosixZone::utc(),
         concat({{advance(300ms), command(cli::Verb::Shutdown, "+2"), advance(30s), command(cli::Verb::Cancel),
                  advance(5s), command(cli::Verb::Shutdown, "+0")},
                 seconds(3)}),
         {PowerAction::Shutdown}},
    };
}

void PrintTo(const Scenario &s, std::ostream *os) { *os << s.name; }

class QuietBeats : public ::testing::TestWithParam<Scenario> {};

TEST_P(QuietBeats, ShowTheUserTheSameAsBeatingEverySecond) {
    const Record everySecond = play(GetParam(), false);
    const Record resting = play(GetParam(), true);
    ASSERT_EQ(resting.afterSteps.size(), everySecond.afterSteps.size());
    for (std::size_t i = 0; i < resting.afterSteps.size(); ++i)
        if (resting.afterSteps[i] != everySecond.afterSteps[i]) {
            ADD_FAILURE() << "after step " << i << ", resting:\n"
                          << resting.afterSteps[i] << "\nbeating every second:\n"
                          << everySecond.afterSteps[i];
            break;
        }
    EXPECT_EQ(resting.journal, everySecond.journal);
    EXPECT_EQ(resting.requests, GetParam().requests);
    EXPECT_EQ(everySecond.requests, GetParam().requests);
    EXPECT_LT(resting.beats * 2, everySecond.beats) << "it rested";
}

INSTANTIATE_TEST_SUITE_P(, QuietBeats, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario> &row) {
                             std::string name;
                             for (const char *c = row.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

} // namespace
} // namespace zax::test
