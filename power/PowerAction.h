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

// Outcome of a power request. `error` is the platform's reason in UTF-8
// (for D-Bus: "<error name>: <message>"), empty on success.
struct PowerResult {
    bool ok = true;
    std::string error;
};

} // namespace zax
