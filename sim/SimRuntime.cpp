#include "sim/SimRuntime.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

namespace zax {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

SimRuntime::SimRuntime(DateTime start, PosixZone zone)
    : zone_(std::move(zone)), nowMs_(msOf(start)), targetMs_(nowMs_) {}

SimRuntime::~SimRuntime() {
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            shutdown_ = true;
            programTurn_ = true;
        }
        turn_.notify_all();
        thread_.join();
    }
}

DateTime SimRuntime::momentOf(std::int64_t ms) { return localOf(floorDiv(ms, 1000)); }
std::int64_t SimRuntime::msOf(DateTime moment) { return instantOf(moment) * 1000; }

// ---- Turn-taking -------------------------------------------------------------

void SimRuntime::start(Program program) {
    if (thread_.joinable())
        throw std::logic_error("the program is already running");
    if (!program)
        throw std::logic_error("no program to run");
    {
        std::lock_guard lock(mutex_);
        programTurn_ = true;
    }
    thread_ = std::thread([this, program] {
        programThread_ = std::this_thread::get_id();
        program(*this);
        std::lock_guard lock(mutex_);
        finished_ = true;
        programTurn_ = false;
        turn_.notify_all();
    });
    std::unique_lock lock(mutex_);
    turn_.wait(lock, [this] { return !programTurn_; });
}

void SimRuntime::post(std::function<void()> action) {
    // Made from a handler (on the program's turn): it happens at once.
    if (std::this_thread::get_id() == programThread_) {
        action();
        return;
    }
    std::unique_lock lock(mutex_);
    if (finished_ || !thread_.joinable())
        return;
    actions_.push_back(std::move(action));
    programTurn_ = true;
    turn_.notify_all();
    turn_.wait(lock, [this] { return !programTurn_; });
}

void SimRuntime::pump(const std::function<bool()> &done) {
    for (;;) {
        if (stopping() || (done && done()))
            return;
        if (beats_.armed() && nextHeartbeatMs_ <= targetMs_) {
            nowMs_ = nextHeartbeatMs_;
            beats_.beat();
            continue;
        }
        nowMs_ = std::max(nowMs_, targetMs_);
        std::function<void()> action;
        {
            std::unique_lock lock(mutex_);
            if (actions_.empty()) {
                programTurn_ = false;
                turn_.notify_all();
                turn_.wait(lock, [this] { return programTurn_; });
                if (shutdown_)
                    return;
            }
            if (!actions_.empty()) {
                action = std::move(actions_.front());
                actions_.pop_front();
            }
        }
        if (action)
            action();
    }
}

// ---- Heartbeat ---------------------------------------------------------------

bool SimRuntime::beforeTicks() {
    // The tray went away while the start-up window was hidden in it: the
    // task bar must reach the window instead.
    if (Window *startup = window(startup_); startup && !trayAvailable_ && !startup->visible) {
        startup->visible = true;
        startup->minimized = true;
    }
    return true;
}

std::vector<std::uint64_t> SimRuntime::beatWindows() const {
    std::vector<std::uint64_t> instances;
    for (const std::string &name : loadOrder_)
        instances.push_back(windows_.at(name).instance);
    return instances;
}

bool SimRuntime::isStartupWindow(std::uint64_t instance) const {
    const Window *w = byInstance(instance);
    return w && !startup_.empty() && w->def->name == startup_;
}

std::size_t SimRuntime::controlCount(std::uint64_t instance) const {
    const Window *w = byInstance(instance);
    return w ? w->controls.size() : 0;
}

const TimerState *SimRuntime::timerAt(std::uint64_t instance, std::size_t control) const {
    const Window *w = byInstance(instance);
    return w && control < w->controls.size() ? &w->controls[control].timer : nullptr;
}

void SimRuntime::tickTimer(std::uint64_t instance, std::size_t control) {
    if (const Window *w = byInstance(instance))
        deliver(w->def->name, w->controls[control].def->name, Event::Tick);
}

// ---- Stores ------------------------------------------------------------------

SimRuntime::Window *SimRuntime::window(Name name) {
    auto it = windows_.find(name);
    return it == windows_.end() ? nullptr : &it->second;
}

const SimRuntime::Window *SimRuntime::window(Name name) const {
    auto it = windows_.find(name);
    return it == windows_.end() ? nullptr : &it->second;
}

SimRuntime::Window *SimRuntime::byInstance(std::uint64_t instance) {
    for (auto &[name, w] : windows_)
        if (w.instance == instance)
            return &w;
    return nullptr;
}

