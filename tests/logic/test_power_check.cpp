// What the platform says before an action is asked for: arming refuses what
// the machine cannot do and tells what will stop the action at the target;
// the immediate items refuse at once what cannot be done.
#include "SimFixture.h"

#include <optional>

namespace zax::test {
namespace {

using namespace forms;

const PowerCheck kYes{PowerAvailability::Yes};
const PowerCheck kNotAvailable{PowerAvailability::NotAvailable};
const PowerCheck kNotAllowed{PowerAvailability::NotAllowed};
const PowerCheck kChallenge{PowerAvailability::Challenge};
const PowerCheck kBlocked{PowerAvailability::Yes, true, "Package Updater", "Upgrading 12 packages"};
const PowerCheck kBlockedNoWhy{PowerAvailability::Yes, true, "Video Player", ""};
const PowerCheck kChallengeAndBlocked{PowerAvailability::Challenge, true, "Video Player", "Playing"};

struct ArmButton {
    const char *name;
    Name button;
    PowerAction action;
    const char *delayStatus; // armed at 10:00:00 for one hour
};

const ArmButton kShutdown{"定时关机", kArmShutdown, PowerAction::Shutdown,
                          "延迟关机时间：1小时0分钟(设定时时间：10时0分0秒)"};
const ArmButton kRestart{"定时重启", kArmRestart, PowerAction::Restart,
                         "延迟重启时间：1小时0分钟(设定时时间：10时0分0秒)"};
const ArmButton kHibernate{"定时休眠", kArmHibernate, PowerAction::Hibernate,
                           "延迟休眠时间：1小时0分钟(设定时时间：10时0分0秒)"};

struct ArmCase {
    const ArmButton *button;
    PowerCheck answer;
    bool arms;
    const char *message; // nullptr: none
};

// clang-format off
const ArmCase kArmCases[] = {
    {&kShutdown, kYes, true, nullptr},
    {&kRestart, kYes, true, nullptr},
    {&kHibernate, kYes, true, nullptr},
    {&kHibernate, kNotAvailable, false, "无法定时休眠：这台电脑不支持休眠！"},
    {&kShutdown, kNotAvailable, false, "无法定时关机：这台电脑不支持此操作！"},
    {&kRestart, kNotAllowed, false, "无法定时重启：系统没有授权您进行此操作！"},
    {&kShutdown, kChallenge, true, "已定时关机。到时系统会要求输入管理员密码，无人输入时电脑不会关机！"},
    {&kHibernate, kChallenge, true, "已定时休眠。到时系统会要求输入管理员密码，无人输入时电脑不会休眠！"},
    {&kShutdown, kBlocked, true,
     "已定时关机。程序“Package Updater”正在阻止此操作（Upgrading 12 packages），它不解除的话，到时关机会被拒绝！"},
    {&kRestart, kBlockedNoWhy, true, "已定时重启。程序“Video Player”正在阻止此操作，它不解除的话，到时重启会被拒绝！"},
    {&kHibernate, kChallengeAndBlocked, true,
     "已定时休眠。到时系统会要求输入管理员密码，无人输入时电脑不会休眠！"
     "程序“Video Player”正在阻止此操作（Playing），它不解除的话，到时休眠会被拒绝！"},
};
// clang-format on

class PowerChecks : public Program {
protected:
    void expectIdle() {
        EXPECT_TRUE(sim->visible(kMain));
        EXPECT_EQ(mainText(kStatusLine), kIdleHint);
        for (Name t : kScheduleTimers)
            EXPECT_FALSE(running(t)) << t;
        for (Name b : kActionButtons)
            EXPECT_FALSE(sim->disabled(kMain, b)) << b;
        ASSERT_TRUE(sim->trayNow());
        EXPECT_EQ(sim->trayNow()->icon, TrayIcon::Idle);
    }
    void expectArmed(const ArmButton &b) {
        EXPECT_FALSE(sim->visible(kMain));
        EXPECT_EQ(mainText(kStatusLine), b.delayStatus);
        ASSERT_TRUE(sim->trayNow());
        EXPECT_EQ(sim->trayNow()->icon, TrayIcon::Armed);
    }
    std::vector<PowerAction> checkedActions() const {
        std::vector<PowerAction> actions;
        for (const auto &c : sim->powerChecks())
            actions.push_back(c.action);
        return actions;
    }
};

TEST_F(PowerChecks, ArmingAsksFirstAndRefusesOrWarnsByTheAnswer) {
    for (const ArmCase &c : kArmCases) {
        SCOPED_TRACE(std::string(c.button->name) + " " + (c.message ? c.message : "(no message)"));
        startAt(at(2024, 5, 7, 10, 0, 0));
        sim->scriptPowerCheck(c.button->action, c.answer);
        chooseDelay("1", "0");
        ASSERT_TRUE(sim->click(kMain, c.button->button));
        EXPECT_EQ(checkedActions(), std::vector<PowerAction>{c.button->action});
        EXPECT_EQ(messageTexts(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        if (c.arms)
            expectArmed(*c.button);
        else
            expectIdle();
        // Nothing is asked for at the arming, whatever the answer.
        EXPECT_TRUE(sim->powerRequests().empty());
        // A refused arming leaves the window as it was: the user can arm again.
        if (!c.arms) {
            sim->scriptPowerCheck(c.button->action, kYes);
            ASSERT_TRUE(sim->click(kMain, c.button->button));
            expectArmed(*c.button);
        }
    }
}

// The warning comes once the schedule is armed: the tray shows it armed while
// the box is open, and the target is the one the click set.
TEST_F(PowerChecks, TheWarningComesOnceArmed) {
    startAt(at(2024, 5, 7, 10, 0, 0));
    sim->scriptPowerCheck(PowerAction::Shutdown, kChallenge);
    sim->holdMessageBoxes(true);
    chooseAbsolute("2024", "5", "7", "10", "30");
    ASSERT_TRUE(sim->click(kMain, kArmShutdown));
    ASSERT_TRUE(sim->messageBoxOpen());
    ASSERT_TRUE(sim->trayNow());
    EXPECT_EQ(sim->trayNow()->icon, TrayIcon::Armed);
    EXPECT_EQ(mainText(kStatusLine), "您设定的定时关机时间是：2024年5月7日10点30分0秒");
    EXPECT_TRUE(sim->dismissMessageBox());
    EXPECT_EQ(sim->messages().size(), 1u);
    // The shutdown is asked for at its target, as ever.
    runThrough(at(2024, 5, 7, 10, 30, 0));
    EXPECT_EQ(powerCodes(), std::vector<int>{1});
}

// A moment already past, an empty field: refused as ever, nothing asked.
TEST_F(PowerChecks, FieldAndPastChecksComeFirst) {
    startAt(at(2024, 5, 7, 10, 0, 0));
    sim->scriptPowerCheck(PowerAction::Hibernate, kNotAvailable);
    chooseAbsolute("2024", "5", "7", "9", "30");
    ASSERT_TRUE(sim->click(kMain, kArmHibernate));
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"您设定的（小时）已过，请重新设定！"});
    ASSERT_TRUE(sim->retype(kMain, kEditMinute, ""));
    ASSERT_TRUE(sim->click(kMain, kArmHibernate));
    EXPECT_EQ(sim->messages().size(), 2u);
    EXPECT_TRUE(sim->powerChecks().empty());
}

// No answer: the arming waits at most kPowerCheckWait, the clock ticking and
// the user's input waiting meanwhile, then arms as ever (the status line
// names the second of the click).
TEST_F(PowerChecks, WithoutAnAnswerArmingWaitsTwoSecondsThenArms) {
    startAt(at(2024, 5, 7, 10, 0, 0));
    sim->scriptPowerCheck(PowerAction::Shutdown, std::nullopt);
    chooseDelay("1", "0");
    ASSERT_TRUE(sim->click(kMain, kArmShutdown));
    EXPECT_EQ(mainText(kStatusLine), kIdleHint);
    // The user's press meanwhile is taken, and acted on after the wait.
    EXPECT_TRUE(sim->inputHeld());
    ASSERT_TRUE(sim->press(kMain, kCalendarHotspot));
    sim->advance(1500ms);
    EXPECT_TRUE(sim->openedUrls().empty());
    EXPECT_EQ(mainText(kStatusLine), kIdleHint);
    // The clock went on meanwhile.
    EXPECT_EQ(mainText(kClockLine), "现在的时间是：10 时 0 分1秒");
    sim->advance(1s);
    expectArmed(kShutdown);
    EXPECT_FALSE(sim->inputHeld());
    EXPECT_EQ(sim->openedUrls().size(), 1u);
    EXPECT_TRUE(sim->messages().empty());
    ASSERT_EQ(sim->powerChecks().size(), 1u);
    EXPECT_EQ(sim->powerChecks()[0].atMs, sim->msOf(at(2024, 5, 7, 10, 0, 0)));
}

// A slow answer is waited for as long as it takes within the wait, the
// user's input waiting meanwhile, and then counts as any answer does.
TEST_F(PowerChecks, ASlowAnswerIsWaitedForAndCounts) {
    startAt(at(2024, 5, 7, 10, 0, 0));
    sim->scriptPowerCheck(PowerAction::Shutdown, kNotAvailable, 1500ms);
    chooseDelay("1", "0");
    ASSERT_TRUE(sim->click(kMain, kArmShutdown));
    EXPECT_TRUE(sim->powerCheckWaiting());
    sim->advance(1499ms);
    EXPECT_TRUE(sim->powerCheckWaiting());
    EXPECT_TRUE(sim->messages().empty());
    sim->advance(1ms);
    EXPECT_FALSE(sim->powerCheckWaiting());
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"无法定时关机：这台电脑不支持此操作！"});
    EXPECT_FALSE(sim->visible(kMain, kCancelButton));
}

