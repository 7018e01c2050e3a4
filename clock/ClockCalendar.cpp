#include "clock/ClockCalendar.h"

namespace zax {
// TODO: being written
void onClockTick(UiRuntime &, Shared &) {}
} // namespace zax
