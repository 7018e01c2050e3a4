#pragma once
#include "scheduling/SharedState.h"
#include "ui_runtime/UiRuntime.h"

namespace zax {

void onCountdownCreated(UiRuntime &rt, Shared &s);
void onCountdownTick(UiRuntime &rt, Shared &s);
void onCountdownCancelClicked(UiRuntime &rt, Shared &s);
void onCountdownNowClicked(UiRuntime &rt, Shared &s);
void onHibernateNoticeCreated(UiRuntime &rt, Shared &s);

} // namespace zax