struct ImmediateCase {
    const char *name;
    std::optional<MenuId> item; // none: the quick button
    Name button;
    PowerAction action;
    int code;
};

const ImmediateCase kImmediate[] = {
    {"快速关机", std::nullopt, kQuickShutdown, PowerAction::Shutdown, 1},
    {"快速重启", std::nullopt, kQuickRestart, PowerAction::Restart, 2},
    {"立即关机", MenuId::ShutdownNow, {}, PowerAction::Shutdown, 1},
    {"重新启动", MenuId::RestartNow, {}, PowerAction::Restart, 2},
    {"休眠", MenuId::HibernateNow, {}, PowerAction::Hibernate, 5},
};

struct AnswerCase {
    std::optional<PowerCheck> answer;
    bool requested;
    const char *reason; // after the action's refusal prefix; nullptr: no message
};

const AnswerCase kImmediateAnswers[] = {
    {kNotAvailable, false, nullptr}, {kNotAllowed, false, "系统没有授权您进行此操作"},
    {kChallenge, true, nullptr},     {kBlocked, true, nullptr},
    {std::nullopt, true, nullptr},
};

const char *prefixOf(PowerAction action) {
    switch (action) {
    case PowerAction::Shutdown: return "关机失败：";
    case PowerAction::Restart: return "重启失败：";
    case PowerAction::Hibernate: return "休眠失败：";
    case PowerAction::LogOff: break;
    }
    return "注销失败：";
}

