#pragma once
#include <string>

namespace zax {

// Codes handed to the power request; 4 is deliberately unused.
enum class PowerAction : int {
    Shutdown = 1,
    Restart = 2,
    LogOff = 3,
    Hibernate = 5,
};

// Why a power request was refused, in the cases people meet; the program
// words each one for the user.
enum class PowerRefusal {
    Other,         // see `error`
    NotAuthorized, // the system's policy (polkit) did not allow it
    Inhibited,     // a program holds a lock that blocks it: `holder`, `holderWhy`
    NotSupported,  // the machine cannot do it (hibernation, typically)
    NotEnoughSwap, // no swap space large enough to hibernate into
    Unreachable,   // the power service (logind) cannot be reached
    NoAnswer,      // it did not answer in time
};

// Outcome of a power request. On a refusal `error` is the platform's own
// message in UTF-8 (never a D-Bus error name); it may be empty.
struct PowerResult {
    bool ok = true;
    std::string error;
    PowerRefusal refusal = PowerRefusal::Other;
    std::string holder, holderWhy;
};

// What the platform says of an action before it is asked for it.
enum class PowerAvailability {
    Unknown,      // no answer (in time), or none the program understands
    Yes,          // it would be done without asking anyone
    Challenge,    // the system will ask for an administrator's password first
    NotAllowed,   // the system's policy does not allow it
    NotAvailable, // the machine cannot do it (hibernation without swap, or disabled)
};

// The answer to a power check: whether the action can be done, and the
// program (if any) holding a lock that would block it now.
struct PowerCheck {
    PowerAvailability availability = PowerAvailability::Unknown;
    bool inhibited = false;
    std::string holder, holderWhy;
};

} // namespace zax
