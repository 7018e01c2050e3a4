// Immediate power actions, and what every power request does when refused.
#include "SimFixture.h"

#include <algorithm>
#include <array>

namespace zax::test {
namespace {

using namespace forms;

// The platform's refusal text: each expected failure message is an action prefix followed by this
// string verbatim.
const char *const kReason = "org.freedesktop.login1.X: reason";
// A failed result carrying kReason; scripting it for an action makes every later request of that
// action in the run be refused.
const PowerResult kRefused{false, kReason};

// Fixture helpers for one shared scene: a one-hour Delay restart armed at 10:00:00, with the main
// window hidden in the tray.
class PowerActions : public Program {
protected:
    // A Delay restart armed for 11:00:00 keeps the window in the tray, where
    // the tray menu is offered.
    void armRestartAndOpenMenu() {
        // Each caller loops over cases, so every iteration restarts the clock here; the
        // expectations of a single request per iteration rely on startAt beginning a fresh run.
        startAt(at(2024, 5, 7, 10, 0, 0));
        chooseDelay("1", "0");
        // ASSERT_* inside a void helper returns only from the helper, so a failure here lets the
        // calling test go on and fail later.
        ASSERT_TRUE(sim->click(kMain, kArmRestart));
        ASSERT_FALSE(sim->visible(kMain));
        openTrayMenu();
    }
    void openTrayMenu() {
        sim->trayEvent(TrayClick::Right);
        // selectMenuItem needs the tray menu open, so the menu is confirmed before any item is
        // chosen.
        ASSERT_EQ(sim->openMenu(), std::optional<MenuId>(MenuId::TrayMenu));
    }
    void expectRestartArmed() {
        EXPECT_FALSE(sim->visible(kMain));
        EXPECT_TRUE(running(kTimerRestartWatcher));
        EXPECT_TRUE(sim->visible(kMain, kCancelButton));
        ASSERT_TRUE(sim->trayNow());
        EXPECT_EQ(sim->trayNow()->icon, TrayIcon::Armed);
        // The text names the delay (1 h 0 min) and the arming moment, so this check holds only for
        // the scene armRestartAndOpenMenu builds.
        EXPECT_EQ(mainText(kStatusLine), "延迟重启时间：1小时0分钟(设定时时间：10时0分0秒)");
    }
    void expectDisarmed() {
        // Disarming must stop every schedule timer, not only the watcher of the armed action.
        for (Name t : kScheduleTimers)
            EXPECT_FALSE(running(t)) << t;
        EXPECT_EQ(mainText(kStatusLine), "定时关机(或定时休眠)已取消，请重新设定！");
        ASSERT_TRUE(sim->trayNow());
        EXPECT_EQ(sim->trayNow()->icon, TrayIcon::Idle);
        EXPECT_FALSE(sim->visible(kMain, kCancelButton));
    }
};

// code is the integer that powerCodes() records for the request; ends tells whether the click
// finishes the program.
struct ButtonCase {
    const char *name;
    Name button;
    int code;
    bool ends;
};

// Both quick buttons end the program after their request, while log off keeps it running.
const ButtonCase kButtons[] = {
    {"快速关机", kQuickShutdown, 1, true},
    {"快速重启 (named like a shutdown)", kQuickRestart, 2, true},
    {"注销", kLogOff, 3, false},
};

TEST_F(PowerActions, ButtonsRequestTheirActionAndTheQuickOnesEnd) {
    for (const ButtonCase &c : kButtons) {
        SCOPED_TRACE(c.name);
        startAt(at(2024, 5, 7, 10, 0, 0));
        ASSERT_TRUE(sim->click(kMain, c.button));
        ASSERT_EQ(powerCodes(), std::vector<int>{c.code});
        EXPECT_TRUE(sim->powerRequests()[0].flag);
        // The request is made within the click's own handling step, not on a later timer tick.
        EXPECT_EQ(sim->eventSteps(), 1);
        EXPECT_EQ(sim->ended(), c.ends);
        EXPECT_EQ(sim->exitCode(), 0);
        EXPECT_TRUE(sim->messages().empty());
        // The quick buttons end without taking the tray icon away first.
        EXPECT_TRUE(sim->trayNow());
        // Log off is requested but the window stays shown and the program unfinished.
        if (!c.ends) {
            EXPECT_TRUE(sim->visible(kMain));
            EXPECT_FALSE(sim->finished());
        } else {
            EXPECT_TRUE(sim->finished());
        }
    }
}

struct MenuCase {
    const char *name;
    MenuId item;
    int code;
    PowerAction action;
    const char *prefix;
};

// prefix is the start of the refusal message for that item; the refused-menu test joins it with
// kReason.
const MenuCase kMenuItems[] = {
    {"立即关机", MenuId::ShutdownNow, 1, PowerAction::Shutdown, "关机失败："},
    {"重新启动", MenuId::RestartNow, 2, PowerAction::Restart, "重启失败："},
    {"注消", MenuId::LogOff, 3, PowerAction::LogOff, "注销失败："},
    {"休眠", MenuId::HibernateNow, 5, PowerAction::Hibernate, "休眠失败："},
};

TEST_F(PowerActions, TrayMenuItemsRequestTheirActionAndLeaveTheScheduleAlone) {
    for (const MenuCase &c : kMenuItems) {
        SCOPED_TRACE(c.name);
        armRestartAndOpenMenu();
        // Arming and opening the menu already consumed steps, so only the step taken by the
        // selection is counted.
        const int stepsBefore = sim->eventSteps();
        ASSERT_TRUE(sim->selectMenuItem(c.item));
        ASSERT_EQ(powerCodes(), std::vector<int>{c.code});
        EXPECT_TRUE(sim->powerRequests()[0].flag);
        EXPECT_EQ(sim->eventSteps(), stepsBefore + 1);
        EXPECT_FALSE(sim->ended());
        EXPECT_TRUE(sim->messages().empty());
        expectRestartArmed();
        // The armed restart still happens.
        runThrough(at(2024, 5, 7, 11, 0, 0));
        // The menu request stays first, and the armed restart adds code 2 at 11:00:00, even after
        // RestartNow has already asked for a restart.
        EXPECT_EQ(powerCodes(), (std::vector<int>{c.code, 2}));
    }
}

TEST_F(PowerActions, ARefusedQuickButtonExplainsAndKeepsTheProgram) {
    struct Case {
        Name button;
        PowerAction action;
        const char *message;
    };
    const Case cases[] = {
        {kQuickShutdown, PowerAction::Shutdown, "关机失败：org.freedesktop.login1.X: reason"},
        {kQuickRestart, PowerAction::Restart, "重启失败：org.freedesktop.login1.X: reason"},
        {kLogOff, PowerAction::LogOff, "注销失败：org.freedesktop.login1.X: reason"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        startAt(at(2024, 5, 7, 10, 0, 0));
        // Scripted before the click, so the click's own request is the refused one.
        sim->scriptPower(c.action, kRefused);
        ASSERT_TRUE(sim->click(kMain, c.button));
        EXPECT_EQ(sim->powerRequests().size(), 1u);
        EXPECT_EQ(messageTexts(), std::vector<std::string>{c.message});
        EXPECT_FALSE(sim->ended());
        EXPECT_TRUE(sim->visible(kMain));
        // Still usable: the user can try again.
        sim->advance(2s);
        // The second click after a refusal makes a second request and a second message, so nothing
        // was disabled by the first failure.
        ASSERT_TRUE(sim->click(kMain, c.button));
        EXPECT_EQ(sim->powerRequests().size(), 2u);
        EXPECT_EQ(sim->messages().size(), 2u);
        EXPECT_FALSE(sim->finished());
    }
}

TEST_F(PowerActions, AReasonlessRefusalStillSaysWhatFailed) {
    startAt(at(2024, 5, 7, 10, 0, 0));
    // An empty reason makes the message fall back to a fixed text after the shutdown prefix
    // instead of ending at the colon.
    sim->scriptPower(PowerAction::Shutdown, PowerResult{false, ""});
    ASSERT_TRUE(sim->click(kMain, kQuickShutdown));
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"关机失败：未知原因"});
    EXPECT_FALSE(sim->ended());
}

// The refusals people meet are told in their words; the platform's message
// only where there are none.
TEST_F(PowerActions, ARefusalIsExplainedInTheUsersWords) {
    // For Inhibited, the last two strings show up in the message as the quoted program and the
    // parenthesised text; with the program empty the message names none, and Other falls back to
    // the platform text.
    struct Case {
        PowerAction action;
        PowerResult result;
        const char *message;
    };
    // clang-format off
    const Case cases[] = {
        {PowerAction::Restart, {false, "Permission denied", PowerRefusal::NotAuthorized, "", ""},
         "重启失败：系统没有授权您进行此操作"},
        {PowerAction::Restart, {false, "Operation inhibited", PowerRefusal::Inhibited, "Package Updater", "Upgrading"},
         "重启失败：程序“Package Updater”正在阻止此操作（Upgrading）"},
        {PowerAction::Shutdown, {false, "", PowerRefusal::Inhibited, "", ""}, "关机失败：有程序正在阻止此操作"},
        {PowerAction::Hibernate, {false, "Sleep verb not supported", PowerRefusal::NotSupported, "", ""},
         "休眠失败：这台电脑不支持休眠"},
        {PowerAction::Hibernate, {false, "Not enough swap", PowerRefusal::NotEnoughSwap, "", ""},
         "休眠失败：交换空间不足，无法休眠"},
        {PowerAction::LogOff, {false, "The name is not activatable", PowerRefusal::Unreachable, "", ""},
         "注销失败：无法连接系统的电源管理服务"},
        {PowerAction::Shutdown, {false, "Did not receive a reply", PowerRefusal::NoAnswer, "", ""},
         "关机失败：系统没有及时回应"},
        {PowerAction::Restart, {false, "There's already a shutdown in progress", PowerRefusal::Other, "", ""},
         "重启失败：There's already a shutdown in progress"},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        armRestartAndOpenMenu();
        sim->scriptPower(c.action, c.result);
        // Finds the menu item for the case's action; every action used here has an entry in
        // kMenuItems, which the unchecked dereference depends on.
        const MenuCase &item = *std::find_if(std::begin(kMenuItems), std::end(kMenuItems),
                                             [&](const MenuCase &m) { return m.action == c.action; });
        ASSERT_TRUE(sim->selectMenuItem(item.item));
        EXPECT_EQ(messageTexts(), std::vector<std::string>{c.message});
    }
}

TEST_F(PowerActions, ARefusedMenuItemExplainsAndTheScheduleGoesOn) {
    for (const MenuCase &c : kMenuItems) {
        SCOPED_TRACE(c.name);
        armRestartAndOpenMenu();
        sim->scriptPower(c.action, kRefused);
        ASSERT_TRUE(sim->selectMenuItem(c.item));
        // The expected text is built as prefix plus kReason, matching the literals of the
        // quick-button test.
        EXPECT_EQ(messageTexts(), std::vector<std::string>{std::string(c.prefix) + kReason});
        EXPECT_FALSE(sim->ended());
        expectRestartArmed();
        // The armed restart is still asked for at its moment.
        runThrough(at(2024, 5, 7, 11, 0, 0));
        // The refused item still appears as a request with its code, followed by the restart at
        // 11:00:00.
        EXPECT_EQ(powerCodes(), (std::vector<int>{c.code, 2}));
    }
}

// A watcher asks once; when refused it disarms and brings the window back
// before the message box opens, so no tick can ask again behind the box.
TEST_F(PowerActions, ARefusedWatcherReportsOnceAndDisarms) {
    struct Case {
        const char *name;
        Name button;
        PowerAction action;
        // The moment the schedule makes its request: the target 10:01:00 for the watchers, and
        // 10:00:55 for hibernation, which asks five seconds early from its notice window.
        DateTime due;
        const char *message;
    };
    // Delay 1 minute armed at 10:00:00.
    const Case cases[] = {
        {"restart", kArmRestart, PowerAction::Restart, at(2024, 5, 7, 10, 1, 0),
         "重启失败：org.freedesktop.login1.X: reason"},
        {"shutdown", kArmShutdown, PowerAction::Shutdown, at(2024, 5, 7, 10, 1, 0),
         "关机失败：org.freedesktop.login1.X: reason"},
        {"hibernation (notice window)", kArmHibernate, PowerAction::Hibernate, at(2024, 5, 7, 10, 0, 55),
         "休眠失败：org.freedesktop.login1.X: reason"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startAt(at(2024, 5, 7, 10, 0, 0));
        sim->scriptPower(c.action, kRefused);
        // Held boxes stay open until dismissed, so the state while the refusal box stands can be
        // checked.
        sim->holdMessageBoxes(true);
        chooseDelay("0", "1");
        ASSERT_TRUE(sim->click(kMain, c.button));
        // runTo stops just before due and runThrough includes it, which pins the request to
        // exactly that second.
        runTo(c.due);
        EXPECT_TRUE(sim->powerRequests().empty());
        runThrough(c.due);
        ASSERT_TRUE(sim->messageBoxOpen());
        // The cast relies on PowerAction values equalling the recorded codes (Shutdown 1, Restart
        // 2, Hibernate 5).
        ASSERT_EQ(powerCodes(), std::vector<int>{static_cast<int>(c.action)});
        EXPECT_EQ(sim->powerRequests()[0].at, c.due);
        EXPECT_EQ(messageTexts(), std::vector<std::string>{c.message});
        // Already disarmed and shown while the message is up.
        EXPECT_TRUE(sim->visible(kMain));
        expectDisarmed();
        EXPECT_FALSE(sim->isLoaded(kHibernateNotice));
        EXPECT_FALSE(sim->isLoaded(kCountdown));
        // A minute with the box still open passes the former target without a second request or
        // box.
        sim->advance(1min);
        EXPECT_EQ(sim->powerRequests().size(), 1u);
        EXPECT_EQ(sim->messages().size(), 1u);
        EXPECT_TRUE(sim->dismissMessageBox());
        sim->advance(1min);
        EXPECT_EQ(sim->powerRequests().size(), 1u);
        EXPECT_EQ(sim->messages().size(), 1u);
        EXPECT_FALSE(sim->ended());
        EXPECT_TRUE(sim->visible(kMain));
    }
}

TEST_F(PowerActions, ARefusedAbsoluteHibernationShowsTheWindowToo) {
    // Armed at 10:00:20 for 10:30, the run goes through 10:30:20 before the single hibernate
    // request is checked.
    startAt(at(2024, 5, 7, 10, 0, 20));
    sim->scriptPower(PowerAction::Hibernate, kRefused);
    chooseAbsolute("2024", "5", "7", "10", "30");
    ASSERT_TRUE(sim->click(kMain, kArmHibernate));
    runThrough(at(2024, 5, 7, 10, 30, 20));
    EXPECT_EQ(powerCodes(), std::vector<int>{5});
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"休眠失败：org.freedesktop.login1.X: reason"});
    EXPECT_TRUE(sim->visible(kMain));
    expectDisarmed();
    // The notice window was loaded exactly once before the refusal closed it.
    EXPECT_EQ(loadsOf(kHibernateNotice), 1);
    sim->advance(1min);
    EXPECT_EQ(sim->powerRequests().size(), 1u);
}

