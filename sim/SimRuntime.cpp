/*
 * Simulates a UI runtime with a virtual clock, with the program running on its own thread. The
 * program thread and the test thread take turns through `mutex_`, `turn_` and `programTurn_`, so
 * only one of them runs at a time. `pump` is the program-side loop: it runs posted steps, then
 * held beats, then heartbeats due by the horizon, then moves the clock and takes the next test
 * action, handing the turn back whenever none is queued. The window hooks keep each control as a
 * `Store` in its window. Operations append to their logs and to the journal through `note`.
 */
#include "sim/SimRuntime.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

namespace zax {

// `targetMs_` starts equal to `nowMs_`, so `pump` lets no time pass until something raises the
// target.
SimRuntime::SimRuntime(DateTime start, PosixZone zone)
    : zone_(std::move(zone)), nowMs_(msOf(start)), targetMs_(nowMs_) {}

SimRuntime::~SimRuntime() {
    // Only a started program needs waking. Setting `shutdown_` together with `programTurn_` wakes
    // a `pump` idling in its wait, which then sees `shutdown_` and returns, so that `join` can
    // finish.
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

// `floorDiv` rounds toward minus infinity, so -1 ms belongs to second -1, not to second 0.
DateTime SimRuntime::momentOf(std::int64_t ms) { return localOf(floorDiv(ms, 1000)); }
// Example: a moment whose instant is 60 s gives 60000, its first millisecond.
std::int64_t SimRuntime::msOf(DateTime moment) { return instantOf(moment) * 1000; }

// ---- Turn-taking -------------------------------------------------------------

void SimRuntime::start(Program program) {
    if (thread_.joinable())
        throw std::logic_error("the program is already running");
    if (!program)
        throw std::logic_error("no program to run");
    {
        std::lock_guard lock(mutex_);
        // The turn goes to the program before its thread exists, so the wait below blocks until
        // the program first idles in `pump` or returns.
        programTurn_ = true;
    }
    thread_ = std::thread([this, program] {
        // `post` compares against this id to recognise calls made from handlers.
        programThread_ = std::this_thread::get_id();
        program(*this);
        // Once the program returns, the turn goes back for good, and later posts are dropped
        // because `finished_` is set.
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
        // Waiting for a turn here would block the program thread on itself, so the action runs in
        // place.
        action();
        return;
    }
    std::unique_lock lock(mutex_);
    // Before `start` or after the program ends, the action is silently dropped.
    if (finished_ || !thread_.joinable())
        return;
    actions_.push_back(std::move(action));
    programTurn_ = true;
    turn_.notify_all();
    // Returns only once `pump` has run the action and idles again, or once the program has
    // finished.
    turn_.wait(lock, [this] { return !programTurn_; });
}

void SimRuntime::pump(const std::function<bool()> &done, std::optional<std::int64_t> untilMs) {
    for (;;) {
        // Time never passes beyond `targetMs_`, nor beyond `untilMs` when given. Example: target
        // 5000 and untilMs 3000 give a horizon of 3000.
        const std::int64_t horizon = untilMs ? std::min(targetMs_, *untilMs) : targetMs_;
        if (stopping() || (done && done()))
            return;
        // Only one unit of work is done per iteration, so `done` is checked again before anything
        // further runs.
        if (!posted_.empty()) {
            std::function<void()> step = std::move(posted_.front());
            posted_.pop_front();
            step();
            continue;
        }
        // Beats held by a wait come in their own turn, once it is over.
        if (beats().holdsBeats()) {
            beats().releaseHeld();
            continue;
        }
        // Example: with now at 1000, a beat due at 1500 and a horizon of 2000, the clock moves to
        // 1500, the beat fires, and the loop looks again.
        if (beats().armed() && nextHeartbeatMs_ <= horizon) {
            nowMs_ = nextHeartbeatMs_;
            ++beatsCome_;
            beats().beat();
            continue;
        }
        // `max` stops the clock from going back when the horizon lies behind it, for example when
        // `untilMs` is earlier than now.
        nowMs_ = std::max(nowMs_, horizon);
        // Moving the clock may itself satisfy `done`, as with a deadline; the next iteration
        // returns at the top.
        if (done && done())
            continue;
        std::function<void()> action;
        {
            std::unique_lock lock(mutex_);
            // With no test action queued, the turn passes to the test thread. The loop then sleeps
            // until a driving call or the destructor hands the turn back.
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
        // The action runs outside the lock, because it may post further work or open nested loops.
        if (action)
            action();
    }
}

// ---- The window table's hooks ---------------------------------------------------

std::unique_ptr<WindowRuntime::Window> SimRuntime::buildWindow(const forms::WindowDef &def, std::uint64_t, bool) {
    // One `Store` per control, in definition order, so a control's index selects its store. Each
    // store points into `def.controls`.
    auto w = std::make_unique<SimWindow>();
    for (const forms::ControlDef &d : def.controls)
        w->stores.push_back(Store{&d, d.visible, d.disabled, d.checked, Text::fromUtf8(d.text), d.textColor});
    loadLog_.push_back(std::string(def.name));
    note("open " + std::string(def.name));
    return w;
}

// The window shows its face before its created handler runs.
void SimRuntime::presentModal(Window &w) {
    const std::uint64_t instance = w.instance;
    const forms::WindowDef &def = *w.def;
    // Beats falling within the first paint fire while `painting_` is set, so `ticksAllowed()`
    // answers false for them. Raising `targetMs_` keeps later horizons from lying behind the
    // clock.
    if (firstPaintMs_ > 0) {
        painting_ = true;
        const std::int64_t painted = nowMs_ + firstPaintMs_;
        while (beats().armed() && nextHeartbeatMs_ <= painted) {
            nowMs_ = nextHeartbeatMs_;
            beats().beat();
        }
        nowMs_ = painted;
        targetMs_ = std::max(targetMs_, nowMs_);
        painting_ = false;
    }
    // `byInstance` is checked for each canvas because a `Drawing` handler may unload the window.
    for (const forms::ControlDef &d : def.controls)
        if (d.kind == forms::Kind::Canvas && byInstance(instance))
            deliver(def.name, d.name, Event::Drawing);
}

void SimRuntime::runUntilGone(std::uint64_t instance) {
    // A modal load nests here: this inner loop runs until the window's instance is gone.
    pump([this, instance] { return byInstance(instance) == nullptr; });
}

void SimRuntime::windowRemoved(std::unique_ptr<Window> w) { note("close " + std::string(w->def->name)); }

void SimRuntime::showWindow(Window &w) {
    auto &win = static_cast<SimWindow &>(w);
    win.visible = true;
    win.minimized = false;
}

void SimRuntime::hideWindow(Window &w) { static_cast<SimWindow &>(w).visible = false; }

// Visible but minimised: `windowHidden` and `windowShown` then both return false.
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
    // When no icon is shown, nothing is recorded. Otherwise a `None` record is appended, which
    // `trayNow` reads as no icon.
    if (!trayNow())
        return;
    tray_.push_back({TrayIcon::None, Text{}});
    note("tray 0 ");
}

void SimRuntime::unknownWindow(Name name) { throw std::logic_error("no window " + std::string(name)); }

void SimRuntime::missingControl(Name w, Name c) const {
    throw std::logic_error("no control " + std::string(c) + " in a loaded window " + std::string(w));
}

void SimRuntime::processEnding() {
    // Windows are hidden but stay loaded.
    openMenu_.reset();
    for (const std::unique_ptr<Window> &w : windows())
        static_cast<SimWindow &>(*w).visible = false;
}

SimRuntime::Store *SimRuntime::control(Name w, Name c) const {
    SimWindow *win = window(w);
    // Gives `npos`, and so null, when either the window or the control is missing.
    const std::size_t index = win ? indexOf(*win, c) : npos;
    return index == npos ? nullptr : &win->stores[index];
}

SimRuntime::Store &SimRuntime::require(Name w, Name c) {
    const Found found = WindowRuntime::require(w, c);
    // `found.index` is valid in `stores` because `buildWindow` built one store per control, in
    // order.
    return static_cast<SimWindow &>(*found.window).stores[found.index];
}

bool SimRuntime::acceptsInput(Name w) const {
    const SimWindow *win = window(w);
    // Refused while any held message box is open, or while stopping.
    if (!win || !win->visible || win->minimized || !heldBoxes_.empty() || stopping())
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
    // Interval is not kept in the store: reads give 0 and writes are ignored.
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
    // Only a real change to an edit box raises `TextChanged`; writing the same text raises
    // nothing.
    const bool changed = !(ctl.text == value);
    ctl.text = value;
    if (changed && ctl.def->kind == forms::Kind::EditBox)
        deliver(w, c, Event::TextChanged);
}

// Black is returned when no colour was ever set.
Rgb SimRuntime::textColor(Name w, Name c) { return require(w, c).color.value_or(Rgb{0, 0, 0}); }
void SimRuntime::setTextColor(Name w, Name c, Rgb color) { require(w, c).color = color; }
void SimRuntime::setSelectionLength(Name w, Name c, int length) { require(w, c).selection = length; }

// ---- Operations ----------------------------------------------------------------

void SimRuntime::showMessageBox(const Text &message) {
    if (stopping())
        return;
    messages_.push_back({message, nowMs_});
    note("message " + message.toUtf8());
    // An unheld box counts as dismissed at once.
    if (!holdBoxes_)
        return;
    // The flag is shared with `heldBoxes_`. The nested loop runs until `dismissMessageBox` sets
    // it, and its entry is removed afterwards.
    auto dismissed = std::make_shared<bool>(false);
    heldBoxes_.push_back(dismissed);
    pump([&] { return *dismissed; });
    std::erase(heldBoxes_, dismissed);
}

void SimRuntime::announceIn(Window &w, const Text &message) {
    announcements_.push_back({std::string(w.def->name), message, nowMs_});
    note("say " + std::string(w.def->name) + " " + message.toUtf8());
}

void SimRuntime::setTrayIcon(TrayIcon icon, const Text &tip) {
    // An ended process changes nothing any more, its tray icon included.
    if (ended())
        return;
    tray_.push_back({icon, tip});
    note("tray " + std::to_string(static_cast<int>(icon)) + " " + tip.toUtf8());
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
    // The menu counts as open only if it has shown sub-items.
    openMenu_ = forms::shownSubItems(topLevel).empty() ? std::nullopt : std::optional<MenuId>(topLevel);
}

void SimRuntime::attachTooltip(Name w, Name c, const Text &tip, bool, bool) { require(w, c).tooltip = tip; }
void SimRuntime::openUrl(const Text &address) {
    if (!stopping()) {
        urls_.push_back(address.toUtf8());
        note("url " + address.toUtf8());
    }
}
void SimRuntime::drawText(Name w, Name c, const Text &t) {
    require(w, c).drawn = t;
    draws_.push_back({std::string(w), std::string(c), t});
}
void SimRuntime::eventStep() { ++eventSteps_; }

void SimRuntime::askPowerRequest(PowerAction action, bool interactive, std::function<void(PowerResult)> done) {
    power_.push_back({action, interactive, momentOf(nowMs_), nowMs_});
    note("power " + std::to_string(static_cast<int>(action)));
    // What is scripted when the answer comes: a test may script it meanwhile.
    auto answer = [this, action, done = std::move(done)] {
        // The script is read when the answer comes, not when the request was made. An unscripted
        // action gets `PowerResult{}`.
        auto it = scripted_.find(action);
        done(it == scripted_.end() ? PowerResult{} : it->second);
    };
    // A held request waits in `waitingPower_` until the test answers it.
    if (holdPower_)
        waitingPower_.push_back(std::move(answer));
    else
        answer();
}

void SimRuntime::askPowerCheck(PowerAction action, std::function<void(PowerCheck)> done) {
    checks_.push_back({action, nowMs_});
    note("check " + std::to_string(static_cast<int>(action)));
    auto it = scriptedChecks_.find(action);
    // Unscripted actions get Yes. An answer with no delay comes at once. An answer due before
    // `kPowerCheckWait` becomes the slow answer, so with now at 1000 and `afterMs` 200 it is due
    // at 1200. Otherwise `done` is never called.
    if (it == scriptedChecks_.end())
        done(PowerCheck{PowerAvailability::Yes});
    else if (it->second.answer && it->second.afterMs <= 0)
        done(*it->second.answer);
    else if (it->second.answer && it->second.afterMs < kPowerCheckWait.count())
        // A slow answer: it comes while the wait still waits.
        slowAnswer_ = SlowAnswer{nowMs_ + it->second.afterMs, [done, answer = *it->second.answer] { done(answer); }};
    // No answer: the wait gives up at its limit.
}

void SimRuntime::waitForAnswer(const std::function<bool()> &answered, std::optional<std::int64_t> deadlineMs) {
    // Only a check waits with a limit.
    const int check = deadlineMs ? 1 : 0;
    // Counts nested check waits for `powerCheckWaiting`.
    checksWaiting_ += check;
    // Taking the slow answer out means a nested wait cannot give it a second time.
    if (std::optional<SlowAnswer> slow = std::exchange(slowAnswer_, std::nullopt)) {
        // Passing `atMs` as the limit stops the clock at exactly that millisecond, so the answer
        // is given at its due time.
        pump([&] { return answered() || nowMs_ >= slow->atMs; }, slow->atMs);
        if (!answered() && nowMs_ >= slow->atMs)
            slow->give();
    }
    // Without a deadline, only an answer or stopping ends this wait.
    pump([&] { return answered() || (deadlineMs && nowMs_ >= *deadlineMs); }, deadlineMs);
    checksWaiting_ -= check;
}

void SimRuntime::fatalError(std::string_view what) {
    fatal_.emplace_back(what);
    markEnded(3);
}

// Whole seconds, rounded down, as in `momentOf`.
std::int64_t SimRuntime::instantNow() { return floorDiv(nowMs_, 1000); }
int SimRuntime::utcOffsetAt(std::int64_t instant) { return zone_.offsetAt(instant); }

} // namespace zax
