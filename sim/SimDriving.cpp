// Driving the simulated runtime as a user, the platform and time would, and
// what the tests observe of it.
#include "sim/SimRuntime.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace zax {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

// ---- Driving -------------------------------------------------------------------

bool SimRuntime::click(Name w, Name c) {
    // The flag is shared with the posted closure, which sets it when the click is taken. click
    // returns whatever the flag holds once post returns.
    auto accepted = std::make_shared<bool>(false);
    post([this, accepted, w = std::string(w), c = std::string(c)] {
        Store *ctl = control(w, c);
        // A missing, hidden or disabled control, or a window that takes no input, refuses the
        // click, and no event is delivered.
        if (!ctl || !acceptsInput(w) || !ctl->visible || ctl->disabled)
            return;
        switch (ctl->def->kind) {
        case forms::Kind::RadioButton:
            // The radio buttons of a window form one group.
            for (Store &other : window(w)->stores)
                if (other.def->kind == forms::Kind::RadioButton)
                    other.checked = &other == ctl;
            break;
        case forms::Kind::HyperlinkBox:
            *accepted = true;
            openUrl(Text::fromUtf8(ctl->def->link));
            return;
        case forms::Kind::SuperButton:
        case forms::Kind::GraphicButton: break;
        // Other kinds, such as edit boxes, take no click and leave the flag false.
        default: return; // not clickable
        }
        *accepted = true;
        deliverUser(w, c, Event::Clicked);
    });
    return *accepted;
}

bool SimRuntime::type(Name w, Name c, std::string_view utf8) {
    auto all = std::make_shared<bool>(true);
    post([this, all, w = std::string(w), c = std::string(c), s = std::string(utf8)] {
        // The control is looked up again for each character, because the TextChanged handler of
        // the previous one may have changed or hidden it.
        for (char ch : s) {
            Store *ctl = control(w, c);
            if (!ctl || ctl->def->kind != forms::Kind::EditBox || !acceptsInput(w) || !ctl->visible || ctl->disabled) {
                *all = false;
                return;
            }
            const int limit = ctl->def->maxLength;
            // A non-digit, or a character past maxLength, is dropped while later characters are
            // still tried; either one makes the result false. With limit 2, "123" on an empty box
            // appends "1" and "2" and returns false.
            if (!isDigit(ch) || (limit > 0 && static_cast<int>(ctl->text.size()) >= limit)) {
                *all = false;
                continue;
            }
            // Each accepted character is appended through the GBK form and delivers its own
            // TextChanged.
            ctl->text = Text::fromGbk(ctl->text.gbk() + ch);
            deliverUser(w, c, Event::TextChanged);
        }
    });
    return *all;
}

bool SimRuntime::retype(Name w, Name c, std::string_view utf8) {
    auto accepted = std::make_shared<bool>(false);
    // Only the first character replaces the whole text, as when typing over a selection; the rest
    // are typed after it.
    const char first = utf8.empty() ? '\0' : utf8.front();
    post([this, accepted, first, w = std::string(w), c = std::string(c)] {
        Store *ctl = control(w, c);
        if (!ctl || ctl->def->kind != forms::Kind::EditBox || !acceptsInput(w) || !ctl->visible || ctl->disabled)
            return;
        *accepted = true;
        if (!isDigit(first)) {
            // Typing a refused character over a selection still deletes it.
            if (!ctl->text.empty()) {
                ctl->text = Text{};
                deliverUser(w, c, Event::TextChanged);
            }
            return;
        }
        const Text replaced = Text::fromGbk(std::string(1, first));
        // No TextChanged when the text already equals the replacement.
        if (!(ctl->text == replaced)) {
            ctl->text = replaced;
            deliverUser(w, c, Event::TextChanged);
        }
    });
    if (!*accepted)
        return false;
    // For "42", the box becomes "4" and then "2" is typed. Empty input clears the box the way a
    // refused character does and returns true.
    return utf8.size() <= 1 || type(w, c, utf8.substr(1));
}

bool SimRuntime::press(Name w, Name c) {
    auto accepted = std::make_shared<bool>(false);
    post([this, accepted, w = std::string(w), c = std::string(c)] {
        Store *ctl = control(w, c);
        if (!ctl || !acceptsInput(w) || !ctl->visible)
            return;
        *accepted = true;
        deliverUser(w, c, Event::LeftButtonDown);
    });
    return *accepted;
}

