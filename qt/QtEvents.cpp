// The Qt runtime's events, loops and waits: what the platform brings and
// when it is let through, nested loops for modal windows and waits, the
// heartbeat's platform side, and what waits for the first paint.
#include "qt/QtRuntime.h"

#include "qt/QtTray.h"
#include "qt/QtWidgets.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace zax {

namespace {

// How long a modal window may take to show its first paint before its
// created event is raised all the same.
constexpr int kFirstPaintWaitMs = 250;

} // namespace

// ---- The heartbeat ------------------------------------------------------------------

void QtRuntime::heartbeat() {
    runBeat([this] { beats().beat(); });
}

void QtRuntime::releaseHeldBeats() {
    // Another wait may have begun meanwhile: its end releases them.
    if (tickHoldDepth_ == 0)
        runBeat([this] { beats().releaseHeld(); });
}

void QtRuntime::runBeat(const std::function<void()> &beat) {
    // One reading of the clock for the whole beat: every tick handler reads
    // the same second, and the zone once. A nested loop inside the beat
    // drops it (time passes there), and the beat's end restores what an
    // outer beat had.
    const std::optional<std::int64_t> outer = std::exchange(beatNowMs_, wallClockMs());
    ++beatDepth_;
    beat();
    --beatDepth_;
    beatNowMs_ = beatNowMs_ ? outer : std::nullopt;
    // What the beat put off (hiding closed windows) follows its ticks.
    if (beatDepth_ == 0)
        runAfterBeat();
}

// The resting heartbeat's sleep ended: a second before its beat, or because
// the wall clock was set (the beats skipped up to then are counted).
void QtRuntime::restEnded(bool clockSet, std::int64_t clockBeforeMs) {
    if (ended())
        return;
    if (!clockSet) {
        beats().rearm();
        return;
    }
    beats().settleAt(clockBeforeMs);
    beats().clockChanged();
}

void QtRuntime::runAfterBeat() {
    std::vector<std::function<void()>> pending;
    pending.swap(afterBeat_);
    for (std::function<void()> &step : pending)
        step();
}

std::optional<std::int64_t> QtRuntime::armedHeartbeatAtMs() const {
    return beats().armed() ? std::optional<std::int64_t>(beatTimer_.armedAtMs()) : std::nullopt;
}

// A nested event loop: the beat's clock reading is stale once it returns,
// and what the beat put off must not wait for it (a power request may hold
// it for long).
void QtRuntime::enterNestedLoop() {
    beatNowMs_.reset();
    if (!afterBeat_.empty())
        QTimer::singleShot(0, &context_, [this] { runAfterBeat(); });
}

// ---- What waits for the first paint ---------------------------------------------

void QtRuntime::afterShown(std::function<void()> step) {
    if (shown_)
        step();
    else
        afterShown_.push_back(std::move(step));
}

void QtRuntime::runAfterShown() {
    if (std::exchange(shown_, true))
        return;
    tray_->setReady();
    if (backend_)
        backend_->prepare();
    std::vector<std::function<void()>> pending;
    pending.swap(afterShown_);
    for (std::function<void()> &step : pending)
        step();
}

// ---- Events from the platform -------------------------------------------------------

void QtRuntime::controlEvent(std::uint64_t instance, std::size_t index, Event e, int arg) {
    // Windows repaint in any wait.
    if (e == Event::Drawing ? ended()
                            : !admitUser([this, instance, index, e, arg] { controlEvent(instance, index, e, arg); }))
        return;
    if (Window *w = byInstance(instance))
        deliver(w->def->name, w->def->controls[index].name, e, arg);
}

void QtRuntime::trayEvent(TrayClick click) {
    if (!admitUser([this, click] { trayEvent(click); }))
        return;
    if (!startupName().empty())
        deliver(startupName(), {}, Event::TrayEvent, static_cast<int>(click));
}

void QtRuntime::presentStartupWindow() {
    if (!admitUser([this] { presentStartupWindow(); }))
        return;
    if (!startupName().empty())
        setWindowVisible(startupName(), true);
}

