#pragma once
#include "scheduling/SharedState.h"
#include "ui_runtime/UiRuntime.h"

namespace zax {

void onCountdownCreated(UiRuntime &rt, Shared &s);
// Whether a screen reader is told the seconds left when they come to this
// (the window is read whole at its opening, 10): often enough to follow, not
// so often that it talks over everything else.
bool countdownAnnounces(int remaining);
void onCountdownTick(UiRuntime &rt, Shared &s);
void onCountdownCancelClicked(UiRuntime &rt, Shared &s);
void onCountdownNowClicked(UiRuntime &rt, Shared &s);
void onHibernateNoticeCreated(UiRuntime &rt, Shared &s);

} // namespace zax