TEST_F(PowerActions, ARefusedShutDownNowReportsOnceAfterTheCountdownAndDisarms) {
    startAt(at(2024, 5, 7, 10, 0, 0));
    sim->scriptPower(PowerAction::Shutdown, kRefused);
    sim->holdMessageBoxes(true);
    chooseDelay("0", "1");
    ASSERT_TRUE(sim->click(kMain, kArmShutdown));
    // By 10:00:52 the countdown window is up, so its immediate button can be clicked eight seconds
    // before the target.
    runThrough(at(2024, 5, 7, 10, 0, 52));
    ASSERT_TRUE(sim->click(kCountdown, kCountdownNow));
    // The box stands over a shown, disarmed window, the countdown already gone.
    ASSERT_TRUE(sim->messageBoxOpen());
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"关机失败：org.freedesktop.login1.X: reason"});
    EXPECT_FALSE(sim->isLoaded(kCountdown));
    EXPECT_TRUE(sim->visible(kMain));
    expectDisarmed();
    // Past the former target with the box still open: no second request or box.
    runThrough(at(2024, 5, 7, 10, 1, 5));
    EXPECT_EQ(powerCodes(), std::vector<int>{1});
    EXPECT_EQ(sim->messages().size(), 1u);
    ASSERT_TRUE(sim->dismissMessageBox());
    sim->advance(1min);
    EXPECT_EQ(powerCodes(), std::vector<int>{1});
    // The countdown was opened once and not reopened after the refusal.
    EXPECT_EQ(loadsOf(kCountdown), 1);
}

} // namespace
} // namespace zax::test
