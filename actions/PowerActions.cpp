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

// The reason in the user's words; the platform's own message where there
// are none, and still a word where the platform gave no reason at all.
Text reasonOf(PowerAction action, const PowerResult &result) {
    switch (result.refusal) {
    case PowerRefusal::NotAuthorized: return ZAX_TEXT("系统没有授权您进行此操作");
    case PowerRefusal::Inhibited:
        if (result.holder.empty())
            return ZAX_TEXT("有程序正在阻止此操作");
        return concat(ZAX_TEXT("程序“"), Text::fromUtf8(result.holder), ZAX_TEXT("”正在阻止此操作"),
                      result.holderWhy.empty()
                          ? Text{}
                          : concat(ZAX_TEXT("（"), Text::fromUtf8(result.holderWhy), ZAX_TEXT("）")));
    case PowerRefusal::NotSupported:
        return action == PowerAction::Hibernate ? ZAX_TEXT("这台电脑不支持休眠") : ZAX_TEXT("这台电脑不支持此操作");
    case PowerRefusal::NotEnoughSwap: return ZAX_TEXT("交换空间不足，无法休眠");
    case PowerRefusal::Unreachable: return ZAX_TEXT("无法连接系统的电源管理服务");
    case PowerRefusal::NoAnswer: return ZAX_TEXT("系统没有及时回应");
    case PowerRefusal::Other: break;
    }
    return result.error.empty() ? ZAX_TEXT("未知原因") : Text::fromUtf8(result.error);
}

} // namespace

void reportPowerFailure(UiRuntime &rt, PowerAction action, const PowerResult &result) {
    rt.messageBox(concat(failurePrefix(action), reasonOf(action, result)));
}

PowerResult issuePowerRequest(UiRuntime &rt, PowerAction action) { return rt.powerRequest(action, true); }

bool requestPower(UiRuntime &rt, PowerAction action) {
    const PowerResult result = issuePowerRequest(rt, action);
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
