// A power request whose answer takes long, as one that waits for the user at
// an authorisation prompt: the clock and the calendar go on, nothing of the
// schedule acts meanwhile, and only the answer decides what follows.
#include "SimFixture.h"

namespace zax::test {
namespace {

const PowerResult kRefused{false, "org.freedesktop.login1.X: reason"};

// How the one request of an arming is made, armed at 23:58:30 for a minute
// in Delay mode (the request comes at `asked`, the wait crosses midnight).
struct ArmingCase {
    const char *name;
    Name button;
    int code;
    DateTime asked;
    bool shutDownNow; // "立即关机" in the countdown at 23:59:22
    const char *armedStatus;
    const char *failure;
};

// clang-format off
const ArmingCase kArmings[] = {
    {"shutdown watcher", kArmShutdown, 1, at(2024, 5, 7, 23, 59, 30), false,
     "延迟关机时间：0小时1分钟(设定时时间：23时58分30秒)", "关机失败：org.freedesktop.login1.X: reason"},
    {"立即关机", kArmShutdown, 1, at(2024, 5, 7, 23, 59, 22), true,
     "延迟关机时间：0小时1分钟(设定时时间：23时58分30秒)", "关机失败：org.freedesktop.login1.X: reason"},
    {"restart watcher", kArmRestart, 2, at(2024, 5, 7, 23, 59, 30), false,
     "延迟重启时间：0小时1分钟(设定时时间：23时58分30秒)", "重启失败：org.freedesktop.login1.X: reason"},
    {"hibernation notice", kArmHibernate, 5, at(2024, 5, 7, 23, 59, 25), false,
     "延迟休眠时间：0小时1分钟(设定时时间：23时58分30秒)", "休眠失败：org.freedesktop.login1.X: reason"},
};
// clang-format on

class PowerWait : public Program {
protected:
    // `shown`: the armed window back on the screen from the tray, so that
    // its clock can be seen during the wait.
    void armAndAsk(const ArmingCase &c, bool shown = false) {
        startAt(at(2024, 5, 7, 23, 58, 30));
        sim->holdPowerRequests(true);
        chooseDelay("0", "1");
        ASSERT_TRUE(sim->click(kMain, c.button));
        if (shown) {
            sim->trayEvent(TrayClick::Left);
            ASSERT_TRUE(sim->visible(kMain));
        }
        runThrough(c.asked);
        if (c.shutDownNow) {
            ASSERT_TRUE(sim->click(kCountdown, kCountdownNow));
        }
        ASSERT_TRUE(sim->powerRequestWaiting());
        ASSERT_EQ(powerCodes(), std::vector<int>{c.code});
        EXPECT_EQ(sim->powerRequests()[0].at, c.asked);
    }
    // The clock line and the calendar show the present moment.
    void expectClockShowsNow() {
        const DateTime now = clock();
        EXPECT_EQ(mainText(kClockLine), "现在的时间是：" + std::to_string(now.hour) + " 时 " +
                                            std::to_string(now.minute) + " 分" + std::to_string(now.second) + "秒");
        EXPECT_EQ(mainText(kCalDay), std::to_string(now.day));
    }
    int windowsOpened() { return loadsOf(kCountdown) + loadsOf(kHibernateNotice); }
};

TEST_F(PowerWait, AnAnswerAfterFortySecondsIsAwaitedWhileTheClockGoesOn) {
    for (const ArmingCase &c : kArmings) {
        SCOPED_TRACE(c.name);
        armAndAsk(c, true);
        const int opened = windowsOpened();
        for (int second = 0; second < 40; ++second) {
            sim->advance(1s);
            expectClockShowsNow();
        }
        EXPECT_EQ(clock().day, 8) << "the wait crossed midnight";
        // Still waiting, and nothing said or asked meanwhile.
        EXPECT_TRUE(sim->powerRequestWaiting());
        EXPECT_EQ(powerCodes(), std::vector<int>{c.code});
        EXPECT_TRUE(sim->messages().empty());
        EXPECT_EQ(windowsOpened(), opened);

        ASSERT_TRUE(sim->answerPowerRequest());
        sim->advance(2min);
        // The answer's success is the only outcome.
        EXPECT_EQ(powerCodes(), std::vector<int>{c.code});
        EXPECT_TRUE(sim->messages().empty());
        EXPECT_FALSE(sim->ended());
        expectClockShowsNow();
        // Still armed: the machine goes down. (The hibernation notice disarms
        // once its request is answered.)
        if (c.code != 5) {
            EXPECT_EQ(mainText(kStatusLine), c.armedStatus) << "disarmed without a refusal";
        }
    }
}

TEST_F(PowerWait, ARefusalIsReportedWhenItComesAndNotBefore) {
    for (const ArmingCase &c : kArmings) {
        SCOPED_TRACE(c.name);
        armAndAsk(c);
        sim->scriptPower(static_cast<PowerAction>(c.code), kRefused);
        sim->advance(45s);
        EXPECT_TRUE(sim->messages().empty());
        EXPECT_FALSE(sim->visible(kMain));
        ASSERT_TRUE(sim->answerPowerRequest());
        EXPECT_EQ(messageTexts(), std::vector<std::string>{c.failure});
        EXPECT_TRUE(sim->visible(kMain));
        EXPECT_EQ(mainText(kStatusLine), "定时关机(或定时休眠)已取消，请重新设定！");
        for (Name t : kScheduleTimers)
            EXPECT_FALSE(running(t)) << t;
        sim->advance(2min);
        EXPECT_EQ(sim->powerRequests().size(), 1u);
        EXPECT_EQ(sim->messages().size(), 1u);
    }
}

// An immediate request from the tray menu waits for the user while the
// armed target passes: the schedule's own request follows the answer, never
// joins it.
TEST_F(PowerWait, ATargetReachedWhileAnotherRequestWaitsActsAfterItsAnswer) {
    startAt(at(2024, 5, 7, 10, 0, 0));
    sim->holdPowerRequests(true);
    chooseDelay("0", "1");
    ASSERT_TRUE(sim->click(kMain, kArmRestart));
    runThrough(at(2024, 5, 7, 10, 0, 30));
    sim->trayEvent(TrayClick::Right);
    ASSERT_TRUE(sim->selectMenuItem(MenuId::HibernateNow));
    ASSERT_TRUE(sim->powerRequestWaiting());
    sim->scriptPower(PowerAction::Hibernate, kRefused);

    runThrough(at(2024, 5, 7, 10, 1, 30));
    EXPECT_EQ(powerCodes(), std::vector<int>{5});
    expectClockShowsNow();

    ASSERT_TRUE(sim->answerPowerRequest());
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"休眠失败：org.freedesktop.login1.X: reason"});
    // The restart was due long ago: its watcher asks on its next tick.
    sim->advance(1s);
    EXPECT_EQ(powerCodes(), (std::vector<int>{5, 2}));
    EXPECT_EQ(sim->powerRequests()[1].at, at(2024, 5, 7, 10, 1, 31));
    ASSERT_TRUE(sim->answerPowerRequest());
    sim->advance(1min);
    EXPECT_EQ(powerCodes(), (std::vector<int>{5, 2}));
    EXPECT_EQ(sim->messages().size(), 1u);
}

} // namespace
} // namespace zax::test
