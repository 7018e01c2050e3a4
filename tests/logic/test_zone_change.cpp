// The machine's time zone changes while a schedule is armed: the target stays
// the instant that was armed (a new zone never brings the action sooner or
// later), and the status line names it in the new zone.
#include "SimFixture.h"

namespace zax::test {
namespace {

PosixZone zone(const char *rule) {
    const std::optional<PosixZone> parsed = PosixZone::parse(rule);
    EXPECT_TRUE(parsed) << rule;
    return parsed ? *parsed : PosixZone::utc();
}

// The instant of a UTC moment, in milliseconds.
std::int64_t utcMs(DateTime moment) { return civilSeconds(moment) * 1000; }

struct ZoneCase {
    const char *name;
    DateTime start; // UTC
    bool absolute;
    std::vector<const char *> fields; // Delay: hours, minutes; Absolute: year, month, day, hour, minute
    Name button;
    const char *newZone;
    const char *before; // the status line as armed
    const char *after;  // ... once the zone has changed
    DateTime due;       // UTC
    int code;
};

// clang-format off
const ZoneCase kCases[] = {
    {"absolute shutdown, UTC to Tokyo", at(2027, 1, 10, 10, 28, 7), true, {"2027", "1", "10", "10", "30"},
     kArmShutdown, "JST-9",
     "您设定的定时关机时间是：2027年1月10日10点30分7秒", "您设定的定时关机时间是：2027年1月10日19点30分7秒",
     at(2027, 1, 10, 10, 30, 7), 1},
    {"absolute restart typed with zeros, to New York the day before", at(2027, 1, 10, 3, 28, 7), true,
     {"2027", "01", "10", "03", "35"}, kArmRestart, "EST5EDT,M3.2.0,M11.1.0",
     "您设定的定时重启时间是：2027年01月10日03点35分7秒", "您设定的定时重启时间是：2027年1月9日22点35分7秒",
     at(2027, 1, 10, 3, 35, 7), 2},
    {"absolute hibernation", at(2027, 1, 10, 10, 28, 7), true, {"2027", "1", "10", "10", "30"},
     kArmHibernate, "JST-9",
     "您设定的定时休眠时间是：2027年1月10日10点30分7秒", "您设定的定时休眠时间是：2027年1月10日19点30分7秒",
     at(2027, 1, 10, 10, 30, 7), 5},
    // The target lies in summer time, the change in winter: the target's own offset counts.
    {"absolute shutdown into summer time", at(2027, 3, 28, 0, 28, 7), true, {"2027", "3", "28", "1", "30"},
     kArmShutdown, "CET-1CEST,M3.5.0,M10.5.0/3",
     "您设定的定时关机时间是：2027年3月28日1点30分7秒", "您设定的定时关机时间是：2027年3月28日3点30分7秒",
     at(2027, 3, 28, 1, 30, 7), 1},
    {"delay shutdown", at(2027, 1, 10, 10, 28, 7), false, {"1", "0"}, kArmShutdown, "JST-9",
     "延迟关机时间：1小时0分钟(设定时时间：10时28分7秒)", "延迟关机时间：1小时0分钟(设定时时间：19时28分7秒)",
     at(2027, 1, 10, 11, 28, 7), 1},
    {"delay restart", at(2027, 1, 10, 10, 28, 7), false, {"0", "30"}, kArmRestart, "JST-9",
     "延迟重启时间：0小时30分钟(设定时时间：10时28分7秒)", "延迟重启时间：0小时30分钟(设定时时间：19时28分7秒)",
     at(2027, 1, 10, 10, 58, 7), 2},
    {"delay hibernation", at(2027, 1, 10, 10, 28, 7), false, {"1", "0"}, kArmHibernate, "JST-9",
     "延迟休眠时间：1小时0分钟(设定时时间：10时28分7秒)", "延迟休眠时间：1小时0分钟(设定时时间：19时28分7秒)",
     at(2027, 1, 10, 11, 28, 2), 5},
    // Another name for the same offsets: nothing to rewrite, the fields' zeros stay.
    {"same offsets", at(2027, 1, 10, 10, 28, 7), true, {"2027", "01", "10", "10", "30"}, kArmShutdown, "GMT0",
     "您设定的定时关机时间是：2027年01月10日10点30分7秒", "您设定的定时关机时间是：2027年01月10日10点30分7秒",
     at(2027, 1, 10, 10, 30, 7), 1},
};
// clang-format on

class ZoneChange : public Program {};

TEST_F(ZoneChange, TheStatusLineNamesTheSameInstantInTheNewZone) {
    for (const ZoneCase &c : kCases) {
        SCOPED_TRACE(c.name);
        startAt(c.start);
        if (c.absolute)
            chooseAbsolute(c.fields[0], c.fields[1], c.fields[2], c.fields[3], c.fields[4]);
        else
            chooseDelay(c.fields[0], c.fields[1]);
        ASSERT_TRUE(sim->click(kMain, c.button));
        sim->advance(1500ms);
        ASSERT_EQ(mainText(kStatusLine), c.before);
        const std::optional<SimRuntime::TrayRecord> tray = sim->trayNow();
        ASSERT_TRUE(tray);

        sim->setZone(zone(c.newZone));
        sim->advance(1s);
        EXPECT_EQ(mainText(kStatusLine), c.after);
        EXPECT_EQ(sim->textColor(kMain, kStatusLine), kRed);
        // The clock line follows the zone on the same beat.
        const DateTime now = clock();
        EXPECT_EQ(mainText(kClockLine), "现在的时间是：" + std::to_string(now.hour) + " 时 " +
                                            std::to_string(now.minute) + " 分" + std::to_string(now.second) + "秒");
        // The tooltip names the action, not the moment: it stays.
        ASSERT_TRUE(sim->trayNow());
        EXPECT_EQ(u8(sim->trayNow()->tooltip), u8(tray->tooltip));
        EXPECT_EQ(sim->trayNow()->icon, TrayIcon::Armed);

        // The action comes at the instant armed: not a second before.
        sim->advance(std::chrono::milliseconds(utcMs(c.due) - sim->nowMs() - 500));
        EXPECT_TRUE(sim->powerRequests().empty());
        EXPECT_EQ(mainText(kStatusLine), c.after) << "rewritten only once";
        sim->advance(1s);
        ASSERT_EQ(powerCodes(), std::vector<int>{c.code});
        EXPECT_EQ(floorDiv(sim->powerRequests()[0].atMs, 1000), civilSeconds(c.due));
        EXPECT_TRUE(sim->messages().empty());
    }
}

// Back to the zone it was armed in: the line reads as armed again (from the
// instant, so without the fields' zeros).
TEST_F(ZoneChange, ChangingBackNamesTheTargetAsBefore) {
    startAt(at(2027, 1, 10, 10, 28, 7));
    chooseAbsolute("2027", "1", "10", "10", "30");
    ASSERT_TRUE(sim->click(kMain, kArmShutdown));
    sim->setZone(zone("JST-9"));
    sim->advance(1s);
    EXPECT_EQ(mainText(kStatusLine), "您设定的定时关机时间是：2027年1月10日19点30分7秒");
    sim->setZone(PosixZone::utc());
    sim->advance(1s);
    EXPECT_EQ(mainText(kStatusLine), "您设定的定时关机时间是：2027年1月10日10点30分7秒");
    runThrough(at(2027, 1, 10, 10, 30, 7));
    EXPECT_EQ(powerCodes(), std::vector<int>{1});
    EXPECT_EQ(loadsOf(kCountdown), 1);
}

} // namespace
} // namespace zax::test
