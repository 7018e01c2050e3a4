#pragma once
#include "power/PowerBackend.h"

#include <QPointer>

namespace zax {

namespace win32 {
// Carries out `action` at once through the Win32 API (no Qt involved).
// ExitWindowsEx only starts the shutdown; SetSuspendState returns after the
// machine has woken up again.
PowerResult perform(PowerAction action);
// Whether `action` could be done: the shutdown privilege held, and for
// hibernation the machine able to (GetPwrCapabilities). Windows asks for no
// password and has no inhibitor locks to name.
PowerCheck check(PowerAction action);
} // namespace win32

// Windows has no authentication dialog to wait for, so `interactive` has no
// effect here; the Win32 call runs from the event loop, never inside request().
class WindowsPowerBackend final : public PowerBackend {
public:
    explicit WindowsPowerBackend(QObject *parent);
    ~WindowsPowerBackend() override;

    WindowsPowerBackend(const WindowsPowerBackend &) = delete;
    WindowsPowerBackend &operator=(const WindowsPowerBackend &) = delete;

    void request(PowerAction action, bool interactive, std::function<void(PowerResult)> done) override;
    void check(PowerAction action, std::function<void(PowerCheck)> done) override;

private:
    QPointer<QObject> anchor_;
};

} // namespace zax
