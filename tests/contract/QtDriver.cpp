#include "QtDriver.h"

#include "TestRuntime.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace zax::test {

namespace {

bool onQtThread() { return QThread::currentThread() == qApp->thread(); }

// Long enough that what one event queues has been delivered by the next
// round; short enough to keep the suite quick.
constexpr int kSettleRoundMs = 10;
constexpr int kQuietRounds = 2;
// A call that never settles is a runtime that never waits: fail loudly.
constexpr auto kSettleLimit = std::chrono::seconds(20);

} // namespace

// Watches Qt's thread: counts the events delivered there between rounds of
// its timer, and notes the text of every message box shown.
class QtDriver::Settle : public QObject {
public:
    explicit Settle(QtDriver &driver) : driver_(driver) {
        timer_.setInterval(kSettleRoundMs);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { round(); });
        qApp->installEventFilter(this);
    }
    ~Settle() override { qApp->removeEventFilter(this); }

    // A step begins: watch until Qt settles again.
    void begin() {
        quietRounds_ = 0;
        activity_ = 0;
        timer_.start();
    }

    std::vector<std::string> boxTexts;

protected:
    bool eventFilter(QObject *object, QEvent *event) override {
        if (object != &timer_)
            ++activity_;
        if (event->type() == QEvent::Show)
            if (auto *box = qobject_cast<QMessageBox *>(object))
                boxTexts.push_back(box->text().toStdString());
        return false;
    }

private:
    void round() {
        const bool quiet = activity_ == 0;
        activity_ = 0;
        if (!quiet || driver_.rt_->holding() || !driver_.timeCaughtUp_) {
            quietRounds_ = 0;
            return;
        }
        if (++quietRounds_ < kQuietRounds)
            return;
        timer_.stop();
        driver_.settled();
    }

    QtDriver &driver_;
    QTimer timer_;
    int quietRounds_ = 0;
    long activity_ = 0;
};

QtDriver::QtDriver() {
    readQt([this] {
        rt_ = std::make_unique<TestRuntime>();
        rt_->clockMs = startMs();
        rt_->trayOverride = true; // as the simulated runtime starts
        settle_ = new Settle(*this);
    });
}

QtDriver::~QtDriver() {
    // Ends a program still running, as the simulated runtime's teardown
    // does: every loop returns and the exit routine runs.
    if (started_ && !finished_)
        onQt([this] { rt_->endProcess(0); });
    readQt([this] {
        delete settle_;
        rt_.reset();
    });
}

void QtDriver::settled() {
    {
        std::lock_guard lock(mutex_);
        busy_ = false;
    }
    settledSignal_.notify_all();
}

