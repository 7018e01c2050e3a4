// Nested modal loads, the heartbeat, power waits and the end of the process.
#include "QtFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace zax::test {
namespace {

// ---- Modal loads --------------------------------------------------------------

TEST(ModalLoad, DestroyInsideCreatedReturnsAtOnce) {
    TestRuntime rt;
    Watchdog guard(rt, kCountdown);
    int created = 0;
    rt.bind(kCountdown, {}, Event::Created, [&](int) {
        ++created;
        rt.destroyWindow(kCountdown);
    });
    rt.loadWindow(kCountdown);
    EXPECT_EQ(created, 1);
    EXPECT_FALSE(rt.isLoaded(kCountdown));
}

TEST(ModalLoad, AWindowClosedBeforeItsFirstPaintEndsItsLoad) {
    TestRuntime rt;
    Watchdog guard(rt, kAbout);
    // Not a handler: the platform closes the window while the load still
    // waits for the first paint.
    QTimer::singleShot(0, &rt.scope, [&rt] { rt.destroyWindow(kAbout); });
    rt.loadWindow(kAbout);
    EXPECT_FALSE(rt.isLoaded(kAbout));
}

TEST(ModalLoad, WindowIsShownAndPaintedBeforeItsCreatedEvent) {
    TestRuntime rt;
    bool drawn = false, drawnAtCreated = false, visibleAtCreated = false, modalAtCreated = false;
    rt.bind(kAbout, kAboutCanvas, Event::Drawing, [&](int) { drawn = true; });
    withWindow(rt, kAbout, [&] {
        drawnAtCreated = drawn;
        visibleAtCreated = rt.visible(kAbout);
        modalAtCreated = QApplication::activeModalWidget() == rt.windowWidget(kAbout);
    });
    EXPECT_TRUE(visibleAtCreated);
    EXPECT_TRUE(modalAtCreated);
    EXPECT_TRUE(drawnAtCreated);
}

TEST(ModalLoad, EveryLoadCreatesTheWindowAnewInItsDefinedState) {
    TestRuntime rt;
    std::vector<std::optional<ControlSnapshot>> first, second;
    auto snapshot = [&] {
        std::vector<std::optional<ControlSnapshot>> all;
        for (const forms::ControlDef &c : forms::countdownWindow().controls) {
            std::optional<ControlSnapshot> s = rt.inspectControl(kCountdown, c.name);
            all.push_back(s);
        }
        return all;
    };
    withWindow(rt, kCountdown, [&] {
        first = snapshot();
        // Leave it changed: the next load must not see any of this.
        rt.setText(kCountdown, kCountdownLabel, Text::fromUtf8("3"));
        rt.startTimer(kCountdown, kCountdownTimer);
        rt.setVisible(kCountdown, kCountdownNow, false);
        rt.setDisabled(kCountdown, kCountdownCancel, true);
    });
    withWindow(rt, kCountdown, [&] { second = snapshot(); });
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(std::string(forms::countdownWindow().controls[i].name));
        ASSERT_TRUE(first[i] && second[i]);
        EXPECT_EQ(second[i]->text, first[i]->text);
        EXPECT_EQ(second[i]->interval, first[i]->interval);
        EXPECT_EQ(second[i]->visible, first[i]->visible);
        EXPECT_EQ(second[i]->disabled, first[i]->disabled);
    }
}

TEST(ModalLoad, ClosingFromTheTitleBarEndsTheLoad) {
    TestRuntime rt;
    Watchdog guard(rt, kAbout);
    rt.bind(kAbout, {}, Event::Created, [&](int) {
        QTimer::singleShot(0, &rt.scope, [&] { rt.windowWidget(kAbout)->close(); });
    });
    rt.loadWindow(kAbout);
    EXPECT_FALSE(rt.isLoaded(kAbout));
}