TEST_F(PowerChecks, ImmediateItemsRefuseAtOnceWhatCannotBeDone) {
    for (const ImmediateCase &c : kImmediate) {
        for (const AnswerCase &a : kImmediateAnswers) {
            SCOPED_TRACE(std::string(c.name) + " availability " +
                         std::to_string(a.answer ? static_cast<int>(a.answer->availability) : -1));
            startAt(at(2024, 5, 7, 10, 0, 0));
            if (c.item) {
                // The menu of the hidden window, a restart armed.
                chooseDelay("1", "0");
                ASSERT_TRUE(sim->click(kMain, kArmRestart));
                sim->trayEvent(TrayClick::Right);
            }
            sim->scriptPowerCheck(c.action, a.answer);
            if (c.item)
                ASSERT_TRUE(sim->selectMenuItem(*c.item));
            else
                ASSERT_TRUE(sim->click(kMain, c.button));
            if (!a.answer)
                sim->advance(3s);
            EXPECT_EQ(sim->powerChecks().back().action, c.action);
            EXPECT_EQ(powerCodes(), a.requested ? std::vector<int>{c.code} : std::vector<int>{});
            if (a.requested) {
                EXPECT_TRUE(sim->messages().empty());
                continue;
            }
            const std::string reason = a.reason                             ? a.reason
                                       : c.action == PowerAction::Hibernate ? "这台电脑不支持休眠"
                                                                            : "这台电脑不支持此操作";
            EXPECT_EQ(messageTexts(), std::vector<std::string>{prefixOf(c.action) + reason});
            EXPECT_FALSE(sim->ended());
        }
    }
}

// Ending one's own session asks nothing first.
TEST_F(PowerChecks, LoggingOffAsksNothingFirst) {
    startAt(at(2024, 5, 7, 10, 0, 0));
    sim->scriptPowerCheck(PowerAction::LogOff, kNotAvailable);
    ASSERT_TRUE(sim->click(kMain, kLogOff));
    EXPECT_TRUE(sim->powerChecks().empty());
    EXPECT_EQ(powerCodes(), std::vector<int>{3});
}

} // namespace
} // namespace zax::test
