/*
 * Checks what the program presents right after starting, before any input: the field texts, which
 * controls are shown, checked or disabled, the tray icon and tooltips, and that only the clock
 * timer is running.
 */
#include "SimFixture.h"

namespace zax::test {
namespace {

using Startup = Program;

TEST_F(Startup, PresentsTheIdleWindowWithTodaysDate) {
    startAt(at(2024, 5, 7, 10, 0, 0));
    EXPECT_EQ(mainText(kEditYear), "2024");
    EXPECT_EQ(mainText(kEditMonth), "5");
    EXPECT_EQ(mainText(kEditDay), "7");
    // The absolute hour and minute fields show 23 and 1 rather than the start time of 10:00, and
    // the delay fields hold one hour.
    EXPECT_EQ(mainText(kEditHour), "23");
    EXPECT_EQ(mainText(kEditMinute), "1");
    EXPECT_EQ(mainText(kEditDelayHours), "1");
    EXPECT_EQ(mainText(kEditDelayMinutes), "0");
    EXPECT_FALSE(sim->visible(kMain, kCancelButton));
    EXPECT_TRUE(sim->visible(kMain, kLinkButton));
    EXPECT_TRUE(sim->visible(kMain));
    EXPECT_TRUE(sim->checked(kMain, kRadioDelay));
    EXPECT_FALSE(sim->checked(kMain, kRadioAbsolute));
    // Delay mode is checked, yet every edit box starts disabled, the two delay boxes included.
    for (Name field : {kEditYear, kEditMonth, kEditDay, kEditHour, kEditMinute, kEditDelayHours, kEditDelayMinutes})
        EXPECT_TRUE(sim->disabled(kMain, field)) << field;

    ASSERT_TRUE(sim->trayNow());
    EXPECT_EQ(sim->trayNow()->icon, TrayIcon::Idle);
    EXPECT_EQ(u8(sim->trayNow()->tooltip), "ZAX定时关机");
    EXPECT_EQ(u8(sim->tooltip(kMain, kCalendarHotspot)), "点击查看万年历");
    EXPECT_EQ(u8(sim->tooltip(kMain, kLinkButton)), "我要Lanvo\r\nlanvo.example");
    EXPECT_TRUE(sim->messages().empty());
}

TEST_F(Startup, OnlyTheClockTimerRuns) {
    startAt(at(2026, 12, 13, 9, 0, 0));
    for (const forms::ControlDef &c : forms::mainWindow().controls) {
        if (c.kind == forms::Kind::Timer) {
            EXPECT_EQ(sim->running(kMain, c.name), c.name == kTimerClock) << c.name;
        }
    }
}

} // namespace
} // namespace zax::test
