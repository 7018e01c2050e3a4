/*
 * Supplies the explorer's steps: a fixed list of zones, texts that resolve against the current
 * local time, the scripted platform answers turned into check and result values, a wording of each
 * step for a failing history, and a RapidCheck generator that draws steps by weight. Typed and
 * When keep a date part or a minute offset instead of a text, so what they stand for depends on
 * the time passed to resolve. Small generator helpers are combined in buildStep, and genStep keeps
 * the result in a static.
 */
#include "Steps.h"

#include "forms/Names.h"

#include <cstdio>
#include <utility>

namespace zax::explore {

using namespace names;

// A function-local static built on first call; SetZone steps and the printer both index this list,
// so its order is what a step's index means.
const std::vector<Zone> &zones() {
    static const std::vector<Zone> all{
        {"UTC", "UTC0"},
        {"New York", "EST5EDT,M3.2.0,M11.1.0"},
        {"Berlin", "CET-1CEST,M3.5.0,M10.5.0/3"},
        {"Shanghai", "CST-8"},
        {"Auckland", "NZST-12NZDT,M9.5.0,M4.1.0/3"},
        {"Kolkata", "<+0530>-5:30"},
        {"Lord Howe", "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0"},
    };
    return all;
}

// The index is taken modulo the count, so 9 with seven zones gives 2, Berlin.
PosixZone zoneAt(int index) {
    const std::vector<Zone> &all = zones();
    return *PosixZone::parse(all[static_cast<std::size_t>(index) % all.size()].rule);
}

// No part means the literal text. Otherwise only the chosen part moves, with no carry and no
// padding: Minute with plus 1 at 10:59 gives "60", a field value the program has to refuse.
std::string Typed::resolve(const DateTime &now) const {
    if (!part)
        return literal;
    return std::to_string(zax::part(now, *part) + plus);
}

namespace {

// Zero-pads to two digits: 7 gives "07".
std::string two(int v) {
    char text[8];
    std::snprintf(text, sizeof(text), "%02d", v);
    return text;
}

} // namespace

// Unlike Typed, the offset is added to the whole civil time, so carries roll over: 23:59 plus 1
// gives the next day's 00:00. ClockTime keeps only "HH:MM"; DateTime prefixes "YYYY-MM-DD ".
std::string When::resolve(const DateTime &now) const {
    if (form == Form::Text)
        return text;
    const DateTime at = fromCivilSeconds(civilSeconds(now) + plus * 60);
    const std::string clock = two(at.hour) + ":" + two(at.minute);
    if (form == Form::ClockTime)
        return clock;
    return std::to_string(at.year) + "-" + two(at.month) + "-" + two(at.day) + " " + clock;
}

// Slow maps to the same availability as Yes. Inhibited is Yes with the extra fields filled in.
// Never yields no check at all, so no answer comes.
std::optional<PowerCheck> checkOf(CheckAnswer a) {
    switch (a) {
    case CheckAnswer::Yes:
    case CheckAnswer::Slow: return PowerCheck{PowerAvailability::Yes};
    case CheckAnswer::NotAvailable: return PowerCheck{PowerAvailability::NotAvailable};
    case CheckAnswer::NotAllowed: return PowerCheck{PowerAvailability::NotAllowed};
    case CheckAnswer::Challenge: return PowerCheck{PowerAvailability::Challenge};
    case CheckAnswer::Inhibited: return PowerCheck{PowerAvailability::Yes, true, "backup", "copying files"};
    case CheckAnswer::Never: break;
    }
    return std::nullopt;
}

// Ok is the default-constructed result. Each refusal carries its kind, and Inhibited also carries
// two texts. Other falls out of the switch into a result holding only a failure text.
PowerResult resultOf(PowerAnswer a) {
    switch (a) {
    case PowerAnswer::Ok: return PowerResult{};
    case PowerAnswer::NotAuthorized: return PowerResult{false, {}, PowerRefusal::NotAuthorized, {}, {}};
    case PowerAnswer::Inhibited: return PowerResult{false, {}, PowerRefusal::Inhibited, "backup", "copying files"};
    case PowerAnswer::NotSupported: return PowerResult{false, {}, PowerRefusal::NotSupported, {}, {}};
    case PowerAnswer::Unreachable: return PowerResult{false, {}, PowerRefusal::Unreachable, {}, {}};
    case PowerAnswer::NoAnswer: return PowerResult{false, {}, PowerRefusal::NoAnswer, {}, {}};
    case PowerAnswer::Other: break;
    }
    return PowerResult{false, "the backend failed"};
}

// ---- Showing -----------------------------------------------------------------------

namespace {

// Names used only in the printed history; "?" covers values outside the listed cases.
const char *actionName(PowerAction a) {
    switch (a) {
    case PowerAction::Shutdown: return "shutdown";
    case PowerAction::Restart: return "restart";
    case PowerAction::LogOff: return "log off";
    case PowerAction::Hibernate: return "hibernate";
    }
    return "?";
}

// Prints the command-line spelling of the verb.
const char *verbName(cli::Verb v) {
    switch (v) {
    case cli::Verb::Shutdown: return "--shutdown";
    case cli::Verb::Restart: return "--restart";
    case cli::Verb::Hibernate: return "--hibernate";
    case cli::Verb::Cancel: return "--cancel";
    case cli::Verb::Status: return "--status";
    }
    return "?";
}

const char *partName(DatePart p) {
    switch (p) {
    case DatePart::Year: return "year";
    case DatePart::Month: return "month";
    case DatePart::Day: return "day";
    case DatePart::Hour: return "hour";
    case DatePart::Minute: return "minute";
    case DatePart::Second: return "second";
    }
    return "?";
}

// Keeps milliseconds unless the span is a whole number of seconds of at least a minute. Examples:
// 1500 gives "1.500 s", 59000 gives "59.000 s", 90000 gives "1 min 30 s", 5400000 gives "90 min 0
// s", and 7200000 gives "2 h". A negative span gets a leading "-".
std::string duration(std::int64_t ms) {
    const char *sign = ms < 0 ? "-" : "";
    const std::int64_t a = ms < 0 ? -ms : ms;
    char text[64];
    if (a % 1000 != 0 || a < 60000)
        std::snprintf(text, sizeof(text), "%s%lld.%03lld s", sign, static_cast<long long>(a / 1000),
                      static_cast<long long>(a % 1000));
    else if (a % 3600000 != 0)
        std::snprintf(text, sizeof(text), "%s%lld min %lld s", sign, static_cast<long long>(a / 60000),
                      static_cast<long long>(a % 60000 / 1000));
    else
        std::snprintf(text, sizeof(text), "%s%lld h", sign, static_cast<long long>(a / 3600000));
    return text;
}

// Indexed by Step::index. The first two tables follow the seven answers scriptCheck and
// scriptPower draw (0 to 6), in the enums' order. kTrayClicks starts empty because tray clicks are
// drawn from 1 to 4.
const char *const kCheckAnswers[] = {
    "yes", "na", "no", "challenge", "yes, but a lock", "yes after 1.5 s", "never (2 s wait)"};
const char *const kPowerAnswers[] = {"done",        "not authorised",    "inhibited", "not supported",
                                     "unreachable", "no answer in time", "an error"};
const char *const kTrayClicks[] = {"", "left", "double", "right", "middle"};

} // namespace

// Words each step for a failing history. Relative entries print as placeholders such as "<minute
// +1>" rather than a value, since their value depends on the clock when the step runs.
std::ostream &operator<<(std::ostream &os, const Step &s) {
    switch (s.act) {
    case Act::Advance: return os << "time passes " << duration(s.ms);
    case Act::AdvanceNearDue: return os << "time passes until " << duration(s.ms) << " before what is due next";
    case Act::ShiftClock:
        // The direction goes into the words, so the span is printed without its sign.
        return os << "the clock is set " << (s.ms < 0 ? "back " : "forward ") << duration(s.ms < 0 ? -s.ms : s.ms);
    case Act::Suspend: return os << "the machine sleeps " << duration(s.ms);
    case Act::SetZone: return os << "the zone becomes " << zones()[static_cast<std::size_t>(s.index)].name;
    case Act::NearZoneChange: return os << "the clock is set " << duration(s.ms) << " before the zone's next change";
    case Act::ChooseMode: return os << "click " << (s.index == 0 ? kRadioAbsolute : kRadioDelay);
    case Act::Type:
        os << "type ";
        if (s.typed.part)
            os << "<" << partName(*s.typed.part) << (s.typed.plus < 0 ? " " : " +") << s.typed.plus << ">";
        else
            os << "'" << s.typed.literal << "'";
        return os << " into " << s.name;
    case Act::FillMoment:
        // The offset is in milliseconds of whole minutes; index 1 marks the zero-padded form.
        return os << "fill the 定时 fields with now " << (s.ms < 0 ? "-" : "+") << " "
                  << duration(s.ms < 0 ? -s.ms : s.ms) << (s.index ? " (zero-padded)" : "");
    case Act::Click: return os << "click " << s.name;
    case Act::DismissBox: return os << "dismiss the message box";
    case Act::CloseAbout: return os << "close the About window";
    case Act::Tray: return os << "tray " << kTrayClicks[s.index] << " click";
    case Act::MenuItem: return os << "choose menu item " << s.index;
    case Act::DismissMenu: return os << "dismiss the menu";
    case Act::CountdownButton: return os << "click " << (s.index == 0 ? "取消关机" : "立即关机") << " in the countdown";
    case Act::Command:
        // A raw request line takes precedence over the verb and when fields.
        if (!s.rawLine.empty())
            return os << "request line '" << s.rawLine << "'";
        os << "command " << verbName(s.verb);
        // Only the arming verbs carry a time; Cancel and Status print the bare option.
        if (s.verb == cli::Verb::Shutdown || s.verb == cli::Verb::Restart || s.verb == cli::Verb::Hibernate) {
            if (s.when.form == When::Form::Text)
                os << " '" << s.when.text << "'";
            else
                os << " <" << (s.when.form == When::Form::ClockTime ? "HH:MM" : "YYYY-MM-DD HH:MM") << " of now "
                   << (s.when.plus < 0 ? "" : "+") << s.when.plus << " min>";
        }
        return os;
    case Act::ScriptCheck:
        return os << "the platform answers " << actionName(s.action) << " checks: " << kCheckAnswers[s.index];
    case Act::ScriptPower:
        return os << "the platform answers " << actionName(s.action) << " requests: " << kPowerAnswers[s.index];
    case Act::HoldRequests: return os << (s.index ? "requests wait for their answer" : "requests are answered at once");
    case Act::AnswerRequest: return os << "the waiting request is answered";
    case Act::TrayHost: return os << (s.index ? "a tray host comes" : "the tray host goes away");
    case Act::SessionEnd: return os << "the session ends (the system closes the window)";
    }
    return os;
}

// ---- Generating ----------------------------------------------------------------------

namespace {

using rc::Gen;
namespace gen = rc::gen;

// A default step with only its act set; each helper fills the one field its act reads.
Step make(Act act) {
    Step s;
    s.act = act;
    return s;
}

// The generated value goes into ms.
Gen<Step> timed(Act act, Gen<std::int64_t> ms) {
    return gen::map(std::move(ms), [act](std::int64_t v) {
        Step s = make(act);
        s.ms = v;
        return s;
    });
}

// Bounds in whole seconds, both included (inRange excludes its upper end, hence the +1):
// seconds(1, 15) gives 1000 to 15000 ms.
Gen<std::int64_t> seconds(std::int64_t from, std::int64_t to) {
    return gen::map(gen::inRange<std::int64_t>(from, to + 1), [](std::int64_t s) { return s * 1000; });
}

// Mostly seconds: every second the program runs while beating every second
// costs the explorer its beat. Long spans come rarely, for long delays.
Gen<std::int64_t> advanceAmount() {
    // Weights total 29. The first branch draws 1 to 1999 ms, so odd millisecond offsets occur. The
    // last draws 30, 60 or 90 minutes.
    return gen::weightedOneOf<std::int64_t>({
        {6, gen::inRange<std::int64_t>(1, 2000)},
        {12, seconds(1, 15)},
        {8, seconds(15, 120)},
        {2, seconds(120, 1200)},
        {1, gen::map(gen::inRange<std::int64_t>(1, 4), [](std::int64_t q) { return q * 30 * 60000; })},
    });
}

// A magnitude of up to 40 days, made negative when the bool is true, so the clock moves back as
// often as forward.
Gen<std::int64_t> shiftAmount() {
    const Gen<std::int64_t> magnitude = gen::weightedOneOf<std::int64_t>({
        {2, seconds(1, 59)},
        {3, seconds(60, 3600)},
        {2, seconds(3600, 2 * 86400)},
        {1, seconds(2 * 86400, 40 * 86400)},
    });
    return gen::map(gen::pair(magnitude, gen::arbitrary<bool>()),
                    [](const std::pair<std::int64_t, bool> &p) { return p.second ? -p.first : p.first; });
}

// A fixed text with no date part.
Gen<Typed> literal(std::vector<std::string> texts) {
    return gen::map(gen::elementOf(std::move(texts)), [](std::string t) { return Typed{std::move(t), {}, 0}; });
}

// A date part with one of the given offsets, resolved later against the clock.
Gen<Typed> relative(DatePart part, std::vector<int> plus) {
    return gen::map(gen::elementOf(std::move(plus)), [part](int p) { return Typed{{}, part, p}; });
}

Gen<Step> typeInto(std::string_view field, Gen<Typed> typed) {
    return gen::map(std::move(typed), [field](Typed t) {
        Step s = make(Act::Type);
        s.name = std::string(field);
        s.typed = std::move(t);
        return s;
    });
}

// Repeated entries weigh more, since elementOf picks uniformly: Year +0 comes twice as often as
// +1. The literals mix good values with empty, out-of-range and non-digit texts. The delay fields
// have only literals.
Gen<Step> typing() {
    return gen::oneOf(
        typeInto(kEditYear,
                 gen::oneOf(relative(DatePart::Year, {0, 0, 1, -1}), literal({"", "0", "0000", "9999", "a"}))),
        typeInto(kEditMonth, gen::oneOf(relative(DatePart::Month, {0, 1, 2}),
                                        literal({"", "0", "00", "2", "4", "12", "13", "1x"}))),
        typeInto(kEditDay,
                 gen::oneOf(relative(DatePart::Day, {0, 1}), literal({"", "0", "00", "28", "29", "30", "31", "32"}))),
        typeInto(kEditHour, gen::oneOf(relative(DatePart::Hour, {0, 0, 1}), literal({"", "0", "23", "24", "07"}))),
        typeInto(kEditMinute,
                 gen::oneOf(relative(DatePart::Minute, {0, 1, 1, 2, 3, -1}), literal({"", "0", "59", "60", "05"}))),
        typeInto(kEditDelayHours, literal({"0", "0", "0", "1", "2", "99", "100", "", "-1"})),
        typeInto(kEditDelayMinutes, literal({"0", "1", "1", "2", "3", "10", "59", "60", "", "ab"})));
}

// Offsets in minutes, turned into milliseconds. 1440 is a day and 527040 is 366 days. Index 1, the
// zero-padded form, comes one time in five.
Gen<Step> fillMoment() {
    return gen::map(
        gen::pair(gen::elementOf(std::vector<std::int64_t>{-2, -1, 0, 1, 1, 2, 2, 3, 5, 10, 60, 1440, 527040}),
                  gen::weightedOneOf<int>({{4, gen::just(0)}, {1, gen::just(1)}})),
        [](const std::pair<std::int64_t, int> &p) {
            Step s = make(Act::FillMoment);
            s.ms = p.first * 60000;
            s.index = p.second;
            return s;
        });
}

// Each name as often as its weight: the first shrinks best.
Gen<Step> named(Act act, std::vector<std::pair<int, std::string_view>> weighted) {
    // Expands each weight into that many copies, so a uniform pick gives each name its weight.
    std::vector<Step> choices;
    for (const auto &[w, name] : weighted)
        for (int i = 0; i < w; ++i) {
            Step s = make(act);
            s.name = std::string(name);
            choices.push_back(s);
        }
    return gen::elementOf(std::move(choices));
}

// The generated int goes into index, whose meaning depends on the act.
Gen<Step> indexed(Act act, Gen<int> index) {
    return gen::map(std::move(index), [act](int i) {
        Step s = make(act);
        s.index = i;
        return s;
    });
}

// Half the draws are good offset texts. The ClockTime and DateTime forms are read from the clock
// at resolve time, and -1 or -60 put the moment in the past. The last branch is texts for the
// program to refuse: out-of-range fields, bad dates, malformed offsets and a past year.
Gen<When> when() {
    auto text = [](std::vector<std::string> texts) {
        return gen::map(gen::elementOf(std::move(texts)), [](std::string t) { return When{When::Form::Text, t, 0}; });
    };
    auto read = [](When::Form form, std::vector<int> plus) {
        return gen::map(gen::elementOf(std::move(plus)), [form](int p) { return When{form, {}, p}; });
    };
    return gen::weightedOneOf<When>({
        {6, text({"+0", "+1", "+1", "+2", "+2", "+3", "+0:01", "+0:02", "+1:00"})},
        {2, read(When::Form::ClockTime, {1, 2, 3, 0, -1})},
        {2, read(When::Form::DateTime, {1, 2, 3, 1440, -60})},
        {2, text({"+90", "+6000", "+1:60", "+99:59", "+100:00", "25:00", "24:00", "23:60", "2027-02-29 08:00",
                  "2028-02-29 08:00", "2027-13-05 08:00", "2027-00-05 08:00", "2027-04-31 08:00", "abc", "+", "12:3",
                  "+-5", "1999-01-01 00:00"})},
    });
}

// Shutdown arms four times as often as Restart or Hibernate.
Gen<Step> command() {
    const Gen<Step> arming = gen::map(gen::pair(gen::weightedOneOf<cli::Verb>({{4, gen::just(cli::Verb::Shutdown)},
                                                                               {1, gen::just(cli::Verb::Restart)},
                                                                               {1, gen::just(cli::Verb::Hibernate)}}),
                                                when()),
                                      [](const std::pair<cli::Verb, When> &p) {
                                          Step s = make(Act::Command);
                                          s.verb = p.first;
                                          s.when = p.second;
                                          return s;
                                      });
    auto plain = [](cli::Verb v) {
        Step s = make(Act::Command);
        s.verb = v;
        return gen::just(s);
    };
    // Raw lines exercise the request parser with unknown verbs, missing or extra words, and a line
    // padded by 300 spaces.
    auto raw = gen::map(
        gen::elementOf(std::vector<std::string>{"command reboot +5", "command shutdown", "hello", "command status now",
                                                "command cancel now", "command shutdown +5" + std::string(300, ' ')}),
        [](std::string line) {
            Step s = make(Act::Command);
            s.rawLine = std::move(line);
            return s;
        });
    // Arming commands take half the weight, Cancel a quarter.
    return gen::weightedOneOf<Step>(
        {{6, arming}, {3, plain(cli::Verb::Cancel)}, {2, plain(cli::Verb::Status)}, {1, raw}});
}

// Shutdown is listed twice, so it is drawn half the time. LogOff is absent here, though
// scriptPower scripts it.
Gen<PowerAction> scheduledAction() {
    return gen::elementOf(std::vector<PowerAction>{PowerAction::Shutdown, PowerAction::Shutdown, PowerAction::Restart,
                                                   PowerAction::Hibernate});
}

Gen<Step> scriptCheck() {
    // Index 0 to 6 selects one of the seven check answers.
    return gen::map(gen::pair(scheduledAction(), gen::inRange(0, 7)), [](const std::pair<PowerAction, int> &p) {
        Step s = make(Act::ScriptCheck);
        s.action = p.first;
        s.index = p.second;
        return s;
    });
}

Gen<Step> scriptPower() {
    const Gen<PowerAction> any =
        gen::elementOf(std::vector<PowerAction>{PowerAction::Shutdown, PowerAction::Shutdown, PowerAction::Restart,
                                                PowerAction::Hibernate, PowerAction::LogOff});
    // "done" (index 0) has weight 3 against 4 spread over the six failures.
    return gen::map(gen::pair(any, gen::weightedOneOf<int>({{3, gen::just(0)}, {4, gen::inRange(1, 7)}})),
                    [](const std::pair<PowerAction, int> &p) {
                        Step s = make(Act::ScriptPower);
                        s.action = p.first;
                        s.index = p.second;
                        return s;
                    });
}

} // namespace

namespace {

// Menu items go into Step::index as the ints of MenuId.
rc::Gen<Step> buildStep() {
    using MenuInt = int;
    const Gen<int> menuItems = gen::weightedOneOf<MenuInt>({
        {2, gen::just(static_cast<int>(MenuId::ShowForShutdown))},
        {1, gen::just(static_cast<int>(MenuId::ShowForHibernate))},
        {1, gen::just(static_cast<int>(MenuId::ShutdownNow))},
        {1, gen::just(static_cast<int>(MenuId::RestartNow))},
        {1, gen::just(static_cast<int>(MenuId::LogOff))},
        {1, gen::just(static_cast<int>(MenuId::HibernateNow))},
        {2, gen::just(static_cast<int>(MenuId::Cancel))},
        {1, gen::just(static_cast<int>(MenuId::Exit))},
    });
    // Steps that end the program (closing, a quick action the platform does)
    // are rare: what follows them only checks that nothing happens any more.
    return gen::weightedOneOf<Step>({
        {64, timed(Act::Advance, advanceAmount())},
        {24, timed(Act::AdvanceNearDue, seconds(0, 12))},
        {12, timed(Act::ShiftClock, shiftAmount())},
        {8,
         timed(Act::Suspend, gen::weightedOneOf<std::int64_t>({{3, seconds(1, 600)}, {1, seconds(600, 3 * 86400)}}))},
        {4, indexed(Act::SetZone, gen::inRange(0, static_cast<int>(zones().size())))},
        {4, timed(Act::NearZoneChange, seconds(2, 90))},
        {20, indexed(Act::ChooseMode, gen::inRange(0, 2))},
        {36, typing()},
        {16, fillMoment()},
        {48, named(Act::Click, {{20, kArmShutdown},
                                {8, kArmRestart},
                                {8, kArmHibernate},
                                {16, kCancelButton},
                                {1, kQuickShutdown},
                                {1, kQuickRestart},
                                {2, kLogOff},
                                {3, kAboutButton},
                                {2, kLinkButton},
                                {2, kCalendarHotspot},
                                {12, kMinimizeToTray}})},
        {1, named(Act::Click, {{1, kClose}})},
        {1, gen::just(make(Act::SessionEnd))},
        {24, gen::just(make(Act::DismissBox))},
        {4, gen::just(make(Act::CloseAbout))},
        {24, indexed(Act::Tray, gen::weightedOneOf<int>(
                                    {{5, gen::just(1)}, {3, gen::just(3)}, {1, gen::just(2)}, {1, gen::just(4)}}))},
        {12, indexed(Act::MenuItem, menuItems)},
        {4, gen::just(make(Act::DismissMenu))},
        {16, indexed(Act::CountdownButton, gen::weightedOneOf<int>({{2, gen::just(0)}, {1, gen::just(1)}}))},
        {48, command()},
        {12, scriptCheck()},
        {12, scriptPower()},
        {8, indexed(Act::HoldRequests, gen::inRange(0, 2))},
        {12, gen::just(make(Act::AnswerRequest))},
        {4, indexed(Act::TrayHost, gen::inRange(0, 2))},
    });
}

} // namespace

// Built once: a history asks for it at every step.
rc::Gen<Step> genStep() {
    // Initialised once, on the first call; each call returns a copy of the same generator.
    static const rc::Gen<Step> step = buildStep();
    return step;
}

} // namespace zax::explore