const SimRuntime::Window *SimRuntime::byInstance(std::uint64_t instance) const {
    for (const auto &[name, w] : windows_)
        if (w.instance == instance)
            return &w;
    return nullptr;
}

SimRuntime::Control *SimRuntime::control(Name w, Name c) {
    Window *win = window(w);
    if (!win)
        return nullptr;
    for (Control &ctl : win->controls)
        if (ctl.def->name == c)
            return &ctl;
    return nullptr;
}

const SimRuntime::Control *SimRuntime::control(Name w, Name c) const {
    const Window *win = window(w);
    if (!win)
        return nullptr;
    for (const Control &ctl : win->controls)
        if (ctl.def->name == c)
            return &ctl;
    return nullptr;
}

SimRuntime::Control &SimRuntime::require(Name w, Name c) {
    Control *ctl = control(w, c);
    if (!ctl)
        throw std::logic_error("no control " + std::string(c) + " in a loaded window " + std::string(w));
    return *ctl;
}

SimRuntime::Window &SimRuntime::create(const forms::WindowDef &def) {
    Window win{&def, nextInstance_++};
    for (const forms::ControlDef &d : def.controls) {
        Control c{&d,
                  d.visible,
                  d.disabled,
                  d.checked,
                  Text::fromUtf8(d.text),
                  d.textColor,
                  beats_.timerAsCreated(d.interval)};
        win.controls.push_back(std::move(c));
    }
    auto [it, inserted] = windows_.insert_or_assign(std::string(def.name), std::move(win));
    loadOrder_.push_back(std::string(def.name));
    loadLog_.push_back(std::string(def.name));
    beats_.windowCreated();
    return it->second;
}

bool SimRuntime::deliver(Name window, Name control, Event e, int arg) {
    return !stopping() && dispatch(window, control, e, arg);
}

bool SimRuntime::deliverMenu(MenuId item) { return !stopping() && dispatchMenu(item); }

bool SimRuntime::acceptsInput(Name w) const {
    const Window *win = window(w);
    if (!win || !win->visible || win->minimized || heldBoxOpen_ || !waitingPower_.empty() || stopping())
        return false;
    // A modal window takes the input from every window loaded before it.
    return !loadOrder_.empty() && loadOrder_.back() == w;
}

// ---- Properties ----------------------------------------------------------------

int SimRuntime::get(Name w, Name c, Prop p) {
    if (c.empty()) {
        const Window *win = window(w);
        if (!win)
            return 0;
        return p == Prop::Visible ? (win->visible && !win->minimized ? 1 : 0) : 0;
    }
    const Control &ctl = require(w, c);
    switch (p) {
    case Prop::Visible: return ctl.visible ? 1 : 0;
    case Prop::Disabled: return ctl.disabled ? 1 : 0;
    case Prop::Checked: return ctl.checked ? 1 : 0;
    case Prop::Interval: return ctl.timer.interval;
    }
    return 0;
}

void SimRuntime::set(Name w, Name c, Prop p, int value) {
    if (c.empty()) {
        Window *win = window(w);
        if (!win || p != Prop::Visible)
            return;
        if (value) {
            win->visible = true;
            win->minimized = false;
        } else if (!trayAvailable_ && w == startup_) {
            // Without a tray a hidden start-up window could not be reached again.
            win->minimized = true;
        } else {
            win->visible = false;
        }
        return;
    }
    Control &ctl = require(w, c);
    switch (p) {
    case Prop::Visible: ctl.visible = value != 0; break;
    case Prop::Disabled: ctl.disabled = value != 0; break;
    case Prop::Checked: ctl.checked = value != 0; break;
    case Prop::Interval: beats_.setInterval(ctl.timer, value); break;
    }
}

Text SimRuntime::text(Name w, Name c) { return require(w, c).text; }

void SimRuntime::setText(Name w, Name c, const Text &value) {
    Control &ctl = require(w, c);
    const bool changed = !(ctl.text == value);
    ctl.text = value;
    if (changed && ctl.def->kind == forms::Kind::EditBox)
        deliver(w, c, Event::TextChanged);
}

Rgb SimRuntime::textColor(Name w, Name c) { return require(w, c).color.value_or(Rgb{0, 0, 0}); }
void SimRuntime::setTextColor(Name w, Name c, Rgb color) { require(w, c).color = color; }
void SimRuntime::setSelectionLength(Name w, Name c, int length) { require(w, c).selection = length; }

// ---- Operations ----------------------------------------------------------------

void SimRuntime::loadStartupWindow(Name name) {
    const forms::WindowDef *def = forms::findWindow(name);
    if (!def)
        throw std::logic_error("no window " + std::string(name));
    if (stopping() || !startup_.empty())
        return;
    startup_ = std::string(name);
    create(*def);
    deliver(name, {}, Event::Created);
}