TEST(ModalLoad, LoadsNestAndReturnInnermostFirst) {
    TestRuntime rt;
    Watchdog outer(rt, kAbout), inner(rt, kCountdown);
    std::vector<std::string> log;
    rt.bind(kAbout, {}, Event::Created, [&](int) {
        QTimer::singleShot(0, &rt.scope, [&] {
            rt.loadWindow(kCountdown);
            log.push_back("countdown load returned");
            EXPECT_TRUE(rt.isLoaded(kAbout));
            rt.destroyWindow(kAbout);
        });
    });
    rt.bind(kCountdown, {}, Event::Created, [&](int) {
        // The newest modal window takes the input.
        EXPECT_EQ(QApplication::activeModalWidget(), rt.windowWidget(kCountdown));
        QTimer::singleShot(0, &rt.scope, [&] { rt.destroyWindow(kCountdown); });
    });
    rt.loadWindow(kAbout);
    log.push_back("about load returned");
    EXPECT_EQ(log, (std::vector<std::string>{"countdown load returned", "about load returned"}));
}

TEST(ModalLoad, TickHandlerThatOpensAWindowKeepsGettingTicks) {
    TestRuntime rt;
    Watchdog guard(rt, kAbout);
    rt.loadStartupWindow(kMain);
    int ticks = 0;
    rt.bind(kMain, kTimerClock, Event::Tick, [&](int) {
        if (++ticks == 1)
            rt.loadWindow(kAbout);
    });
    rt.bind(kAbout, {}, Event::Created, [&](int) {
        QTimer::singleShot(0, &rt.scope, [&] {
            rt.heartbeat();
            rt.heartbeat();
            rt.destroyWindow(kAbout);
        });
    });
    rt.heartbeat();
    EXPECT_EQ(ticks, 3);
}

// ---- The heartbeat ------------------------------------------------------------

struct TickLog {
    std::vector<std::string> entries;
    void bindAll(TestRuntime &rt, const forms::WindowDef &def) {
        for (const std::string &timer : timerNames(def))
            rt.bind(def.name, timer, Event::Tick,
                    [this, w = std::string(def.name), timer](int) { entries.push_back(w + "/" + timer); });
    }
};

TEST(Heartbeat, TicksSecondaryWindowsFirstThenTheStartupWindowInDefinitionOrder) {
    TestRuntime rt;
    Watchdog guard(rt, kCountdown);
    rt.loadStartupWindow(kMain);
    TickLog log;
    log.bindAll(rt, forms::mainWindow());
    log.bindAll(rt, forms::countdownWindow());
    // Started in reverse: the order is the definition's, not the starting one.
    const std::vector<std::string> mainTimers = timerNames(forms::mainWindow());
    for (auto it = mainTimers.rbegin(); it != mainTimers.rend(); ++it)
        rt.startTimer(kMain, *it);
    std::vector<std::string> expected;
    for (const std::string &t : timerNames(forms::countdownWindow()))
        expected.push_back(std::string(kCountdown) + "/" + t);
    for (const std::string &t : mainTimers)
        expected.push_back(std::string(kMain) + "/" + t);

    rt.bind(kCountdown, {}, Event::Created, [&](int) {
        rt.startTimer(kCountdown, kCountdownTimer);
        QTimer::singleShot(0, &rt.scope, [&] {
            rt.heartbeat();
            rt.destroyWindow(kCountdown);
        });
    });
    rt.loadWindow(kCountdown);
    EXPECT_EQ(log.entries, expected);
}

