// Links the Win32 power backend's own half into a Windows program, so that
// the cross-compiler checks every Win32 call it makes exists. Never run.
#include "power/PowerAction.h"

namespace zax::win32 {
PowerResult perform(PowerAction action);
}

int main(int argc, char **) {
    // Only reached with arguments: the program exists to be linked.
    if (argc > 1)
        return zax::win32::perform(zax::PowerAction::LogOff).ok ? 0 : 1;
    return 0;
}
