// What only the Qt runtime shows: a window closed before its first paint, a
// late heartbeat, power waits, a fatal error, the message box's look, drawing
// and event steps. The rules it shares with the simulated runtime (modal
// loads, the heartbeat, the end of the process) are held to both in
// tests/contract.
#include "QtFixture.h"
#include "qt/QtWidgets.h"

#include <QPointer>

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

TEST(ModalLoad, AWindowClosedBeforeItsFirstPaintEndsItsLoad) {
    TestRuntime rt;
    Watchdog guard(rt, kAbout);
    // Not a handler: the platform closes the window while the load still
    // waits for the first paint.
    QTimer::singleShot(0, &rt.scope, [&rt] { rt.destroyWindow(kAbout); });
    rt.loadWindow(kAbout);
    EXPECT_FALSE(rt.isLoaded(kAbout));
}

// ---- The heartbeat ------------------------------------------------------------

TEST(Heartbeat, RearmsBeforeTicking) {
    TestRuntime rt;
    rt.loadStartupWindow(kMain);
    const std::int64_t s = rt.clockMs / 1000 * 1000;
    rt.clockMs = s + 7000 + 250;
    int armedInTick = -1;
    rt.bind(kMain, kTimerClock, Event::Tick, [&](int) { armedInTick = rt.armedHeartbeatDelayMs(); });
    rt.heartbeat();
    EXPECT_EQ(armedInTick, 1000 - 250 + kBeatAfterBoundaryMs);
}

// The clock is read once for a whole beat, however many parts its ticks read
// (the clock line reads seven); a nested loop inside a tick lets time pass,
// so readings after it are fresh.
TEST(Heartbeat, TicksShareOneReadingOfTheClockUntilANestedLoopRuns) {
    TestRuntime rt;
    std::vector<DateTime> seen;
    int readsWithinTheBeat = -1;
    rt.bind(kMain, kTimerClock, Event::Tick, [&](int) {
        const int reads = rt.clockReads;
        seen.push_back(rt.now());
        rt.clockMs += 3000; // time passes within the tick
        seen.push_back(rt.now());
        readsWithinTheBeat = rt.clockReads - reads;
        rt.loadWindow(kAbout);
        seen.push_back(rt.now());
    });
    rt.bind(kAbout, {}, Event::Created, [&](int) {
        seen.push_back(rt.now());
        rt.destroyWindow(kAbout);
    });
    rt.loadStartupWindow(kMain);
    rt.clockMs = *rt.armedHeartbeatAtMs();
    const DateTime beatTime = rt.localOf(rt.clockMs / 1000);
    rt.heartbeat();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], beatTime);
    EXPECT_EQ(seen[1], beatTime) << "a second reading within the beat";
    const DateTime later = rt.localOf(rt.clockMs / 1000);
    EXPECT_EQ(seen[2], later) << "inside the nested loop";
    EXPECT_EQ(seen[3], later) << "after the nested loop";
    EXPECT_EQ(readsWithinTheBeat, 0) << "the tick read the clock itself";
}