TEST(Heartbeat, TimerStartedDuringAHeartbeatFirstTicksOnTheNext) {
    TestRuntime rt;
    rt.loadStartupWindow(kMain);
    TickLog log;
    log.bindAll(rt, forms::mainWindow());
    auto entry = [](Name timer) { return std::string(kMain) + "/" + std::string(timer); };
    rt.startTimer(kMain, kTimerHibernateWatcher);
    rt.startTimer(kMain, kTimerRestartWatcher);
    bool first = true;
    rt.bind(kMain, kTimerClock, Event::Tick, [&](int) {
        log.entries.push_back(entry(kTimerClock));
        if (std::exchange(first, false)) {
            // All three come later in the order of this same heartbeat.
            rt.startTimer(kMain, kTimerShutdownWatcher);
            rt.stopTimer(kMain, kTimerHibernateWatcher);
            rt.stopTimer(kMain, kTimerRestartWatcher);
            rt.startTimer(kMain, kTimerRestartWatcher);
        }
    });
    rt.heartbeat();
    EXPECT_EQ(log.entries, (std::vector<std::string>{entry(kTimerClock)}));
    rt.heartbeat();
    EXPECT_EQ(log.entries, (std::vector<std::string>{entry(kTimerClock), entry(kTimerClock),
                                                     entry(kTimerShutdownWatcher), entry(kTimerRestartWatcher)}));
}

TEST(Heartbeat, RestOfAHeartbeatIsDroppedOnceNewerOnesRanInANestedLoop) {
    TestRuntime rt;
    Watchdog guard(rt, kAbout);
    rt.loadStartupWindow(kMain);
    rt.startTimer(kMain, kTimerShutdownWatcher);
    std::vector<std::string> log;
    int clockTicks = 0;
    rt.bind(kMain, kTimerClock, Event::Tick, [&](int) {
        log.push_back("clock");
        if (++clockTicks == 1)
            rt.loadWindow(kAbout);
    });
    rt.bind(kMain, kTimerShutdownWatcher, Event::Tick, [&](int) { log.push_back("watcher"); });
    rt.bind(kAbout, {}, Event::Created, [&](int) {
        QTimer::singleShot(0, &rt.scope, [&] {
            rt.heartbeat();
            rt.destroyWindow(kAbout);
        });
    });
    rt.heartbeat();
    // The first heartbeat's watcher tick would come after the newer one's.
    EXPECT_EQ(log, (std::vector<std::string>{"clock", "clock", "watcher"}));
}

TEST(Heartbeat, RearmsBeforeTicking) {
    TestRuntime rt;
    rt.loadStartupWindow(kMain);
    const std::int64_t s = rt.clockMs / 1000 * 1000;
    rt.clockMs = s + 7000 + 250;
    int armedInTick = -1;
    rt.bind(kMain, kTimerClock, Event::Tick, [&](int) { armedInTick = rt.armedHeartbeatDelayMs(); });
    rt.heartbeat();
    EXPECT_EQ(armedInTick, 1000 - 250 + 5);
}

// ---- Power requests -----------------------------------------------------------

class PowerWait : public ::testing::TestWithParam<PowerResult> {};

TEST_P(PowerWait, HoldsTicksWhileInFlightAndReturnsTheBackendsAnswer) {
    TestRuntime rt;
    rt.loadStartupWindow(kMain);
    int ticks = 0;
    rt.bind(kMain, kTimerClock, Event::Tick, [&](int) { ++ticks; });
    rt.power.answer = GetParam();
    rt.power.whileInFlight = [&] {
        rt.heartbeat();
        rt.heartbeat();
    };
    const PowerResult result = rt.powerRequest(PowerAction::Hibernate, true);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(result.ok, GetParam().ok);
    EXPECT_EQ(result.error, GetParam().error);
    ASSERT_EQ(rt.power.requests.size(), 1u);
    EXPECT_EQ(rt.power.requests[0].action, PowerAction::Hibernate);
    EXPECT_TRUE(rt.power.requests[0].interactive);
    rt.heartbeat();
    EXPECT_EQ(ticks, 1) << "the rhythm goes on after the answer";
}

INSTANTIATE_TEST_SUITE_P(Answers, PowerWait,
                         ::testing::Values(PowerResult{true, ""},
                                           PowerResult{false, "org.freedesktop.DBus.Error.AccessDenied: refused"}),
                         [](const auto &p) { return std::string(p.param.ok ? "done" : "refused"); });

