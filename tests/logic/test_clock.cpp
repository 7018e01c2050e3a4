/*
 * Tests the main window's clock line and calendar block as the clock timer updates them. Each test
 * starts the program at a chosen moment and usually moves simulated time with tickAt, then
 * compares texts and colours through expectCalendar. The cases cover the text and colours of each
 * weekday, the designed texts before the first tick and the change at midnight only on the next
 * tick. They also cover ticking in the tray with and without resting beats, and a wall clock set
 * back.
 */
#include "SimFixture.h"

#include <optional>

namespace zax::test {
namespace {

// Colour of the clock line; expectCalendar requires it to stay grey after every tick.
constexpr Rgb kGrey{96, 96, 96};

class ClockDisplay : public Program {
protected:
    // Lets the clock reach `moment` and the tick that belongs to it run.
    void tickAt(DateTime moment) {
        sim->advanceTo(moment);
        // The extra 10 ms lets the tick due at moment run. The midnight test shows that advanceTo
        // alone still leaves the previous second's text.
        sim->advance(10ms);
    }
    Rgb color(Name c) { return sim->textColor(kMain, c); }

    // Checks the four calendar texts and that year-month, day and weekday text share
    // calendarColor, which the cases make red on Saturday and Sunday and green otherwise. The
    // weekday number keeps its green and stays hidden.
    void expectCalendar(const std::string &yearMonth, const std::string &day, const std::string &weekdayNumber,
                        const std::string &weekdayText, Rgb calendarColor) {
        EXPECT_EQ(mainText(kCalYearMonth), yearMonth);
        EXPECT_EQ(mainText(kCalDay), day);
        EXPECT_EQ(mainText(kCalWeekdayNumber), weekdayNumber);
        EXPECT_EQ(mainText(kCalWeekdayText), weekdayText);
        EXPECT_EQ(color(kCalYearMonth), calendarColor);
        EXPECT_EQ(color(kCalDay), calendarColor);
        EXPECT_EQ(color(kCalWeekdayText), calendarColor);
        // Neither the clock line nor the hidden number is coloured by the tick.
        EXPECT_EQ(color(kClockLine), kGrey);
        EXPECT_EQ(color(kCalWeekdayNumber), kGreen);
        EXPECT_FALSE(sim->visible(kMain, kCalWeekdayNumber));
    }
};

struct Moment {
    DateTime at;
    const char *clockLine;
    const char *yearMonth;
    const char *day;
    // Counts from Sunday as "1" to Saturday as "7", as the Wednesday "4" and Saturday "7" rows
    // show.
    const char *weekdayNumber;
    const char *weekdayText;
    Rgb calendar;
};

// The clock line has no zero padding: 9:05:07 is shown as "9 时 5 分7秒", with spaces around 时 and 分
// only.
TEST_F(ClockDisplay, ShowsEachMomentWithItsWeekdayAndColours) {
    const Moment moments[] = {
        // 2026-12-16 is a Wednesday.
        {at(2026, 12, 16, 9, 5, 7), "现在的时间是：9 时 5 分7秒", "2026年12月", "16", "4", "星期三", kGreen},
        {at(2026, 12, 16, 23, 59, 59), "现在的时间是：23 时 59 分59秒", "2026年12月", "16", "4", "星期三", kGreen},
        {at(2026, 12, 13, 12, 0, 0), "现在的时间是：12 时 0 分0秒", "2026年12月", "13", "1", "星期日", kRed},
        {at(2026, 12, 14, 10, 10, 10), "现在的时间是：10 时 10 分10秒", "2026年12月", "14", "2", "星期一", kGreen},
        {at(2026, 12, 15, 1, 2, 3), "现在的时间是：1 时 2 分3秒", "2026年12月", "15", "3", "星期二", kGreen},
        {at(2026, 12, 17, 8, 0, 9), "现在的时间是：8 时 0 分9秒", "2026年12月", "17", "5", "星期四", kGreen},
        {at(2026, 12, 11, 17, 30, 45), "现在的时间是：17 时 30 分45秒", "2026年12月", "11", "6", "星期五", kGreen},
        {at(2026, 12, 12, 0, 0, 1), "现在的时间是：0 时 0 分1秒", "2026年12月", "12", "7", "星期六", kRed},
        {at(2027, 1, 5, 6, 7, 8), "现在的时间是：6 时 7 分8秒", "2027年1月", "5", "3", "星期二", kGreen},
        {at(2024, 2, 29, 14, 0, 0), "现在的时间是：14 时 0 分0秒", "2024年2月", "29", "5", "星期四", kGreen},
    };
    for (const Moment &m : moments) {
        SCOPED_TRACE(m.clockLine);
        startAt(m.at);
        tickAt(m.at);
        EXPECT_EQ(mainText(kClockLine), m.clockLine);
        expectCalendar(m.yearMonth, m.day, m.weekdayNumber, m.weekdayText, m.calendar);
    }
}

TEST_F(ClockDisplay, ShowsTheDesignedTextsUntilTheFirstTick) {
    // A Saturday: the first tick turns the block red, so green before it is
    // the definition's, not the clock's.
    startAt(at(2026, 12, 12, 9, 0, 0));
    EXPECT_EQ(mainText(kClockLine), "现在的时间是");
    // The designed placeholder texts, such as "2005年12月" and "31", stay until the first tick
    // replaces them.
    expectCalendar("2005年12月", "31", "日历之“星期”数字", "星期几", kGreen);

    tickAt(at(2026, 12, 12, 9, 0, 0));
    EXPECT_EQ(mainText(kClockLine), "现在的时间是：9 时 0 分0秒");
    expectCalendar("2026年12月", "12", "7", "星期六", kRed);
}

struct Crossing {
    const char *what;
    DateTime before, after;
    const char *beforeWeekday, *afterWeekday;
    const char *afterYearMonth, *afterDay;
    Rgb beforeColor, afterColor;
};

TEST_F(ClockDisplay, FollowsTheDayAcrossMidnightOnTheNextTick) {
    const Crossing crossings[] = {
        {"Sunday to Monday", at(2026, 12, 13, 23, 59, 59), at(2026, 12, 14, 0, 0, 0), "星期日", "星期一", "2026年12月",
         "14", kRed, kGreen},
        {"Friday to Saturday", at(2026, 12, 11, 23, 59, 59), at(2026, 12, 12, 0, 0, 0), "星期五", "星期六",
         "2026年12月", "12", kGreen, kRed},
        {"into a new year", at(2026, 12, 31, 23, 59, 59), at(2027, 1, 1, 0, 0, 0), "星期四", "星期五", "2027年1月", "1",
         kGreen, kGreen},
        {"Saturday to Sunday", at(2026, 12, 12, 23, 59, 59), at(2026, 12, 13, 0, 0, 0), "星期六", "星期日",
         "2026年12月", "13", kRed, kRed},
    };
    for (const Crossing &c : crossings) {
        SCOPED_TRACE(c.what);
        startAt(c.before);
        tickAt(c.before);
        EXPECT_EQ(mainText(kCalWeekdayText), c.beforeWeekday);
        EXPECT_EQ(color(kCalYearMonth), c.beforeColor);

        // Midnight has come, but the tick for it has not run yet.
        sim->advanceTo(c.after);
        EXPECT_EQ(mainText(kClockLine), "现在的时间是：23 时 59 分59秒");
        EXPECT_EQ(mainText(kCalWeekdayText), c.beforeWeekday);
        EXPECT_EQ(color(kCalDay), c.beforeColor);

        // Only now does the tick for 00:00:00 run, and it updates the date, weekday and colours
        // together with the clock line.
        sim->advance(10ms);
        EXPECT_EQ(mainText(kClockLine), "现在的时间是：0 时 0 分0秒");
        EXPECT_EQ(mainText(kCalYearMonth), c.afterYearMonth);
        EXPECT_EQ(mainText(kCalDay), c.afterDay);
        EXPECT_EQ(mainText(kCalWeekdayText), c.afterWeekday);
        EXPECT_EQ(color(kCalYearMonth), c.afterColor);
        EXPECT_EQ(color(kCalDay), c.afterColor);
        EXPECT_EQ(color(kCalWeekdayText), c.afterColor);
    }
}

// Without resting beats the clock ticks on in the tray, every second.
TEST_F(ClockDisplay, TicksEverySecondAlsoWhileTheWindowIsInTheTray) {
    startAt(at(2026, 12, 13, 9, 59, 58));
    // Turning quiet beats off makes the clock keep its 1000 ms interval while the window is
    // hidden, so each simulated second changes the line.
    sim->setQuietBeats(false);
    ASSERT_TRUE(sim->click(kMain, kMinimizeToTray));
    ASSERT_FALSE(sim->visible(kMain));
    const char *expected[] = {"现在的时间是：9 时 59 分58秒", "现在的时间是：9 时 59 分59秒",
                              "现在的时间是：10 时 0 分0秒", "现在的时间是：10 时 0 分1秒"};
    for (const char *line : expected) {
        sim->advance(1s);
        EXPECT_EQ(mainText(kClockLine), line);
    }
    EXPECT_EQ(sim->interval(kMain, kTimerClock), 1000);
}

// With them, nobody sees the clock in the tray: it does not tick there, and
// shows the current second as soon as the window is shown again.
TEST_F(ClockDisplay, RestsInTheTrayAndShowsTheCurrentSecondWhenShown) {
    startAt(at(2026, 12, 13, 9, 59, 58));
    // 9:59:58 plus 1.5 s passes the tick for 9:59:59, which is the text frozen when the window
    // goes to the tray.
    sim->advance(1500ms);
    ASSERT_TRUE(sim->click(kMain, kMinimizeToTray));
    EXPECT_EQ(mainText(kClockLine), "现在的时间是：9 时 59 分59秒");
    sim->advance(1s);
    ASSERT_TRUE(sim->nextBeatMs());
    // While the window rests in the tray, no beat is due for at least 59 minutes.
    EXPECT_GE(*sim->nextBeatMs() - sim->nowMs(), 59 * 60 * 1000) << "no beat is due for a clock nobody sees";
    // The clock now reads 13:00:00.8, since 9:59:59.5 plus 1 s, 3 h and 300 ms lands there.
    // Showing the window must display 13:00:00 at once, without waiting for a tick.
    sim->advance(3h);
    sim->advance(300ms);
    sim->trayEvent(TrayClick::Left);
    ASSERT_TRUE(sim->visible(kMain));
    EXPECT_EQ(mainText(kClockLine), "现在的时间是：13 时 0 分0秒");
    expectCalendar("2026年12月", "13", "1", "星期日", kRed);
    sim->advance(1s);
    EXPECT_EQ(mainText(kClockLine), "现在的时间是：13 时 0 分1秒");
}

TEST_F(ClockDisplay, FollowsAWallClockThatIsSetBack) {
    startAt(at(2026, 12, 12, 9, 0, 0)); // Saturday
    tickAt(at(2026, 12, 12, 9, 0, 0));
    // The clock is moved two days back; the next tick shows the earlier moment and Thursday's
    // green, so the display follows the wall clock rather than counting on from the last tick.
    sim->jumpClock(at(2026, 12, 10, 8, 4, 2)); // Thursday
    sim->advance(10ms);
    EXPECT_EQ(mainText(kClockLine), "现在的时间是：8 时 4 分2秒");
    expectCalendar("2026年12月", "10", "5", "星期四", kGreen);
}

} // namespace
} // namespace zax::test