void QtRuntime::runCommand(std::function<void()> command) {
    if (admitUser([this, command] { runCommand(command); }))
        command();
}

// A menu choice arrives as its own event, once the menu has closed.
void QtRuntime::queueMenu(MenuId item) {
    QTimer::singleShot(0, &context_, [this, item] { deliverMenuChoice(item); });
}

void QtRuntime::deliverMenuChoice(MenuId item) {
    if (admitUser([this, item] { deliverMenuChoice(item); }))
        deliverMenu(item);
}

void QtRuntime::closeFromPlatform(std::uint64_t instance) {
    if (admitUser([this, instance] { closeFromPlatform(instance); }))
        closeRequested(instance);
}

// ---- Loops and waits ----------------------------------------------------------------

void QtRuntime::runMainLoop() { QApplication::exec(); }

void QtRuntime::runUntilGone(std::uint64_t instance) {
    Window *w = byInstance(instance);
    if (!w || ended())
        return;
    QEventLoop loop;
    qtOf(*w).loads.push_back(&loop);
    // Returns when the window is destroyed, or at once when the program ends.
    enterNestedLoop();
    loop.exec();
    if (Window *still = byInstance(instance))
        std::erase(qtOf(*still).loads, &loop);
}

// The window shows its face before its created handler runs (which may
// block in a power request): waits for the platform to expose and paint it,
// briefly, with no handler running meanwhile.
void QtRuntime::letPaintOnce(qtw::FormWindow &widget) {
    if (widget.painted())
        return;
    QEventLoop loop;
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    widget.onFirstPaint = [&loop] { loop.quit(); };
    giveUp.start(kFirstPaintWaitMs);
    // The window may be gone when the wait ends (closed by the platform).
    const QPointer<qtw::FormWindow> alive(&widget);
    if (!ended()) {
        // No handler runs meanwhile: neither the user's events nor ticks.
        const UserHold hold(*this);
        ++tickHoldDepth_;
        enterNestedLoop();
        firstPaintWaitBegins();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        --tickHoldDepth_;
        // The beats it held tick now, in their own turn of the loop: after
        // the created event of the window that was painting.
        if (tickHoldDepth_ == 0 && beats().holdsBeats())
            QTimer::singleShot(0, &context_, [this] { releaseHeldBeats(); });
    }
    if (alive)
        alive->onFirstPaint = nullptr;
}

// ---- Waits for the platform's answer ------------------------------------------------

void QtRuntime::askPowerRequest(PowerAction action, bool interactive, std::function<void(PowerResult)> done) {
    if (!backend_) {
        done(PowerResult{false, "the program is ending"});
        return;
    }
    backend_->request(action, interactive, std::move(done));
}

void QtRuntime::askPowerCheck(PowerAction action, std::function<void(PowerCheck)> done) {
    if (!backend_) {
        done(PowerCheck{});
        return;
    }
    backend_->check(action, std::move(done));
}

void QtRuntime::waitForAnswer(const std::function<bool()> &answered, std::optional<std::int64_t> deadlineMs) {
    auto passed = [&] { return deadlineMs && wallClockMs() >= *deadlineMs; };
    if (ended() || answered() || passed())
        return;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    answerLoops_.push_back(&loop);
    enterNestedLoop();
    // Woken by the answer, the limit, or the end (which quits every loop).
    while (!ended() && !answered() && !passed()) {
        if (deadlineMs)
            armAnswerLimit(limit, *deadlineMs - wallClockMs());
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    std::erase(answerLoops_, &loop);
}

void QtRuntime::armAnswerLimit(QTimer &timer, std::int64_t delayMs) {
    timer.start(static_cast<int>(std::clamp<std::int64_t>(delayMs, 0, 24 * 3600 * 1000)));
}

void QtRuntime::wakeAnswerWaits() {
    for (QEventLoop *loop : answerLoops_)
        loop->quit();
}

void QtRuntime::postToLoop(std::function<void()> step) { QTimer::singleShot(0, &context_, std::move(step)); }

} // namespace zax