TEST(PowerRequest, EventsArrivingInFlightArePutOffUntilTheAnswer) {
    TestRuntime rt;
    rt.loadStartupWindow(kMain);
    int clicks = 0, clicksInFlight = -1;
    rt.bind(kMain, kAboutButton, Event::Clicked, [&](int) { ++clicks; });
    rt.power.whileInFlight = [&] {
        QTest::mouseClick(rt.controlWidget(kMain, kAboutButton), Qt::LeftButton);
        clicksInFlight = clicks;
    };
    rt.powerRequest(PowerAction::LogOff, true);
    EXPECT_EQ(clicksInFlight, 0);
    EXPECT_EQ(clicks, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 1);
}

// ---- The end ------------------------------------------------------------------

struct Ending {
    const char *what;
    std::function<void(TestRuntime &)> end;
    int code;
};

class EndOfProcess : public ::testing::TestWithParam<Ending> {};

TEST_P(EndOfProcess, EndsEveryLoopRunsTheExitRoutineOnceAndDispatchesNothingAfter) {
    const Ending &ending = GetParam();
    TestRuntime rt;
    QTimer::singleShot(5000, &rt.scope, [] {
        ADD_FAILURE() << "the event loop did not end";
        QCoreApplication::exit(99);
    });
    int exitRuns = 0, ticksAfterEnd = 0, createdAfterEnd = 0;
    bool ended = false, outerReturned = false;
    rt.registerExitRoutine([&] { ++exitRuns; });
    rt.bind(kMain, kTimerClock, Event::Tick, [&](int) { ticksAfterEnd += ended ? 1 : 0; });
    rt.bind(kCountdown, {}, Event::Created, [&](int) { createdAfterEnd += ended ? 1 : 0; });
    rt.bind(kMain, {}, Event::Created, [&](int) {
        QTimer::singleShot(0, &rt.scope, [&] {
            rt.loadWindow(kAbout);
            // The handler goes on after the end: nothing it asks for happens.
            rt.loadWindow(kCountdown);
            rt.messageBox(Text::fromUtf8("不应出现"));
            EXPECT_FALSE(rt.powerRequest(PowerAction::Shutdown, true).ok);
            outerReturned = true;
        });
    });
    rt.bind(kAbout, {}, Event::Created, [&](int) {
        QTimer::singleShot(0, &rt.scope, [&] {
            ending.end(rt);
            ended = true;
            rt.heartbeat();
        });
    });
    rt.loadStartupWindow(kMain);
    EXPECT_EQ(rt.runEventLoop(), 0);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(outerReturned);
    EXPECT_EQ(rt.exitCode(), ending.code);
    EXPECT_EQ(exitRuns, 1);
    EXPECT_EQ(ticksAfterEnd, 0);
    EXPECT_EQ(createdAfterEnd, 0);
    EXPECT_TRUE(rt.power.requests.empty());
    QWidget *main = rt.windowWidget(kMain);
    EXPECT_TRUE(!main || !main->isVisible());
    rt.runEventLoop();
    EXPECT_EQ(exitRuns, 1) << "the exit routine runs once";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EndOfProcess,
    ::testing::Values(Ending{"endProcess", [](TestRuntime &rt) { rt.endProcess(7); }, 7},
                      Ending{"system closes the start-up window",
                             [](TestRuntime &rt) { rt.windowWidget(kMain)->close(); }, 0},
                      Ending{"start-up window destroyed", [](TestRuntime &rt) { rt.destroyWindow(kMain); }, 0}),
    [](const auto &p) { return testName(p.param.what); });

TEST(QtRuntimeDeathTest, FatalErrorReportsAndExitsWithStatusThreeRunningNothingMore) {
    EXPECT_EXIT(
        {
            TestRuntime rt;
            rt.registerExitRoutine([] { std::_Exit(4); });
            std::atexit([] { std::_Exit(5); });
            rt.loadStartupWindow(kMain);
            rt.fatalError("array index out of range");
        },
        ::testing::ExitedWithCode(3), "fatal error: array index out of range");
}

// ---- Message box, drawing, event step -------------------------------------------

