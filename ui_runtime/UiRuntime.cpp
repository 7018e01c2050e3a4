#include "ui_runtime/UiRuntime.h"

namespace zax {

void UiRuntime::bind(Name window, Name control, Event e, Handler h) {
    handlers_[{std::string(window), std::string(control), e}] = std::move(h);
}

void UiRuntime::bindMenu(MenuId item, Handler h) { menuHandlers_[item] = std::move(h); }

void UiRuntime::bindQuiet(Name window, Name timer, QuietRule rule) {
    quietRules_[{std::string(window), std::string(timer)}] = std::move(rule);
}

const QuietRule *UiRuntime::quietRuleOf(Name window, Name timer) const {
    auto it = quietRules_.find(std::pair<std::string, std::string>(window, timer));
    return it == quietRules_.end() ? nullptr : &it->second;
}

bool UiRuntime::hasHandler(Name window, Name control, Event e) const {
    return handlers_.count({std::string(window), std::string(control), e}) != 0;
}

namespace {

struct Pending {
    int &count;
    explicit Pending(int &c) : count(++c) {}
    ~Pending() { --count; }
    Pending(const Pending &) = delete;
    Pending &operator=(const Pending &) = delete;
};

} // namespace

PowerResult UiRuntime::powerRequest(PowerAction action, bool interactive) {
    const Pending pending(pendingPower_);
    return sendPowerRequest(action, interactive);
}

// Pending as a request is: a tick that could request power meanwhile holds
// still, so no request overtakes the one the check comes before.
PowerCheck UiRuntime::powerCheck(PowerAction action) {
    const Pending pending(pendingPower_);
    return sendPowerCheck(action);
}

bool UiRuntime::dispatch(Name window, Name control, Event e, int arg) {
    auto it = handlers_.find({std::string(window), std::string(control), e});
    if (it == handlers_.end())
        return false;
    // A copy: a handler may run for a long time (modal loads) and the map
    // must stay valid whatever happens meanwhile.
    Handler h = it->second;
    h(arg);
    return true;
}

bool UiRuntime::dispatchMenu(MenuId item) {
    auto it = menuHandlers_.find(item);
    if (it == menuHandlers_.end())
        return false;
    Handler h = it->second;
    h(0);
    return true;
}

} // namespace zax
