// Daylight saving: a delay is elapsed time, a typed moment is read in local
// time, and the countdown keeps to the same instant as the watcher.
#include "SimFixture.h"

namespace zax::test {
namespace {

const PosixZone kNewYork = *PosixZone::parse("EST5EDT,M3.2.0,M11.1.0");
const PosixZone kBerlin = *PosixZone::parse("CET-1CEST,M3.5.0,M10.5.0/3");

std::int64_t utc(int y, int mo, int d, int h, int mi, int s) { return civilSeconds(at(y, mo, d, h, mi, s)); }

TEST(SimulatedZone, ChangesOffsetAtTheRealTransitions) {
    struct Change {
        const char *name;
        const PosixZone &zone;
        std::int64_t instant; // the first second of the new offset
        int before, after;    // seconds east
    };
    const Change changes[] = {
        {"New York, spring 2026", kNewYork, utc(2026, 3, 8, 7, 0, 0), -5 * 3600, -4 * 3600},
        {"New York, autumn 2026", kNewYork, utc(2026, 11, 1, 6, 0, 0), -4 * 3600, -5 * 3600},
        {"Berlin, spring 2026", kBerlin, utc(2026, 3, 29, 1, 0, 0), 3600, 7200},
        {"Berlin, autumn 2026", kBerlin, utc(2026, 10, 25, 1, 0, 0), 7200, 3600},
        {"Berlin, spring 2027", kBerlin, utc(2027, 3, 28, 1, 0, 0), 3600, 7200},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.zone.offsetAt(c.instant - 1), c.before);
        EXPECT_EQ(c.zone.offsetAt(c.instant), c.after);
    }
    EXPECT_EQ(PosixZone::utc().offsetAt(utc(2026, 7, 1, 0, 0, 0)), 0);
    EXPECT_FALSE(PosixZone::parse("EST5EDT,J60,J300"));
}

struct DstCase {
    const char *name;
    const PosixZone &zone;
    DateTime start; // local, first occurrence
    int skipHours;  // the clock runs this long first (to reach a repeated hour's second pass)
    bool absolute;
    std::vector<const char *> fields;
    int expectedSeconds; // from arming to the request
    DateTime expectedLocal;
};

class DaylightSaving : public Program {
protected:
    void arm(const DstCase &c) {
        startAt(c.start, c.zone);
        if (c.skipHours)
            sim->sleep(std::chrono::hours(c.skipHours));
        if (c.absolute)
            chooseAbsolute(c.fields[0], c.fields[1], c.fields[2], c.fields[3], c.fields[4]);
        else
            chooseDelay(c.fields[0], c.fields[1]);
    }
};

TEST_F(DaylightSaving, ShutdownsComeAfterTheElapsedDelayOrAtTheTypedLocalMoment) {
    // clang-format off
    const DstCase cases[] = {
        // A delay is elapsed time, across either change.
        {"New York, spring, 1 h", kNewYork, at(2026, 3, 8, 1, 29, 7), 0, false, {"1", "0"}, 3600,
         at(2026, 3, 8, 3, 29, 7)},
        {"New York, autumn, 20 min", kNewYork, at(2026, 11, 1, 1, 50, 8), 0, false, {"0", "20"}, 1200,
         at(2026, 11, 1, 1, 10, 8)},
        {"New York, autumn, 1 h", kNewYork, at(2026, 11, 1, 1, 30, 0), 0, false, {"1", "0"}, 3600,
         at(2026, 11, 1, 1, 30, 0)},
        {"Berlin, spring, 1 h", kBerlin, at(2026, 3, 29, 1, 30, 0), 0, false, {"1", "0"}, 3600,
         at(2026, 3, 29, 3, 30, 0)},
        {"Berlin, autumn, 1 h", kBerlin, at(2026, 10, 25, 2, 30, 0), 0, false, {"1", "0"}, 3600,
         at(2026, 10, 25, 2, 30, 0)},
        // A typed moment in the spring gap acts at the first moment after it.
        {"New York, in the gap", kNewYork, at(2026, 3, 8, 1, 50, 20), 0, true, {"2026", "3", "8", "2", "30"}, 580,
         at(2026, 3, 8, 3, 0, 0)},
        {"Berlin, in the gap", kBerlin, at(2026, 3, 29, 1, 50, 20), 0, true, {"2026", "3", "29", "2", "30"}, 580,
         at(2026, 3, 29, 3, 0, 0)},
        // One in the repeated autumn hour at its first occurrence...
        {"New York, repeated hour", kNewYork, at(2026, 11, 1, 0, 50, 10), 0, true, {"2026", "11", "1", "1", "30"},
         2400, at(2026, 11, 1, 1, 30, 10)},
        {"Berlin, repeated hour", kBerlin, at(2026, 10, 25, 1, 50, 10), 0, true, {"2026", "10", "25", "2", "30"},
         2400, at(2026, 10, 25, 2, 30, 10)},
        // ... or, armed in the second pass, at the occurrence still ahead.
        {"New York, armed in the second pass", kNewYork, at(2026, 11, 1, 1, 20, 0), 1, true,
         {"2026", "11", "1", "1", "30"}, 600, at(2026, 11, 1, 1, 30, 0)},
    };
    // clang-format on
    for (const DstCase &c : cases) {
        SCOPED_TRACE(c.name);
        arm(c);
        const std::int64_t armedMs = sim->nowMs();
        ASSERT_TRUE(sim->click(kMain, kArmShutdown));
        ASSERT_TRUE(sim->messages().empty()) << messageTexts()[0];
        std::int64_t countdownMs = -1;
        while (sim->powerRequests().empty() && sim->nowMs() - armedMs < 3 * 3600 * 1000) {
            sim->advance(500ms);
            if (countdownMs < 0 && sim->isLoaded(kCountdown))
                countdownMs = sim->nowMs();
        }
        ASSERT_EQ(powerCodes(), std::vector<int>{1});
        const std::int64_t firedMs = sim->powerRequests()[0].atMs;
        // Ticks land a few milliseconds after each second boundary.
        EXPECT_NEAR(static_cast<double>(firedMs - armedMs) / 1000, c.expectedSeconds, 1.0);
        EXPECT_EQ(sim->powerRequests()[0].at, c.expectedLocal);
        // The countdown keeps to the same instant: ten seconds before it.
        EXPECT_NEAR(static_cast<double>(firedMs - countdownMs) / 1000, 10.0, 0.6);
        EXPECT_EQ(loadsOf(kCountdown), 1);
    }
}

TEST_F(DaylightSaving, TheArmingTimeIsShownInLocalTime) {
    startAt(at(2026, 11, 1, 1, 29, 7), kNewYork);
    sim->sleep(1h); // the second 1:29:07, in standard time
    chooseDelay("1", "0");
    ASSERT_TRUE(sim->click(kMain, kArmShutdown));
    EXPECT_EQ(mainText(kStatusLine), "延迟关机时间：1小时0分钟(设定时时间：1时29分7秒)");
}

} // namespace
} // namespace zax::test
