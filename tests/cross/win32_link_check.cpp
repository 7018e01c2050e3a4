// Links the Win32 power backend's own half into a Windows program, so that
// the cross-compiler checks every Win32 call it makes exists. Never run.
#include "power/PowerAction.h"

namespace zax::win32 {
PowerResult perform(PowerAction action);
PowerCheck check(PowerAction action);
} // namespace zax::win32

int main(int argc, char **) {
    // Only reached with arguments: the program exists to be linked.
    if (argc > 2)
        return zax::win32::check(zax::PowerAction::Hibernate).availability == zax::PowerAvailability::Yes ? 0 : 1;
    if (argc > 1)
        return zax::win32::perform(zax::PowerAction::LogOff).ok ? 0 : 1;
    return 0;
}
