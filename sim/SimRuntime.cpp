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
        if (beats().armed() && nextHeartbeatMs_ <= targetMs_) {
            nowMs_ = nextHeartbeatMs_;
            beats().beat();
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

// ---- The window table's hooks ---------------------------------------------------

std::unique_ptr<WindowRuntime::Window> SimRuntime::buildWindow(const forms::WindowDef &def, std::uint64_t, bool) {
    auto w = std::make_unique<SimWindow>();
    for (const forms::ControlDef &d : def.controls)
        w->stores.push_back(Store{&d, d.visible, d.disabled, d.checked, Text::fromUtf8(d.text), d.textColor});
    loadLog_.push_back(std::string(def.name));
    return w;
}

// The window shows its face before its created handler runs.
void SimRuntime::presentModal(Window &w) {
    const std::uint64_t instance = w.instance;
    const forms::WindowDef &def = *w.def;
    for (const forms::ControlDef &d : def.controls)
        if (d.kind == forms::Kind::Canvas && byInstance(instance))
            deliver(def.name, d.name, Event::Drawing);
}

void SimRuntime::runUntilGone(std::uint64_t instance) {
    pump([this, instance] { return byInstance(instance) == nullptr; });
}

void SimRuntime::showWindow(Window &w) {
    auto &win = static_cast<SimWindow &>(w);
    win.visible = true;
    win.minimized = false;
}

void SimRuntime::hideWindow(Window &w) { static_cast<SimWindow &>(w).visible = false; }

void SimRuntime::keepInTaskbar(Window &w) {
    auto &win = static_cast<SimWindow &>(w);
    win.visible = true;
    win.minimized = true;
}

bool SimRuntime::windowHidden(const Window &w) const { return !static_cast<const SimWindow &>(w).visible; }

bool SimRuntime::windowShown(const Window &w) const {
    const auto &win = static_cast<const SimWindow &>(w);
    return win.visible && !win.minimized;
}

void SimRuntime::removeTrayIcon() {
    if (trayNow())
        tray_.push_back({TrayIcon::None, Text{}});
}

void SimRuntime::unknownWindow(Name name) { throw std::logic_error("no window " + std::string(name)); }

void SimRuntime::missingControl(Name w, Name c) const {
    throw std::logic_error("no control " + std::string(c) + " in a loaded window " + std::string(w));
}

void SimRuntime::processEnding() {
    openMenu_.reset();
    for (const std::unique_ptr<Window> &w : windows())
        static_cast<SimWindow &>(*w).visible = false;
}

SimRuntime::Store *SimRuntime::control(Name w, Name c) const {
    SimWindow *win = window(w);
    const std::size_t index = win ? indexOf(*win, c) : npos;
    return index == npos ? nullptr : &win->stores[index];
}

SimRuntime::Store &SimRuntime::require(Name w, Name c) {
    const Found found = WindowRuntime::require(w, c);
    return static_cast<SimWindow &>(*found.window).stores[found.index];
}

bool SimRuntime::acceptsInput(Name w) const {
    const SimWindow *win = window(w);
    if (!win || !win->visible || win->minimized || heldBoxOpen_ || stopping())
        return false;
    // A modal window takes the input from every window loaded before it.
    return windows().back()->def->name == w;
}

// ---- Properties ----------------------------------------------------------------

int SimRuntime::getProperty(Window &w, std::size_t index, Prop p) {
    const Store &ctl = static_cast<SimWindow &>(w).stores[index];
    switch (p) {
    case Prop::Visible: return ctl.visible ? 1 : 0;
    case Prop::Disabled: return ctl.disabled ? 1 : 0;
    case Prop::Checked: return ctl.checked ? 1 : 0;
    case Prop::Interval: break;
    }
    return 0;
}

void SimRuntime::setProperty(Window &w, std::size_t index, Prop p, int value) {
    Store &ctl = static_cast<SimWindow &>(w).stores[index];
    switch (p) {
    case Prop::Visible: ctl.visible = value != 0; break;
    case Prop::Disabled: ctl.disabled = value != 0; break;
    case Prop::Checked: ctl.checked = value != 0; break;
    case Prop::Interval: break;
    }
}

Text SimRuntime::text(Name w, Name c) { return require(w, c).text; }

void SimRuntime::setText(Name w, Name c, const Text &value) {
    Store &ctl = require(w, c);
    const bool changed = !(ctl.text == value);
    ctl.text = value;
    if (changed && ctl.def->kind == forms::Kind::EditBox)
        deliver(w, c, Event::TextChanged);
}

Rgb SimRuntime::textColor(Name w, Name c) { return require(w, c).color.value_or(Rgb{0, 0, 0}); }
void SimRuntime::setTextColor(Name w, Name c, Rgb color) { require(w, c).color = color; }
void SimRuntime::setSelectionLength(Name w, Name c, int length) { require(w, c).selection = length; }

// ---- Operations ----------------------------------------------------------------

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
    if (ended())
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

PowerResult SimRuntime::powerRequest(PowerAction action, bool interactive) {
    if (stopping())
        return PowerResult{false, "the program is ending"};
    power_.push_back({action, interactive, momentOf(nowMs_), nowMs_});
    auto it = scripted_.find(action);
    return it == scripted_.end() ? PowerResult{} : it->second;
}

void SimRuntime::fatalError(std::string_view what) {
    fatal_.emplace_back(what);
    markEnded(3);
}

std::int64_t SimRuntime::instantNow() { return floorDiv(nowMs_, 1000); }
int SimRuntime::utcOffsetAt(std::int64_t instant) { return zone_.offsetAt(instant); }

// ---- Driving -------------------------------------------------------------------

bool SimRuntime::click(Name w, Name c) {
    auto accepted = std::make_shared<bool>(false);
    post([this, accepted, w = std::string(w), c = std::string(c)] {
        Store *ctl = control(w, c);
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
            Store *ctl = control(w, c);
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
        Store *ctl = control(w, c);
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
        Store *ctl = control(w, c);
        if (!ctl || !acceptsInput(w) || !ctl->visible)
            return;
        *accepted = true;
        deliver(w, c, Event::LeftButtonDown);
    });
    return *accepted;
}

void SimRuntime::trayEvent(TrayClick click) {
    post([this, click] {
        if (trayNow() && !startupName().empty())
            deliver(startupName(), {}, Event::TrayEvent, static_cast<int>(click));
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
        beats().clockChanged();
    });
}

void SimRuntime::jumpClock(DateTime moment) {
    post([this, moment] {
        nowMs_ = msOf(moment);
        targetMs_ = nowMs_;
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
        if (!win || win->def->frameless || !acceptsInput(w))
            return;
        *accepted = true;
        closeRequested(win->instance);
    });
    return *accepted;
}

void SimRuntime::closeBySystem(Name w) {
    post([this, w = std::string(w)] {
        if (const SimWindow *win = window(w))
            closeRequested(win->instance);
    });
}

void SimRuntime::runOnProgram(std::function<void()> action) { post(std::move(action)); }

void SimRuntime::strayHeartbeat() {
    post([this] { beats().beat(); });
}

std::optional<std::int64_t> SimRuntime::nextBeatMs() const {
    return beats().armed() ? std::optional<std::int64_t>(nextHeartbeatMs_) : std::nullopt;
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
void SimRuntime::setTrayAvailable(bool available) { trayAvailable_ = available; }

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
    s.visible = win->visible && !win->minimized;
    s.frameless = win->def->frameless;
    return s;
}

} // namespace zax