void SimRuntime::trayEvent(TrayClick click) {
    post([this, click] {
        // Tray events reach the startup window only while a tray icon is shown and a startup
        // window is named.
        if (trayNow() && !startupName().empty())
            deliverUser(startupName(), {}, Event::TrayEvent, static_cast<int>(click));
    });
}

bool SimRuntime::selectMenuItem(MenuId item) {
    auto accepted = std::make_shared<bool>(false);
    post([this, accepted, item] {
        if (!openMenu_)
            return;
        const auto items = forms::shownSubItems(*openMenu_);
        // The menu closes whatever is chosen. An item that is not among its shown sub-items is
        // refused.
        openMenu_.reset();
        if (std::none_of(items.begin(), items.end(), [&](const forms::MenuItemDef *m) { return m->id == item; }))
            return;
        *accepted = true;
        deliverUserMenu(item);
    });
    return *accepted;
}

void SimRuntime::dismissMenu() {
    post([this] { openMenu_.reset(); });
}

void SimRuntime::redraw(Name w, Name c) {
    post([this, w = std::string(w), c = std::string(c)] {
        if (control(w, c))
            deliver(w, c, Event::Drawing);
    });
}

void SimRuntime::advance(Ms d) {
    // advance and advanceTo set only the target time and leave nowMs_ as it is. advanceTo never
    // aims earlier than now.
    post([this, d] { targetMs_ = nowMs_ + d.count(); });
}

void SimRuntime::advanceTo(DateTime moment) {
    post([this, moment] { targetMs_ = std::max(nowMs_, msOf(moment)); });
}

void SimRuntime::sleep(Ms d) {
    // sleep, jumpClock and shiftClock move the clock at once. Beats settle before the move and
    // learn of it afterwards, and the target becomes the new now, so a pending advance does not
    // carry on.
    post([this, d] {
        beats().settle();
        nowMs_ += d.count();
        targetMs_ = nowMs_;
        beats().clockChanged();
    });
}

void SimRuntime::jumpClock(DateTime moment) {
    post([this, moment] {
        beats().settle();
        nowMs_ = msOf(moment);
        targetMs_ = nowMs_;
        beats().clockChanged();
    });
}

void SimRuntime::shiftClock(Ms by) {
    post([this, by] {
        beats().settle();
        nowMs_ += by.count();
        targetMs_ = nowMs_;
        beats().clockChanged();
    });
}

// A zone change follows the same settle, change and notify order as the clock moves.
void SimRuntime::setZone(PosixZone zone) {
    post([this, zone = std::move(zone)]() mutable {
        beats().settle();
        zone_ = std::move(zone);
        beats().clockChanged();
    });
}

void SimRuntime::restoreFromTaskbar() {
    post([this] {
        if (SimWindow *w = window(startupName()); w && !stopping())
            w->minimized = false;
    });
}

bool SimRuntime::closeWindow(Name w) {
    auto accepted = std::make_shared<bool>(false);
    post([this, accepted, w = std::string(w)] {
        const SimWindow *win = window(w);
        // Frameless windows, and windows that take no input, refuse a user close.
        if (!win || win->def->frameless || !acceptsInput(w))
            return;
        *accepted = true;
        const std::uint64_t instance = win->instance;
        // When admitUser admits the user at once, the close runs now. Otherwise the same close is
        // handed to it as a callback.
        if (admitUser([this, instance] { closeRequested(instance); }))
            closeRequested(instance);
    });
    return *accepted;
}

void SimRuntime::closeBySystem(Name w) {
    // A system close skips the frame and input checks that a user close makes.
    post([this, w = std::string(w)] {
        if (const SimWindow *win = window(w))
            closeRequested(win->instance);
    });
}

void SimRuntime::runOnProgram(std::function<void()> action) { post(std::move(action)); }

void SimRuntime::runAsUser(std::function<void()> action) {
    post([this, action = std::move(action)] { runUserAction(action); });
}

void SimRuntime::runUserAction(const std::function<void()> &action) {
    // Same pattern as closeWindow: the action runs now if the user is admitted, otherwise a retry
    // of this call is handed over.
    if (admitUser([this, action] { runUserAction(action); }))
        action();
}