void QtDriver::onQt(std::function<void()> step) {
    if (onQtThread()) {
        step();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        busy_ = true;
    }
    QMetaObject::invokeMethod(
        settle_,
        [this, step = std::move(step)] {
            settle_->begin();
            step();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(mutex_);
    if (!settledSignal_.wait_for(lock, kSettleLimit, [this] { return !busy_; })) {
        std::fprintf(stderr, "the Qt runtime did not settle\n");
        std::abort();
    }
}

void QtDriver::readQt(const std::function<void()> &read) {
    if (onQtThread())
        read();
    else
        QMetaObject::invokeMethod(qApp, read, Qt::BlockingQueuedConnection);
}

void QtDriver::start(Program program) {
    started_ = true;
    onQt([this, program = std::move(program)] {
        program(*rt_);
        finished_ = true;
    });
}

void QtDriver::run(Action action) {
    onQt([this, action = std::move(action)] { action(*rt_); });
}

void QtDriver::pumpTime() {
    // No time passes inside a wait in which no handler runs (a first paint):
    // such waits are instantaneous in the simulated runtime, and a beat
    // falling into one would be held.
    if (rt_->holding()) {
        QTimer::singleShot(1, settle_, [this] { pumpTime(); });
        return;
    }
    const std::optional<std::int64_t> at = rt_->armedHeartbeatAtMs();
    // A wait's limit falls before the next beat: the wait gives up then.
    if (const std::optional<std::int64_t> limit = rt_->answerLimitAtMs;
        limit && *limit <= targetMs_ && (!at || *limit <= *at)) {
        rt_->clockMs = std::max(rt_->clockMs, *limit);
        rt_->answerLimitAtMs.reset();
        QMetaObject::invokeMethod(
            settle_, [this] { pumpTime(); }, Qt::QueuedConnection);
        rt_->wakeAnswerWaits();
        return;
    }
    if (at && *at <= targetMs_) {
        rt_->clockMs = std::max(rt_->clockMs, *at);
        // Queued first: a tick that opens a modal window keeps time going
        // inside its loop, as the platform's timer would.
        QMetaObject::invokeMethod(
            settle_, [this] { pumpTime(); }, Qt::QueuedConnection);
        rt_->heartbeat();
        return;
    }
    rt_->clockMs = std::max(rt_->clockMs, targetMs_);
    timeCaughtUp_ = true;
}

void QtDriver::advance(Ms d) {
    onQt([this, d] {
        targetMs_ = rt_->clockMs + d.count();
        timeCaughtUp_ = false;
        pumpTime();
    });
}

void QtDriver::beat() {
    onQt([this] {
        if (const std::optional<std::int64_t> at = rt_->armedHeartbeatAtMs()) {
            targetMs_ = std::max(rt_->clockMs, *at);
            timeCaughtUp_ = false;
            pumpTime();
        }
    });
}

void QtDriver::strayBeat() {
    onQt([this] { rt_->heartbeat(); });
}

bool QtDriver::takesInput(Name window) {
    QWidget *w = rt_->windowWidget(window);
    if (!w || !w->isVisible() || w->isMinimized() || !w->isEnabled())
        return false;
    QWidget *modal = QApplication::activeModalWidget();
    return !modal || modal == w;
}

bool QtDriver::click(Name window, Name control) {
    // Set before the click: a click that opens a modal window returns only
    // once it is gone, long after this call.
    auto accepted = std::make_shared<bool>(false);
    onQt([this, accepted, window = std::string(window), control = std::string(control)] {
        QWidget *w = rt_->controlWidget(window, control);
        if (!w || !takesInput(window) || !w->isVisible() || !w->isEnabled())
            return;
        *accepted = true;
        QTest::mouseClick(w, Qt::LeftButton);
    });
    return *accepted;
}

bool QtDriver::closeFromTitleBar(Name window) {
    auto accepted = std::make_shared<bool>(false);
    onQt([this, accepted, window = std::string(window)] {
        const forms::WindowDef *def = forms::findWindow(window);
        QWidget *w = rt_->windowWidget(window);
        if (!def || def->frameless || !w || !takesInput(window))
            return;
        *accepted = true;
        w->close();
    });
    return *accepted;
}

void QtDriver::closeBySystem(Name window) {
    onQt([this, window = std::string(window)] {
        if (QWidget *w = rt_->windowWidget(window))
            w->close();
    });
}

void QtDriver::trayClick(TrayClick click) {
    onQt([this, click] {
        if (rt_->trayShown())
            rt_->trayEvent(click);
    });
}

void QtDriver::setTrayAvailable(bool available) {
    readQt([this, available] { rt_->trayOverride = available; });
}

void QtDriver::slowFirstPaints(Ms d) {
    readQt([this, d] {
        // The time the paint takes passes inside the wait, bringing the
        // beats due meanwhile, as the platform's timer would.
        rt_->onFirstPaintWait = [this, d] {
            rt_->clockMs += d.count();
            for (std::optional<std::int64_t> at = rt_->armedHeartbeatAtMs(); at && *at <= rt_->clockMs;
                 at = rt_->armedHeartbeatAtMs())
                rt_->heartbeat();
        };
    });
}

bool QtDriver::messageBoxOpen() {
    bool open = false;
    readQt([&] { open = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr; });
    return open;
}

bool QtDriver::dismissMessageBox() {
    auto dismissed = std::make_shared<bool>(false);
    onQt([dismissed] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->buttons().isEmpty())
            return;
        *dismissed = true;
        box->buttons().front()->click();
    });
    return *dismissed;
}

void QtDriver::holdPowerAnswers(bool hold) {
    readQt([this, hold] { rt_->power.hold = hold; });
}

bool QtDriver::answerPower() {
    auto answered = std::make_shared<bool>(false);
    onQt([this, answered] { *answered = rt_->power.answerHeld(); });
    return *answered;
}

void QtDriver::silencePowerChecks() {
    readQt([this] { rt_->power.checkAnswer.reset(); });
}

Inspectable &QtDriver::inspector() { return *rt_; }

std::int64_t QtDriver::nowMs() {
    std::int64_t ms = 0;
    readQt([&] { ms = rt_->clockMs; });
    return ms;
}

bool QtDriver::minimized(Name window) {
    bool result = false;
    readQt([&] {
        QWidget *w = rt_->windowWidget(window);
        result = w && w->isMinimized();
    });
    return result;
}

bool QtDriver::shown(Name window) {
    bool result = false;
    readQt([&] {
        QWidget *w = rt_->windowWidget(window);
        result = w && w->isVisible();
    });
    return result;
}

std::vector<std::string> QtDriver::messageTexts() {
    std::vector<std::string> texts;
    readQt([&] { texts = settle_->boxTexts; });
    return texts;
}

std::size_t QtDriver::powerRequestCount() {
    std::size_t n = 0;
    readQt([&] { n = rt_->power.requests.size(); });
    return n;
}

bool QtDriver::ended() {
    bool result = false;
    readQt([&] { result = rt_->ended(); });
    return result;
}

int QtDriver::exitCode() {
    int code = 0;
    readQt([&] { code = rt_->exitCode(); });
    return code;
}

} // namespace zax::test
