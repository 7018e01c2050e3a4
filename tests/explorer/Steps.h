#pragma once
// What a user, the desktop and the machine can do to the program: the steps
// of the explorer's histories, each with sensible and hostile values, shown
// as a readable line.
#include "app/CommandLine.h"
#include "power/PowerAction.h"
#include "sim/PosixZone.h"
#include "ui_runtime/UiRuntime.h"
#include "values/DateTime.h"

#include <rapidcheck.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zax::explore {

// The zones a history may pass through: none, northern and southern daylight
// saving, half-hour offsets and a half-hour change.
struct Zone {
    const char *name;
    const char *rule;
};
const std::vector<Zone> &zones();
PosixZone zoneAt(int index);

// A value typed into a field: as written, or a part of the current moment
// plus a number (which may run past the part's range: "month + 1" in
// December types 13).
struct Typed {
    std::string literal;
    std::optional<DatePart> part;
    int plus = 0;
    std::string resolve(const DateTime &now) const;
};

// A WHEN as a user would write it: a fixed text, or one read off the clock
// (the minute `plus` minutes from now, as HH:MM or with the date).
struct When {
    enum class Form { Text, ClockTime, DateTime } form = Form::Text;
    std::string text;
    int plus = 0;
    std::string resolve(const DateTime &now) const;
};

enum class Act {
    Advance,        // time passes with the program running: ms
    AdvanceNearDue, // ... up to ms before what the model expects next (ms when nothing is due)
    ShiftClock,     // the wall clock is set forward or back: ms
    Suspend,        // the machine sleeps: ms
    SetZone,        // the machine's zone changes: index
    NearZoneChange, // the clock is set shortly before the zone's next change: ms before
    ChooseMode,     // a radio button: index 0 Absolute, 1 Delay
    Type,           // a field: name, typed
    FillMoment,     // the five Absolute fields: now + ms (rounded to the minute), padded
    Click,          // a control of the main window: name
    DismissBox,
    CloseAbout,
    Tray,            // a tray event: index (TrayClick)
    MenuItem,        // in the menu popped up last: index (MenuId)
    DismissMenu,     //
    CountdownButton, // index 0 取消关机, 1 立即关机
    Command,         // a command line: verb, when; or a raw request line
    ScriptCheck,     // action, index: the platform's answer to its checks
    ScriptPower,     // action, index: the platform's answer to its requests
    HoldRequests,    // index 1: requests wait for their answer, 0: answered at once
    AnswerRequest,   // the latest waiting request is answered
    TrayHost,        // index 1: a tray comes, 0: it goes
    SessionEnd,      // the system closes the main window
};

// The platform's answers a step may script.
enum class CheckAnswer { Yes, NotAvailable, NotAllowed, Challenge, Inhibited, Slow, Never };
enum class PowerAnswer { Ok, NotAuthorized, Inhibited, NotSupported, Unreachable, NoAnswer, Other };
std::optional<PowerCheck> checkOf(CheckAnswer a);
PowerResult resultOf(PowerAnswer a);

struct Step {
    Act act = Act::Advance;
    std::int64_t ms = 0;
    int index = 0;
    std::string name;
    Typed typed;
    cli::Verb verb = cli::Verb::Status;
    When when;
    std::string rawLine; // a request line as it comes over the channel, malformed ones included
    PowerAction action = PowerAction::Shutdown;
};

std::ostream &operator<<(std::ostream &os, const Step &s);

// One step, weighted towards what makes histories reach their promise:
// arming with small delays and near moments, time passing, commands.
rc::Gen<Step> genStep();

} // namespace zax::explore