void SimRuntime::settleBeats() {
    post([this] { beats().settle(); });
}

void SimRuntime::strayHeartbeat() {
    post([this] { beats().beat(); });
}

std::optional<std::int64_t> SimRuntime::nextBeatMs() const {
    // There is no next beat while the heartbeat is not armed.
    return beats().armed() ? std::optional<std::int64_t>(nextHeartbeatMs_) : std::nullopt;
}

void SimRuntime::holdMessageBoxes(bool hold) { holdBoxes_ = hold; }

bool SimRuntime::dismissMessageBox() {
    auto accepted = std::make_shared<bool>(false);
    post([this, accepted] {
        // Held boxes are dismissed newest first: the last one in heldBoxes_ not yet marked is
        // marked.
        for (auto it = heldBoxes_.rbegin(); it != heldBoxes_.rend(); ++it)
            if (!**it) {
                **it = true;
                *accepted = true;
                return;
            }
    });
    return *accepted;
}

void SimRuntime::scriptPower(PowerAction action, PowerResult result) { scripted_[action] = std::move(result); }
void SimRuntime::holdPowerRequests(bool hold) { holdPower_ = hold; }
void SimRuntime::scriptPowerCheck(PowerAction action, std::optional<PowerCheck> answer, Ms after) {
    scriptedChecks_[action] = ScriptedCheck{std::move(answer), after.count()};
}

bool SimRuntime::answerPowerRequest() {
    auto accepted = std::make_shared<bool>(false);
    post([this, accepted] {
        if (waitingPower_.empty())
            return;
        // The newest waiting power request is answered first.
        std::function<void()> answer = std::move(waitingPower_.back());
        waitingPower_.pop_back();
        *accepted = true;
        answer();
    });
    return *accepted;
}
// As the platform does, it tells the program that the tray host changed.
void SimRuntime::setTrayAvailable(bool available) {
    // The flag changes at once, outside post; only the program's reaction is posted.
    trayAvailable_ = available;
    post([this] { keepStartupReachable(); });
}

// ---- Observing -----------------------------------------------------------------

bool SimRuntime::minimized(Name w) const {
    const SimWindow *win = window(w);
    return win && win->minimized;
}

bool SimRuntime::shown(Name w) const {
    const SimWindow *win = window(w);
    return win && win->visible;
}

int SimRuntime::selectionLength(Name w, Name c) const {
    const Store *ctl = control(w, c);
    return ctl ? ctl->selection : 0;
}

Text SimRuntime::tooltip(Name w, Name c) const {
    const Store *ctl = control(w, c);
    return ctl ? ctl->tooltip : Text{};
}

Text SimRuntime::drawn(Name w, Name c) const {
    const Store *ctl = control(w, c);
    return ctl ? ctl->drawn : Text{};
}

std::optional<ControlSnapshot> SimRuntime::inspectControl(std::string_view w, std::string_view c) {
    const SimWindow *win = window(w);
    const std::size_t index = win ? indexOf(*win, c) : npos;
    // A missing window or control gives nullopt.
    if (index == npos)
        return std::nullopt;
    const Store *ctl = &win->stores[index];
    const forms::ControlDef &d = *ctl->def;
    ControlSnapshot s{d.kind, d.left, d.top, d.width, d.height};
    s.visible = ctl->visible;
    s.disabled = ctl->disabled;
    s.checked = ctl->checked;
    s.text = ctl->text;
    s.textColor = ctl->color;
    s.background = d.background;
    s.maxLength = d.maxLength;
    s.interval = win->controls[index].timer.interval;
    return s;
}

std::optional<WindowSnapshot> SimRuntime::inspectWindow(std::string_view w) {
    const SimWindow *win = window(w);
    if (!win)
        return std::nullopt;
    WindowSnapshot s;
    s.title = Text::fromUtf8(win->def->title);
    s.left = win->def->left;
    s.top = win->def->top;
    s.width = win->def->width;
    s.height = win->def->height;
    // In a snapshot, visible means shown and not minimized, unlike shown(), which ignores
    // minimizing.
    s.visible = win->visible && !win->minimized;
    s.frameless = win->def->frameless;
    return s;
}

} // namespace zax
