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

bool QtRuntime::admit(std::function<void()> retry) {
    if (ended())
        return false;
    if (holdDepth_ == 0)
        return true;
    putOff_.push_back(std::move(retry));
    return false;
}

void QtRuntime::replayPutOff() {
    std::deque<std::function<void()>> pending;
    pending.swap(putOff_);
    for (std::function<void()> &event : pending)
        event();
}

void QtRuntime::controlEvent(std::uint64_t instance, std::size_t index, Event e, int arg) {
    // Windows repaint in any wait.
    if (e == Event::Drawing ? ended()
                            : !admit([this, instance, index, e, arg] { controlEvent(instance, index, e, arg); }))
        return;
    if (Window *w = byInstance(instance))
        deliver(w->def->name, w->def->controls[index].name, e, arg);
}

void QtRuntime::trayEvent(TrayClick click) {
    if (!admit([this, click] { trayEvent(click); }))
        return;
    if (!startupName().empty())
        deliver(startupName(), {}, Event::TrayEvent, static_cast<int>(click));
}

void QtRuntime::presentStartupWindow() {
    if (!admit([this] { presentStartupWindow(); }))
        return;
    if (!startupName().empty())
        setWindowVisible(startupName(), true);
}

void QtRuntime::runCommand(std::function<void()> command) {
    if (admit([this, command] { runCommand(command); }))
        command();
}

// A menu choice arrives as its own event, once the menu has closed.
void QtRuntime::queueMenu(MenuId item) {
    QTimer::singleShot(0, &context_, [this, item] { deliverMenuChoice(item); });
}

void QtRuntime::deliverMenuChoice(MenuId item) {
    if (admit([this, item] { deliverMenuChoice(item); }))
        deliverMenu(item);
}

void QtRuntime::closeFromPlatform(std::uint64_t instance) {
    if (admit([this, instance] { closeFromPlatform(instance); }))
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
    waitHolding(loop, false, [this] { firstPaintWaitBegins(); });
    if (alive)
        alive->onFirstPaint = nullptr;
}

namespace {

// The backend's one answer to what `ask` starts, waited for on a nested loop
// (`wait` runs it); with a limit, none once that passes. A late answer finds
// no loop and is dropped.
template <typename Answer, typename Ask, typename Wait>
std::optional<Answer> awaitBackend(Ask ask, std::optional<std::chrono::milliseconds> limit, Wait wait) {
    struct Pending {
        std::optional<Answer> answer;
        QPointer<QEventLoop> loop;
    };
    auto pending = std::make_shared<Pending>();
    QEventLoop loop;
    pending->loop = &loop;
    ask([pending](Answer answer) {
        if (pending->answer || !pending->loop)
            return;
        pending->answer = std::move(answer);
        pending->loop->quit();
    });
    if (!pending->answer) {
        QTimer giveUp;
        giveUp.setSingleShot(true);
        if (limit) {
            QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
            giveUp.start(*limit);
        }
        wait(loop);
    }
    pending->loop = nullptr;
    return std::move(pending->answer);
}

} // namespace

PowerResult QtRuntime::sendPowerRequest(PowerAction action, bool interactive) {
    if (ended() || !backend_)
        return PowerResult{false, "the program is ending"};
    // However long the answer takes (polkit's dialog waits for the user).
    const std::optional<PowerResult> answer =
        awaitBackend<PowerResult>([&](auto done) { backend_->request(action, interactive, std::move(done)); },
                                  std::nullopt, [this](QEventLoop &loop) { waitHolding(loop, true); });
    return answer ? *answer : PowerResult{false, "the program ended before the answer"};
}

// Waits for the answer as a request does, but not past kPowerCheckWait: a
// check that gets no answer says nothing.
PowerCheck QtRuntime::sendPowerCheck(PowerAction action) {
    if (ended() || !backend_)
        return PowerCheck{};
    return awaitBackend<PowerCheck>([&](auto done) { backend_->check(action, std::move(done)); }, kPowerCheckWait,
                                    [this](QEventLoop &loop) { waitHolding(loop, true); })
        .value_or(PowerCheck{});
}

void QtRuntime::waitHolding(QEventLoop &loop, bool ticking, const std::function<void()> &whileHeld) {
    if (ended())
        return;
    ++holdDepth_;
    tickHoldDepth_ += ticking ? 0 : 1;
    enterNestedLoop();
    if (whileHeld)
        whileHeld();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    tickHoldDepth_ -= ticking ? 0 : 1;
    --holdDepth_;
    // What the wait held comes now, in its own turn of the loop: a beat's
    // ticks after the created event of the window that was painting.
    if (tickHoldDepth_ == 0 && beats().holdsBeats())
        QTimer::singleShot(0, &context_, [this] { releaseHeldBeats(); });
    if (holdDepth_ == 0 && !putOff_.empty())
        QTimer::singleShot(0, &context_, [this] { replayPutOff(); });
}

} // namespace zax