// At the target second the countdown closes and the shutdown is asked for on
// the same beat: the window's hiding (round trips to the display) waits
// until the beat's ticks are done.
TEST(Heartbeat, AWindowClosedByATickIsHiddenAfterTheBeatsTicks) {
    TestRuntime rt;
    QPointer<QWidget> countdown;
    std::optional<bool> shownDuringLaterTick;
    bool hiddenAfterTheBeat = false;
    rt.bind(kCountdown, {}, Event::Created, [&](int) {
        countdown = rt.windowWidget(kCountdown);
        rt.startTimer(kCountdown, kCountdownTimer);
        // The next beat, once the load waits for the window to close.
        QTimer::singleShot(0, &rt.scope, [&] {
            rt.clockMs = *rt.armedHeartbeatAtMs();
            rt.heartbeat(); // the countdown's tick closes it, then the watcher ticks
            hiddenAfterTheBeat = !countdown || !countdown->isVisible();
        });
    });
    rt.bind(kCountdown, kCountdownTimer, Event::Tick, [&](int) { rt.destroyWindow(kCountdown); });
    rt.bind(kMain, kTimerShutdownWatcher, Event::Tick, [&](int) {
        if (countdown && !rt.isLoaded(kCountdown))
            shownDuringLaterTick = countdown->isVisible();
    });
    rt.loadStartupWindow(kMain);
    rt.startTimer(kMain, kTimerShutdownWatcher);
    const Watchdog watchdog(rt, kCountdown);
    rt.loadWindow(kCountdown);
    EXPECT_FALSE(rt.isLoaded(kCountdown));
    EXPECT_EQ(shownDuringLaterTick, std::optional<bool>(true));
    EXPECT_TRUE(hiddenAfterTheBeat);
}

// ---- Start-up ---------------------------------------------------------------

// Nothing but the window stands between the start and its first sight: the
// tray, the power backend's connection and the rest follow its first paint.
TEST(StartUp, WhatCanWaitFollowsTheFirstPaint) {
    TestRuntime rt;
    std::vector<std::string> order;
    rt.afterShown([&] { order.push_back("later step"); });
    rt.setTrayIcon(TrayIcon::Idle, Text::fromUtf8("ZAX定时关机"));
    rt.loadStartupWindow(kMain);
    auto *window = qobject_cast<qtw::FormWindow *>(rt.windowWidget(kMain));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(rt.power.prepared, 0);
    EXPECT_TRUE(order.empty());
    EXPECT_FALSE(window->painted());
    const bool done = QTest::qWaitFor([&] { return rt.power.prepared > 0; }, 2000);
    ASSERT_TRUE(done);
    EXPECT_TRUE(window->painted()) << "ran before the window painted";
    EXPECT_EQ(order, std::vector<std::string>{"later step"});
    EXPECT_EQ(rt.power.prepared, 1);
    rt.afterShown([&] { order.push_back("at once"); });
    EXPECT_EQ(order.back(), "at once");
}

// ---- Power requests -----------------------------------------------------------

class PowerWait : public ::testing::TestWithParam<PowerResult> {};

// The answer may wait for the user at an authorisation prompt: the clock
// must not stand still meanwhile.
TEST_P(PowerWait, TicksGoOnWhileInFlightAndTheBackendsAnswerIsReturned) {
    TestRuntime rt;
    rt.loadStartupWindow(kMain);
    int ticks = 0;
    bool pendingInFlight = false;
    rt.bind(kMain, kTimerClock, Event::Tick, [&](int) { ++ticks; });
    rt.power.answer = GetParam();
    // Two seconds pass in flight, each with its beat.
    rt.power.whileInFlight = [&] {
        pendingInFlight = rt.powerRequestPending();
        for (int second = 0; second < 2; ++second) {
            rt.clockMs += 1000;
            rt.heartbeat();
        }
    };
    const PowerResult result = rt.powerRequest(PowerAction::Hibernate, true);
    EXPECT_TRUE(pendingInFlight);
    EXPECT_FALSE(rt.powerRequestPending());
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(result.ok, GetParam().ok);
    EXPECT_EQ(result.error, GetParam().error);
    ASSERT_EQ(rt.power.requests.size(), 1u);
    EXPECT_EQ(rt.power.requests[0].action, PowerAction::Hibernate);
    EXPECT_TRUE(rt.power.requests[0].interactive);
    rt.clockMs += 1000;
    rt.heartbeat();
    EXPECT_EQ(ticks, 3) << "the rhythm goes on after the answer";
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
    for (const Case c :
         {Case{"", 0}, Case{"国", 1}, Case{"国\r\n国", 2}, Case{"国\r\n\r\n国", 2}, Case{"国\r\n国\r\n国", 3}}) {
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