void SimRuntime::loadWindow(Name name) {
    const forms::WindowDef *def = forms::findWindow(name);
    if (!def)
        throw std::logic_error("no window " + std::string(name));
    if (stopping())
        return;
    auto aliveWhile = [this, name](std::uint64_t instance) {
        return [this, name, instance] {
            const Window *w = window(name);
            return w && w->instance == instance;
        };
    };
    if (Window *open = window(name)) {
        // Loaded already: this load, like the real runtime's, shows that
        // window and ends with it.
        open->visible = true;
        open->minimized = false;
        auto same = aliveWhile(open->instance);
        pump([&] { return !same(); });
        return;
    }
    const std::uint64_t instance = create(*def).instance;
    auto alive = aliveWhile(instance);
    // The window shows its face before its created handler runs.
    for (const forms::ControlDef &d : def->controls)
        if (d.kind == forms::Kind::Canvas && alive())
            deliver(name, d.name, Event::Drawing);
    if (alive())
        deliver(name, {}, Event::Created);
    pump([&] { return !alive(); });
}

bool SimRuntime::isLoaded(Name w) { return window(w) != nullptr; }

void SimRuntime::destroyWindow(Name name) {
    auto it = windows_.find(name);
    if (it == windows_.end())
        return;
    windows_.erase(it);
    loadOrder_.erase(std::remove(loadOrder_.begin(), loadOrder_.end(), std::string(name)), loadOrder_.end());
    if (name == startup_)
        endProcess(0);
}

// Closing a window from its title bar (or by the system, as a session that
// ends does): the start-up window ends the run as its own close button
// would, its tray icon first; any other window is destroyed.
void SimRuntime::closeRequested(Name name) {
    if (stopping() || !window(name))
        return;
    if (name != startup_) {
        destroyWindow(name);
        return;
    }
    if (trayNow())
        tray_.push_back({TrayIcon::None, Text{}});
    endProcess(0);
}

void SimRuntime::messageBox(const Text &message) {
    if (stopping())
        return;
    messages_.push_back({message, nowMs_});
    if (!holdBoxes_)
        return;
    heldBoxOpen_ = true;
    pump([this] { return !heldBoxOpen_; });
    heldBoxOpen_ = false;
}

void SimRuntime::setTrayIcon(TrayIcon icon, const Text &tip) {
    // An ended process changes nothing any more, its tray icon included.
    if (ended_)
        return;
    tray_.push_back({icon, tip});
}

std::optional<SimRuntime::TrayRecord> SimRuntime::trayNow() const {
    if (tray_.empty() || tray_.back().icon == TrayIcon::None)
        return std::nullopt;
    return tray_.back();
}

void SimRuntime::popupMenu(MenuId topLevel) {
    if (stopping())
        return;
    popupLog_.push_back(topLevel);
    openMenu_ = forms::shownSubItems(topLevel).empty() ? std::nullopt : std::optional<MenuId>(topLevel);
}

void SimRuntime::attachTooltip(Name w, Name c, const Text &tip, bool, bool) { require(w, c).tooltip = tip; }
void SimRuntime::openUrl(const Text &address) {
    if (!stopping())
        urls_.push_back(address.toUtf8());
}
void SimRuntime::drawText(Name w, Name c, const Text &t) {
    require(w, c).drawn = t;
    draws_.push_back({std::string(w), std::string(c), t});
}
void SimRuntime::eventStep() { ++eventSteps_; }

PowerResult SimRuntime::sendPowerRequest(PowerAction action, bool interactive) {
    if (stopping())
        return PowerResult{false, "the program is ending"};
    power_.push_back({action, interactive, momentOf(nowMs_), nowMs_});
    if (holdPower_) {
        auto answered = std::make_shared<bool>(false);
        waitingPower_.push_back(answered);
        pump([&] { return *answered; });
        std::erase(waitingPower_, answered);
        if (!*answered)
            return PowerResult{false, "the program ended before the answer"};
    }
    auto it = scripted_.find(action);
    return it == scripted_.end() ? PowerResult{} : it->second;
}

void SimRuntime::endProcess(int code) {
    if (ended_)
        return;
    ended_ = true;
    exitCode_ = code;
    beats_.stop();
    openMenu_.reset();
    for (auto &[name, w] : windows_)
        w.visible = false;
}

void SimRuntime::registerExitRoutine(std::function<void()> routine) { exitRoutine_ = std::move(routine); }

