#pragma once
#include "power/PowerAction.h"

#include <functional>
#include <memory>

class QObject;

namespace zax {

// Carries out a power request on the platform. `request` never blocks: it
// returns at once and calls `done` exactly once, on the thread that called
// it, from the event loop (never from inside `request` itself).
class PowerBackend {
public:
    virtual ~PowerBackend() = default;
    virtual void request(PowerAction action, bool interactive, std::function<void(PowerResult)> done) = 0;
    // Asks whether `action` could be done now, without doing it. Like
    // `request`: never blocks, calls `done` once, from the event loop. The
    // answer normally comes at once; a caller may stop waiting for it.
    virtual void check(PowerAction action, std::function<void(PowerCheck)> done) = 0;
    // Called once the program's window is up: whatever makes the first
    // request slow (connecting to the system) can be done now instead.
    virtual void prepare() {}
};

// The backend of the platform the program was built for
// (systemd-logind on Linux, the Win32 API on Windows).
std::unique_ptr<PowerBackend> makePlatformPowerBackend(QObject *parent);

} // namespace zax
