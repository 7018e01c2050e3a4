#include "actions/PowerActions.h"

#include "values/Values.h"

#include <optional>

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

const Text &armingPrefix(PowerAction action) {
    switch (action) {
    case PowerAction::Shutdown: return ZAX_TEXT("无法定时关机：");
    case PowerAction::Restart: return ZAX_TEXT("无法定时重启：");
    case PowerAction::LogOff: return ZAX_TEXT("无法定时注销：");
    case PowerAction::Hibernate: return ZAX_TEXT("无法定时休眠：");
    }
    return ZAX_TEXT("无法定时执行：");
}

// What an unattended computer will not do, in the warnings.
const Text &verbOf(PowerAction action) {
    switch (action) {
    case PowerAction::Shutdown: return ZAX_TEXT("关机");
    case PowerAction::Restart: return ZAX_TEXT("重启");
    case PowerAction::LogOff: return ZAX_TEXT("注销");
    case PowerAction::Hibernate: return ZAX_TEXT("休眠");
    }
    return ZAX_TEXT("执行");
}

// A check's answer as the refusal a request would meet; none when the
// action can be asked for.
std::optional<PowerResult> refusalOf(const PowerCheck &check) {
    switch (check.availability) {
    case PowerAvailability::NotAvailable: return PowerResult{false, {}, PowerRefusal::NotSupported, {}, {}};
    case PowerAvailability::NotAllowed: return PowerResult{false, {}, PowerRefusal::NotAuthorized, {}, {}};
    case PowerAvailability::Unknown:
    case PowerAvailability::Yes:
    case PowerAvailability::Challenge: break;
    }
    return std::nullopt;
}

} // namespace

void reportPowerFailure(UiRuntime &rt, PowerAction action, const PowerResult &result) {
    rt.messageBox(concat(failurePrefix(action), reasonOf(action, result)));
}

PowerResult issuePowerRequest(UiRuntime &rt, PowerAction action) { return rt.powerRequest(action, true); }

ArmingVerdict checkBeforeArming(UiRuntime &rt, PowerAction action) {
    const PowerCheck check = rt.powerCheck(action);
    if (const std::optional<PowerResult> refusal = refusalOf(check))
        return {false, concat(armingPrefix(action), reasonOf(action, *refusal), ZAX_TEXT("！"))};
    const Text &verb = verbOf(action);
    Text warning;
    if (check.availability == PowerAvailability::Challenge)
        warning = concat(ZAX_TEXT("到时系统会要求输入管理员密码，无人输入时电脑不会"), verb, ZAX_TEXT("！"));
    if (check.inhibited) {
        const PowerResult blocked{false, {}, PowerRefusal::Inhibited, check.holder, check.holderWhy};
        warning =
            concat(warning, reasonOf(action, blocked), ZAX_TEXT("，它不解除的话，到时"), verb, ZAX_TEXT("会被拒绝！"));
    }
    if (!warning.empty())
        return {true, concat(ZAX_TEXT("已定时"), verb, ZAX_TEXT("。"), warning)};
    return {};
}

namespace {

// An immediate action the platform says it cannot do is refused at once,
// as its request would be; with no answer it is asked for as ever.
bool requestImmediate(UiRuntime &rt, PowerAction action) {
    if (const std::optional<PowerResult> refusal = refusalOf(rt.powerCheck(action))) {
        reportPowerFailure(rt, action, *refusal);
        return false;
    }
    return requestPower(rt, action);
}

} // namespace

bool requestPower(UiRuntime &rt, PowerAction action) {
    const PowerResult result = issuePowerRequest(rt, action);
    if (!result.ok)
        reportPowerFailure(rt, action, result);
    return result.ok;
}

void onQuickShutdownClicked(UiRuntime &rt) {
    rt.eventStep();
    // Ending the program after a refused request would only hide the failure.
    if (requestImmediate(rt, PowerAction::Shutdown))
        rt.endProcess(0);
}

void onQuickRestartClicked(UiRuntime &rt) {
    rt.eventStep();
    if (requestImmediate(rt, PowerAction::Restart))
        rt.endProcess(0);
}

void onLogOffClicked(UiRuntime &rt) {
    rt.eventStep();
    requestPower(rt, PowerAction::LogOff);
}

void onMenuPowerItem(UiRuntime &rt, PowerAction action) {
    rt.eventStep();
    // Ending one's own session has nothing to check.
    if (action == PowerAction::LogOff)
        requestPower(rt, action);
    else
        requestImmediate(rt, action);
}

} // namespace zax