// Returns 0 as the real runtime does; the code given to endProcess is
// exitCode().
int SimRuntime::runEventLoop() {
    pump({});
    ended_ = true;
    if (exitRoutine_ && exitRuns_ == 0) {
        ++exitRuns_;
        exitRoutine_();
    }
    return 0;
}

void SimRuntime::fatalError(std::string_view what) {
    fatal_.emplace_back(what);
    if (!ended_) {
        ended_ = true;
        exitCode_ = 3;
    }
}

std::int64_t SimRuntime::instantNow() { return floorDiv(nowMs_, 1000); }
int SimRuntime::utcOffsetAt(std::int64_t instant) { return zone_.offsetAt(instant); }

// ---- Driving -------------------------------------------------------------------

bool SimRuntime::click(Name w, Name c) {
    auto accepted = std::make_shared<bool>(false);
    post([this, accepted, w = std::string(w), c = std::string(c)] {
        Control *ctl = control(w, c);
        if (!ctl || !acceptsInput(w) || !ctl->visible || ctl->disabled)
            return;
        switch (ctl->def->kind) {
        case forms::Kind::RadioButton:
            // The radio buttons of a window form one group.
            for (Control &other : window(w)->controls)
                if (other.def->kind == forms::Kind::RadioButton)
                    other.checked = &other == ctl;
            break;
        case forms::Kind::HyperlinkBox:
            *accepted = true;
            openUrl(Text::fromUtf8(ctl->def->link));
            return;
        case forms::Kind::SuperButton:
        case forms::Kind::GraphicButton: break;
        default: return; // not clickable
        }
        *accepted = true;
        deliver(w, c, Event::Clicked);
    });
    return *accepted;
}

bool SimRuntime::type(Name w, Name c, std::string_view utf8) {
    auto all = std::make_shared<bool>(true);
    post([this, all, w = std::string(w), c = std::string(c), s = std::string(utf8)] {
        for (char ch : s) {
            Control *ctl = control(w, c);
            if (!ctl || ctl->def->kind != forms::Kind::EditBox || !acceptsInput(w) || !ctl->visible || ctl->disabled) {
                *all = false;
                return;
            }
            const int limit = ctl->def->maxLength;
            if (!isDigit(ch) || (limit > 0 && static_cast<int>(ctl->text.size()) >= limit)) {
                *all = false;
                continue;
            }
            ctl->text = Text::fromGbk(ctl->text.gbk() + ch);
            deliver(w, c, Event::TextChanged);
        }
    });
    return *all;
}

bool SimRuntime::retype(Name w, Name c, std::string_view utf8) {
    auto accepted = std::make_shared<bool>(false);
    const char first = utf8.empty() ? '\0' : utf8.front();
    post([this, accepted, first, w = std::string(w), c = std::string(c)] {
        Control *ctl = control(w, c);
        if (!ctl || ctl->def->kind != forms::Kind::EditBox || !acceptsInput(w) || !ctl->visible || ctl->disabled)
            return;
        *accepted = true;
        if (!isDigit(first)) {
            // Typing a refused character over a selection still deletes it.
            if (!ctl->text.empty()) {
                ctl->text = Text{};
                deliver(w, c, Event::TextChanged);
            }
            return;
        }
        const Text replaced = Text::fromGbk(std::string(1, first));
        if (!(ctl->text == replaced)) {
            ctl->text = replaced;
            deliver(w, c, Event::TextChanged);
        }
    });
    if (!*accepted)
        return false;
    return utf8.size() <= 1 || type(w, c, utf8.substr(1));
}

bool SimRuntime::press(Name w, Name c) {
    auto accepted = std::make_shared<bool>(false);
    post([this, accepted, w = std::string(w), c = std::string(c)] {
        Control *ctl = control(w, c);
        if (!ctl || !acceptsInput(w) || !ctl->visible)
            return;
        *accepted = true;
        deliver(w, c, Event::LeftButtonDown);
    });
    return *accepted;
}

void SimRuntime::trayEvent(TrayClick click) {
    post([this, click] {
        if (trayNow() && !startup_.empty())
            deliver(startup_, {}, Event::TrayEvent, static_cast<int>(click));
    });
}

