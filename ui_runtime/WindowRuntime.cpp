/*
 * Keeps the table of loaded windows and their controls, turns the name-addressed calls of
 * UiRuntime into calls on platform hooks, and serves as the heartbeat's host. Windows are found by
 * design name but identified by an instance number, so a late callback for a destroyed window
 * finds nothing. Every event goes through deliver, which settles the heartbeat before the handler
 * and reaims it after. User events also wait while a power request or check is outstanding
 * (userHolds_); they are queued in putOff_ and replayed in a later loop turn. Most entry points do
 * nothing once stopping() reports true.
 */
#include "ui_runtime/WindowRuntime.h"

#include <algorithm>
#include <utility>

namespace zax {

// Answer callbacks handed to the platform hold a weak pointer to self_; clearing its target makes
// any later answer change nothing.
WindowRuntime::~WindowRuntime() { *self_ = nullptr; }

// ---- The table -------------------------------------------------------------------

WindowRuntime::Window &WindowRuntime::create(const forms::WindowDef &def, bool startup) {
    // The counter only grows, so a window loaded again under the same name gets a new number, and
    // byInstance on the old number returns null.
    const std::uint64_t instance = nextInstance_++;
    std::unique_ptr<Window> w = buildWindow(def, instance, startup);
    w->def = &def;
    w->instance = instance;
    // Controls are rebuilt in definition order, so a control's index is its position in
    // def.controls; timerAt, tickTimer and quietRule rely on that.
    w->controls.clear();
    w->controls.reserve(def.controls.size());
    for (const forms::ControlDef &c : def.controls)
        w->controls.push_back(Control{&c, beats_.timerAsCreated(c.interval)});
    windows_.push_back(std::move(w));
    // Called after the push, so the heartbeat already sees the new window through beatWindows.
    beats_.windowCreated();
    return *windows_.back();
}

WindowRuntime::Window *WindowRuntime::find(Name name) const {
    for (const std::unique_ptr<Window> &w : windows_)
        if (w->def->name == name)
            return w.get();
    return nullptr;
}

WindowRuntime::Window *WindowRuntime::byInstance(std::uint64_t instance) const {
    for (const std::unique_ptr<Window> &w : windows_)
        if (w->instance == instance)
            return w.get();
    return nullptr;
}

std::size_t WindowRuntime::indexOf(const Window &window, Name control) {
    for (std::size_t i = 0; i < window.controls.size(); ++i)
        if (window.controls[i].def->name == control)
            return i;
    return npos;
}

// An unknown window and an unknown control are reported alike through missingControl; the empty
// Found tests false.
WindowRuntime::Found WindowRuntime::require(Name window, Name control) const {
    Window *w = find(window);
    const std::size_t index = w ? indexOf(*w, control) : npos;
    if (index == npos) {
        missingControl(window, control);
        return {};
    }
    return {w, index};
}

// ---- Properties ------------------------------------------------------------------

int WindowRuntime::get(Name window, Name control, Prop p) {
    // An empty control name means the window itself. For an unknown window this reads 0 without
    // any report.
    if (control.empty()) {
        Window *w = find(window);
        if (!w)
            return 0;
        return p == Prop::Visible ? (windowShown(*w) ? 1 : 0) : getWindowProperty(*w, p);
    }
    const Found found = require(window, control);
    if (!found)
        return 0;
    // The interval is read from the heartbeat's timer state rather than from the platform.
    if (p == Prop::Interval)
        return found.control().timer.interval;
    return getProperty(*found.window, found.index, p);
}

void WindowRuntime::set(Name window, Name control, Prop p, int value) {
    // Setting a property on an unknown window is silently ignored.
    if (control.empty()) {
        if (Window *w = find(window))
            p == Prop::Visible ? applyVisibility(*w, value != 0) : setWindowProperty(*w, p, value);
        return;
    }
    const Found found = require(window, control);
    if (!found)
        return;
    // Intervals go through beats_ so the heartbeat can reschedule the timer.
    if (p == Prop::Interval)
        beats_.setInterval(found.control().timer, value);
    else
        setProperty(*found.window, found.index, p, value);
}

void WindowRuntime::show(Window &w) {
    showWindow(w);
    beats_.windowShown();
}

// With no tray, a hidden start-up window could not be reached again, so it stays in the task bar
// and counts as shown to the heartbeat.
void WindowRuntime::applyVisibility(Window &w, bool visible) {
    if (visible)
        show(w);
    else if (isStartup(w) && !trayAvailable()) {
        keepInTaskbar(w); // a hidden window could never be reached again
        beats_.windowShown();
    } else
        hideWindow(w);
}

// ---- Loading, closing, ending ----------------------------------------------------

void WindowRuntime::loadStartupWindow(Name name) {
    const forms::WindowDef *def = forms::findWindow(name);
    if (!def) {
        unknownWindow(name);
        return;
    }
    // The start-up window loads once only. An unknown name is still reported, even while stopping
    // or after the start-up window is already loaded.
    if (stopping() || !startup_.empty())
        return;
    startup_ = std::string(name);
    Window &w = create(*def, true);
    startupBuilt(w);
    show(w);
    deliver(name, {}, Event::Created);
}

void WindowRuntime::loadWindow(Name name) {
    const forms::WindowDef *def = forms::findWindow(name);
    if (!def) {
        unknownWindow(name);
        return;
    }
    if (stopping())
        return;
    // A second load of a window that is already open shows it and then waits for that same
    // instance to go.
    if (Window *open = find(name)) {
        // Loaded already, its first load still waiting: this load ends with
        // the same window.
        show(*open);
        runUntilGone(open->instance);
        return;
    }
    Window &w = create(*def, false);
    // The instance is kept because the window may be destroyed during presentModal, leaving w
    // dangling. Created is delivered only if the window still exists.
    const std::uint64_t instance = w.instance;
    presentModal(w);
    beats_.windowShown();
    if (!stopping() && byInstance(instance))
        deliver(name, {}, Event::Created);
    runUntilGone(instance);
}

bool WindowRuntime::isLoaded(Name window) { return find(window) != nullptr; }

void WindowRuntime::destroyWindow(Name name) {
    auto it = std::find_if(windows_.begin(), windows_.end(),
                           [name](const std::unique_ptr<Window> &w) { return w->def->name == name; });
    if (it == windows_.end())
        return;
    // The window leaves windows_ before windowRemoved takes ownership, so find no longer sees it.
    // isStartup is read before the move, and closing the start-up window ends the run with code 0.
    std::unique_ptr<Window> w = std::move(*it);
    windows_.erase(it);
    const bool startup = isStartup(*w);
    windowRemoved(std::move(w));
    if (startup)
        endProcess(0);
}

// Other windows are destroyed. The start-up window is not destroyed here: the tray icon is removed
// and the process ends.
void WindowRuntime::closeRequested(std::uint64_t instance) {
    Window *w = byInstance(instance);
    if (!w || stopping())
        return;
    if (!isStartup(*w)) {
        destroyWindow(w->def->name);
        return;
    }
    // The start-up window closed by the user or the system: the run ends as
    // through the window's own close button.
    removeTrayIcon();
    endProcess(0);
}

// Only the first call counts, and later calls keep the first exit code. Beats stop before
// processEnding.
void WindowRuntime::endProcess(int exitCode) {
    if (ended_)
        return;
    ended_ = true;
    exitCode_ = exitCode;
    beats_.stop();
    processEnding();
}

void WindowRuntime::registerExitRoutine(std::function<void()> routine) { exitRoutine_ = std::move(routine); }

// Returns 0 whatever ended the run; the code given to endProcess is exitCode().
int WindowRuntime::runEventLoop() {
    // If the run already ended, the main loop is skipped. std::exchange clears the routine, so it
    // runs at most once; exitRuns_ counts those runs.
    if (!ended_)
        runMainLoop();
    ended_ = true;
    if (std::function<void()> routine = std::exchange(exitRoutine_, nullptr)) {
        ++exitRuns_;
        routine();
    }
    return 0;
}

// ---- Message boxes -----------------------------------------------------------------

void WindowRuntime::messageBox(const Text &message) {
    if (stopping())
        return;
    // While capturing, the text is kept and the call returns at once. Otherwise boxesOpen_ counts
    // the boxes open, nested ones included, until showMessageBox returns.
    if (capturedBoxes_) {
        capturedBoxes_->push_back(message);
        return;
    }
    ++boxesOpen_;
    showMessageBox(message);
    --boxesOpen_;
}

void WindowRuntime::announce(Name window, const Text &message) {
    if (stopping())
        return;
    if (Window *w = find(window))
        announceIn(*w, message);
}

// Returns the previous target so the caller can put it back after its command.
std::vector<Text> *WindowRuntime::captureMessageBoxes(std::vector<Text> *into) {
    return std::exchange(capturedBoxes_, into);
}

// ---- Events ----------------------------------------------------------------------

// What a rest of the heartbeat skipped is counted before any handler runs,
// and the rest is aimed afresh from what the handler left.
bool WindowRuntime::deliver(Name window, Name control, Event e, int arg) {
    // Reaiming happens only if a handler ran and the program is not ending.
    if (stopping())
        return false;
    beats_.settle();
    const bool ran = dispatch(window, control, e, arg);
    if (ran && !stopping())
        beats_.reaim();
    return ran;
}

bool WindowRuntime::deliverMenu(MenuId item) {
    if (stopping())
        return false;
    beats_.settle();
    const bool ran = dispatchMenu(item);
    if (ran && !stopping())
        beats_.reaim();
    return ran;
}

// ---- The user's events and the waits that hold them ---------------------------------

bool WindowRuntime::admitUser(std::function<void()> retry) {
    // False means one of two things: while stopping the event is dropped, and while held it is
    // queued as `retry`.
    if (stopping())
        return false;
    if (userHolds_ == 0)
        return true;
    putOff_.push_back(std::move(retry));
    return false;
}

void WindowRuntime::deliverUser(Name window, Name control, Event e, int arg) {
    // The retry holds its own string copies, because the views passed in may not outlive this
    // call.
    if (admitUser([this, w = std::string(window), c = std::string(control), e, arg] { deliverUser(w, c, e, arg); }))
        deliver(window, control, e, arg);
}

void WindowRuntime::deliverUserMenu(MenuId item) {
    if (admitUser([this, item] { deliverUserMenu(item); }))
        deliverMenu(item);
}

// What was put off comes in its own turn, once the last wait is over (a wait
// that begins meanwhile puts it off again).
void WindowRuntime::userHoldEnded() {
    // The replay is posted only when the last hold ends, for example when the count goes from 1 to
    // 0.
    if (--userHolds_ == 0 && !putOff_.empty() && !stopping())
        postToLoop([this] { replayPutOff(); });
}

void WindowRuntime::replayPutOff() {
    // The queue is swapped out before it runs, so events put off again during the replay land in a
    // fresh queue, not in the one being walked.
    std::deque<std::function<void()>> pending;
    pending.swap(putOff_);
    for (std::function<void()> &event : pending)
        event();
}

// ---- Power ------------------------------------------------------------------------

namespace {

// The one answer to a question put to the platform; it may come after the
// wait gave up, or after the runtime is gone, and then changes nothing.
template <typename Answer>
std::function<void(Answer)> answerInto(const std::shared_ptr<std::optional<Answer>> &into,
                                       const std::shared_ptr<WindowRuntime *> &self, void (*arrived)(WindowRuntime &)) {
    // `into` is shared with the waiting call, and only the first answer is stored. The weak
    // pointer does not keep self_ alive; a cleared or expired one skips `arrived`.
    return [into, weak = std::weak_ptr<WindowRuntime *>(self), arrived](Answer answer) {
        if (*into)
            return;
        *into = std::move(answer);
        if (const std::shared_ptr<WindowRuntime *> rt = weak.lock(); rt && *rt)
            arrived(**rt);
    };
}

} // namespace

PowerResult WindowRuntime::sendPowerRequest(PowerAction action, bool interactive) {
    if (stopping())
        return PowerResult{false, "the program is ending"};
    // User events are queued until this hold ends (see userHoldEnded).
    const UserHold hold(*this);
    auto answer = std::make_shared<std::optional<PowerResult>>();
    askPowerRequest(action, interactive, answerInto(answer, self_, [](WindowRuntime &rt) { rt.answerArrived(); }));
    // However long it takes.
    waitForAnswer([&answer] { return answer->has_value(); }, std::nullopt);
    // If the wait returned without an answer, the result is a failure with a reason.
    return *answer ? **answer : PowerResult{false, "the program ended before the answer"};
}

PowerCheck WindowRuntime::sendPowerCheck(PowerAction action) {
    if (stopping())
        return PowerCheck{};
    const UserHold hold(*this);
    auto answer = std::make_shared<std::optional<PowerCheck>>();
    askPowerCheck(action, answerInto(answer, self_, [](WindowRuntime &rt) { rt.answerArrived(); }));
    // A check that gets no answer in time says nothing.
    waitForAnswer([&answer] { return answer->has_value(); }, beatClockMs() + kPowerCheckWait.count());
    return answer->value_or(PowerCheck{});
}

// The tray host may go away while the start-up window is hidden in it (a
// panel restarts, a session changes): the task bar must reach the window then.
// Checked on every beat and whenever the platform reports the tray host
// changed (the heartbeat rests while no window is shown).
void WindowRuntime::keepStartupReachable() {
    // It acts only when the start-up window exists, is hidden, and there is no tray.
    Window *startup = startupWindow();
    if (startup && windowHidden(*startup) && !trayAvailable()) {
        keepInTaskbar(*startup);
        beats_.windowShown();
    }
}

// ---- BeatHost --------------------------------------------------------------------

std::vector<std::uint64_t> WindowRuntime::beatWindows() const {
    // The instances are listed in table order, the order in which the windows were created.
    std::vector<std::uint64_t> instances;
    instances.reserve(windows_.size());
    for (const std::unique_ptr<Window> &w : windows_)
        instances.push_back(w->instance);
    return instances;
}

bool WindowRuntime::isStartupWindow(std::uint64_t window) const {
    const Window *w = byInstance(window);
    return w && isStartup(*w);
}

std::size_t WindowRuntime::controlCount(std::uint64_t window) const {
    const Window *w = byInstance(window);
    return w ? w->controls.size() : 0;
}

const TimerState *WindowRuntime::timerAt(std::uint64_t window, std::size_t control) const {
    const Window *w = byInstance(window);
    return w && control < w->controls.size() ? &w->controls[control].timer : nullptr;
}

// The lookup is by instance, so a tick planned for a window destroyed since then does nothing.
void WindowRuntime::tickTimer(std::uint64_t window, std::size_t control) {
    if (const Window *w = byInstance(window))
        deliver(w->def->name, w->controls[control].def->name, Event::Tick);
}

// True only when at least one window exists and every one is hidden; an empty table never rests.
bool WindowRuntime::mayRest() const {
    for (const std::unique_ptr<Window> &w : windows_)
        if (!windowHidden(*w))
            return false;
    return !windows_.empty();
}

const QuietRule *WindowRuntime::quietRule(std::uint64_t window, std::size_t control) const {
    const Window *w = byInstance(window);
    return w && control < w->controls.size() ? quietRuleOf(w->def->name, w->controls[control].def->name) : nullptr;
}

// Reachability is checked first on every beat, whether or not ticks are then allowed.
bool WindowRuntime::beforeTicks() {
    keepStartupReachable();
    return ticksAllowed();
}

} // namespace zax
