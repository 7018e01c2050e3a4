#include "actions/PowerActions.h"

#include "values/Values.h"

namespace zax {

namespace {

const Text &failurePrefix(PowerAction action) {
    switch (action) {
    case PowerAction::Shutdown: return ZAX_TEXT("关机失败：");
    case PowerAction::Restart: return ZAX_TEXT("重启失败：");
    case PowerAction::LogOff: return ZAX_TEXT("注销失败：");
    case PowerAction::Hibernate: return ZAX_TEXT("休眠失败：");
    }
    return ZAX_TEXT("操作失败：");
}

} // namespace

void reportPowerFailure(UiRuntime &rt, PowerAction action, const PowerResult &result) {
    // A platform that gives no reason still must not leave the user guessing.
    const Text reason = result.error.empty() ? ZAX_TEXT("未知原因") : Text::fromUtf8(result.error);
    rt.messageBox(concat(failurePrefix(action), reason));
}

bool requestPower(UiRuntime &rt, PowerAction action) {
    const PowerResult result = rt.powerRequest(action, true);
    if (!result.ok)
        reportPowerFailure(rt, action, result);
    return result.ok;
}

void onQuickShutdownClicked(UiRuntime &rt) {
    rt.eventStep();
    // Ending the program after a refused request would only hide the failure.
    if (requestPower(rt, PowerAction::Shutdown))
        rt.endProcess(0);
}

void onQuickRestartClicked(UiRuntime &rt) {
    rt.eventStep();
    if (requestPower(rt, PowerAction::Restart))
        rt.endProcess(0);
}

void onLogOffClicked(UiRuntime &rt) {
    rt.eventStep();
    requestPower(rt, PowerAction::LogOff);
}

void onMenuPowerItem(UiRuntime &rt, PowerAction action) {
    rt.eventStep();
    requestPower(rt, action);
}

} // namespace zax