bool SimRuntime::selectMenuItem(MenuId item) {
    auto accepted = std::make_shared<bool>(false);
    post([this, accepted, item] {
        if (!openMenu_)
            return;
        const auto items = forms::shownSubItems(*openMenu_);
        openMenu_.reset();
        if (std::none_of(items.begin(), items.end(), [&](const forms::MenuItemDef *m) { return m->id == item; }))
            return;
        *accepted = true;
        deliverMenu(item);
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
    post([this, d] { targetMs_ = nowMs_ + d.count(); });
}

void SimRuntime::advanceTo(DateTime moment) {
    post([this, moment] { targetMs_ = std::max(nowMs_, msOf(moment)); });
}

void SimRuntime::sleep(Ms d) {
    post([this, d] {
        nowMs_ += d.count();
        targetMs_ = nowMs_;
        beats_.clockChanged();
    });
}

void SimRuntime::jumpClock(DateTime moment) {
    post([this, moment] {
        nowMs_ = msOf(moment);
        targetMs_ = nowMs_;
        beats_.clockChanged();
    });
}

void SimRuntime::setZone(PosixZone zone) {
    post([this, zone = std::move(zone)]() mutable { zone_ = std::move(zone); });
}

void SimRuntime::restoreFromTaskbar() {
    post([this] {
        if (Window *w = window(startup_); w && !stopping())
            w->minimized = false;
    });
}

bool SimRuntime::closeWindow(Name w) {
    auto accepted = std::make_shared<bool>(false);
    post([this, accepted, w = std::string(w)] {
        const Window *win = window(w);
        if (!win || win->def->frameless || !acceptsInput(w))
            return;
        *accepted = true;
        closeRequested(w);
    });
    return *accepted;
}

void SimRuntime::closeBySystem(Name w) {
    post([this, w = std::string(w)] { closeRequested(w); });
}

void SimRuntime::runOnProgram(std::function<void()> action) { post(std::move(action)); }

void SimRuntime::strayHeartbeat() {
    post([this] { beats_.beat(); });
}

std::optional<std::int64_t> SimRuntime::nextBeatMs() const {
    return beats_.armed() ? std::optional<std::int64_t>(nextHeartbeatMs_) : std::nullopt;
}

void SimRuntime::holdMessageBoxes(bool hold) { holdBoxes_ = hold; }

bool SimRuntime::dismissMessageBox() {
    auto accepted = std::make_shared<bool>(false);
    post([this, accepted] {
        *accepted = heldBoxOpen_;
        heldBoxOpen_ = false;
    });
    return *accepted;
}

void SimRuntime::scriptPower(PowerAction action, PowerResult result) { scripted_[action] = std::move(result); }
void SimRuntime::holdPowerRequests(bool hold) { holdPower_ = hold; }

bool SimRuntime::answerPowerRequest() {
    auto accepted = std::make_shared<bool>(false);
    post([this, accepted] {
        for (auto it = waitingPower_.rbegin(); it != waitingPower_.rend(); ++it)
            if (!**it) {
                **it = true;
                *accepted = true;
                return;
            }
    });
    return *accepted;
}
void SimRuntime::setTrayAvailable(bool available) { trayAvailable_ = available; }

// ---- Observing -----------------------------------------------------------------

bool SimRuntime::minimized(Name w) const {
    const Window *win = window(w);
    return win && win->minimized;
}

bool SimRuntime::shown(Name w) const {
    const Window *win = window(w);
    return win && win->visible;
}

int SimRuntime::selectionLength(Name w, Name c) const {
    const Control *ctl = control(w, c);
    return ctl ? ctl->selection : 0;
}

Text SimRuntime::tooltip(Name w, Name c) const {
    const Control *ctl = control(w, c);
    return ctl ? ctl->tooltip : Text{};
}

Text SimRuntime::drawn(Name w, Name c) const {
    const Control *ctl = control(w, c);
    return ctl ? ctl->drawn : Text{};
}

std::optional<ControlSnapshot> SimRuntime::inspectControl(std::string_view w, std::string_view c) {
    const Control *ctl = control(w, c);
    if (!ctl)
        return std::nullopt;
    const forms::ControlDef &d = *ctl->def;
    ControlSnapshot s{d.kind, d.left, d.top, d.width, d.height};
    s.visible = ctl->visible;
    s.disabled = ctl->disabled;
    s.checked = ctl->checked;
    s.text = ctl->text;
    s.textColor = ctl->color;
    s.background = d.background;
    s.maxLength = d.maxLength;
    s.interval = ctl->timer.interval;
    return s;
}

std::optional<WindowSnapshot> SimRuntime::inspectWindow(std::string_view w) {
    const Window *win = window(w);
    if (!win)
        return std::nullopt;
    WindowSnapshot s;
    s.title = Text::fromUtf8(win->def->title);
    s.left = win->def->left;
    s.top = win->def->top;
    s.width = win->def->width;
    s.height = win->def->height;
    s.visible = win->visible && !win->minimized;
    s.frameless = win->def->frameless;
    return s;
}

} // namespace zax
