#pragma once
#include "power/PowerAction.h"
#include "ui_runtime/UiRuntime.h"

namespace zax {

// Quick buttons: request, then end the program (only when the request succeeded).
void onQuickShutdownClicked(UiRuntime &rt);
void onQuickRestartClicked(UiRuntime &rt);
void onLogOffClicked(UiRuntime &rt);
// The power items of the tray menu. (The countdown's "立即关机" is the
// schedule's own request: popups/CountdownWindows.cpp.)
void onMenuPowerItem(UiRuntime &rt, PowerAction action);

// Every power request of the program goes through here: the platform's
// request, interactive (the platform may ask the user to authorise it).
PowerResult issuePowerRequest(UiRuntime &rt, PowerAction action);
// The request with its report: when the platform refused it, tells the user
// why. Returns whether it went through.
bool requestPower(UiRuntime &rt, PowerAction action);
// The report alone, for callers that must disarm before the message box opens.
void reportPowerFailure(UiRuntime &rt, PowerAction action, const PowerResult &result);

// What the platform's answer to a check, made before a timed action is armed,
// means for the arming.
struct ArmingVerdict {
    bool arm = true;
    // Without `arm`, the refusal; with it, what the user must know once it is
    // armed (who or what will stop the action at the target). Empty: nothing.
    Text message;
};
// Asks the platform (rt.powerCheck) before arming `action`; arms as ever
// when no answer comes.
ArmingVerdict checkBeforeArming(UiRuntime &rt, PowerAction action);

} // namespace zax