TEST(Operations, MessageBoxIsACriticalBoxWithoutTitleAndOneButtonWhileTicksGoOn) {
    TestRuntime rt;
    rt.loadStartupWindow(kMain);
    int ticks = 0;
    rt.bind(kMain, kTimerClock, Event::Tick, [&](int) { ++ticks; });
    const Text message = Text::fromUtf8("月份必须在1-12之间！");
    QMessageBox *seen = nullptr;
    QTimer::singleShot(0, &rt.scope, [&] {
        seen = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!seen)
            return;
        EXPECT_EQ(seen->icon(), QMessageBox::Critical);
        EXPECT_TRUE(seen->windowTitle().trimmed().isEmpty()); // blank: nothing shows in the title bar
        EXPECT_EQ(seen->text(), toQString(message));
        EXPECT_EQ(seen->buttons().size(), 1);
        EXPECT_EQ(seen->standardButtons(), QMessageBox::Ok);
        rt.heartbeat();
        seen->button(QMessageBox::Ok)->click();
    });
    QTimer::singleShot(5000, &rt.scope, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w))
                box->reject();
    });
    rt.messageBox(message);
    ASSERT_NE(seen, nullptr) << "no modal message box";
    EXPECT_EQ(ticks, 1);
}

TEST(Operations, NowReadsTheLocalDateAndTimeOfTheClock) {
    TestRuntime rt;
    const std::pair<QDateTime, DateTime> rows[] = {
        {QDateTime(QDate(2026, 12, 13), QTime(15, 0, 0, 123)), DateTime{2026, 12, 13, 15, 0, 0}},
        {QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)), DateTime{2024, 2, 29, 23, 59, 59}},
        {QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0, 0)), DateTime{2027, 1, 1, 0, 0, 0}},
    };
    for (const auto &[local, expected] : rows) {
        rt.clockMs = local.toMSecsSinceEpoch();
        EXPECT_EQ(rt.now(), expected) << local.toString().toStdString();
    }
}

// Rows of the canvas that hold ink, merged into runs of adjacent rows.
int inkedLineCount(const QImage &image) {
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = qGray(image.pixel(x, y)) < 96;
        lines += ink && !inLine ? 1 : 0;
        inLine = ink;
    }
    return lines;
}

TEST(Operations, DrawTextDrawsDuringTheCanvasDrawingEventWithItsLineBreaks) {
    TestRuntime rt;
    struct Case {
        const char *text;
        int lines;
    };
    // Glyphs whose ink runs unbroken from top to bottom, so each line is one run.
    for (const Case c : {Case{"", 0}, Case{"国", 1}, Case{"国\r\n国", 2}, Case{"国\r\n\r\n国", 2},
                         Case{"国\r\n国\r\n国", 3}}) {
        rt.bind(kAbout, kAboutCanvas, Event::Drawing,
                [&](int) { rt.drawText(kAbout, kAboutCanvas, Text::fromUtf8(c.text)); });
        QImage image;
        withWindow(rt, kAbout, [&] { image = rt.controlWidget(kAbout, kAboutCanvas)->grab().toImage(); });
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(inkedLineCount(image), c.lines) << c.text;
        EXPECT_EQ(QColor(image.pixel(image.width() - 1, image.height() - 1)), QColor(192, 192, 192));
    }
}

TEST(Operations, EventStepFlushesPaintsAndDeliversNothingElse) {
    TestRuntime rt;
    int draws = 0;
    bool otherEvent = false;
    rt.bind(kAbout, kAboutCanvas, Event::Drawing, [&](int) { ++draws; });
    withWindow(rt, kAbout, [&] {
        QTimer::singleShot(0, &rt.scope, [&] { otherEvent = true; });
        draws = 0;
        rt.controlWidget(kAbout, kAboutCanvas)->update();
        rt.eventStep();
        EXPECT_GT(draws, 0) << "the pending paint was not flushed";
        EXPECT_FALSE(otherEvent);
    });
}

} // namespace
} // namespace zax::test
