/*
 * Drives the tray icon and tray menus of the simulated program, states what each click and menu
 * choice must do, then checks the two ways of ending the program. Each test or table row calls
 * startAt afresh, so rows share no state; hide and armTimedShutdown first bring the main window to
 * the hidden idle or hidden armed state. The state helper writes the main window's controls and
 * the sizes of the platform's records out as text, so a test can compare it before and after a
 * choice and see that nothing but visibility changed. ExitFixture adds the checks that every clean
 * ending must meet.
 */
#include "SimFixture.h"

#include <optional>
#include <sstream>
#include <vector>

namespace zax::test {
namespace {

constexpr TrayClick kLeft = TrayClick::Left;
constexpr TrayClick kRight = TrayClick::Right;
using forms::MenuId;

class TrayChrome : public Program {
protected:
    // Hides through the window's own button, and fails the calling test at once if the click was
    // refused or the window stayed shown.
    void hide() {
        ASSERT_TRUE(sim->click(kMain, kMinimizeToTray));
        ASSERT_FALSE(sim->visible(kMain));
    }

    // Everything of the main window a menu item could change, apart from
    // the window's own visibility, plus the records of the platform.
    std::string state() {
        std::ostringstream out;
        // Every control of the main window is written, timers included with their interval, so a
        // timer whose interval changed also makes the text differ.
        for (const forms::ControlDef &d : forms::mainWindow().controls) {
            const auto c = sim->inspectControl(kMain, d.name);
            out << d.name << " v" << c->visible << " d" << c->disabled << " c" << c->checked << " i" << c->interval
                << " t=" << u8(c->text);
            if (c->textColor)
                out << " rgb" << c->textColor->r << ',' << c->textColor->g << ',' << c->textColor->b;
            out << '\n';
        }
        out << "minimized " << sim->minimized(kMain) << '\n';
        // Only the sizes of the records are kept: any new tray change, power request, message,
        // load, opened link or popup makes the text differ.
        out << "tray records " << sim->trayHistory().size() << '\n';
        out << "power requests " << sim->powerRequests().size() << '\n';
        out << "messages " << sim->messages().size() << '\n';
        out << "loads " << sim->loads().size() << '\n';
        out << "urls " << sim->openedUrls().size() << '\n';
        out << "popups " << sim->popups().size() << '\n';
        out << "ended " << sim->ended() << '\n';
        return out.str();
    }

    // The real arming button, in the designed Delay mode (1 hour).
    void armTimedShutdown() {
        // Arming in Delay mode hides the window, switches the tray icon to Armed and starts the
        // shutdown watcher; asserting all of them makes later comparisons start from an armed
        // schedule.
        ASSERT_TRUE(sim->click(kMain, kArmShutdown));
        ASSERT_TRUE(sim->trayNow());
        ASSERT_EQ(sim->trayNow()->icon, TrayIcon::Armed);
        ASSERT_TRUE(running(kTimerShutdownWatcher));
        ASSERT_FALSE(sim->visible(kMain));
    }
};

// One row of the click table: the window's visibility before and after one tray event, the menu
// that event pops up, and the menu left open for choosing, which differ because the second-click
// menu pops up yet offers nothing.
struct TrayRow {
    bool shownBefore;
    TrayClick kind;
    bool shownAfter;
    std::optional<MenuId> popup;    // the menu popped up, if any
    std::optional<MenuId> openMenu; // what is offered for choosing afterwards
};

// When the window is shown, every event kind in the table hides it and pops nothing; when it is
// hidden, Left shows it with the second-click menu, Right opens the tray menu, and Double,
// TrayClick{0} and TrayClick{5} do nothing.
TEST_F(TrayChrome, ClickActsByVisibilityThenKind) {
    // clang-format off
    const TrayRow rows[] = {
        {true, kLeft, false, {}, {}},
        {true, TrayClick::Double, false, {}, {}},
        {true, kRight, false, {}, {}},
        {true, TrayClick{0}, false, {}, {}},
        {true, TrayClick::Middle, false, {}, {}},
        {false, kLeft, true, MenuId::SecondClickMenu, {}},
        {false, TrayClick::Double, false, {}, {}},
        {false, kRight, false, MenuId::TrayMenu, MenuId::TrayMenu},
        {false, TrayClick{0}, false, {}, {}},
        {false, TrayClick{5}, false, {}, {}},
    };
    // clang-format on
    for (const TrayRow &r : rows) {
        SCOPED_TRACE(testing::Message() << (r.shownBefore ? "shown" : "hidden") << ", kind "
                                        << static_cast<int>(r.kind));
        // A fresh program for each row, so no row inherits a window, menu or record from the one
        // before.
        startAt(at(2026, 12, 13, 9, 0, 0));
        if (!r.shownBefore)
            hide();
        // Counts are taken after hiding, so only what the tray event itself adds is compared; a
        // tray click must add no tray record.
        const auto trayRecords = sim->trayHistory().size();
        const auto popupsBefore = sim->popups().size();

        sim->trayEvent(r.kind);

        EXPECT_EQ(sim->visible(kMain), r.shownAfter);
        std::vector<MenuId> expectedPopups;
        if (r.popup)
            expectedPopups.push_back(*r.popup);
        // Only the popups this event added: for a left click on the hidden window the slice holds
        // just SecondClickMenu.
        EXPECT_EQ(
            std::vector<MenuId>(sim->popups().begin() + static_cast<std::ptrdiff_t>(popupsBefore), sim->popups().end()),
            expectedPopups);
        EXPECT_EQ(sim->openMenu(), r.openMenu);
        EXPECT_EQ(sim->trayHistory().size(), trayRecords);
        EXPECT_TRUE(sim->powerRequests().empty());
        EXPECT_FALSE(sim->ended());
    }
}

// The first right click acts on the shown window and only hides it; the menu opens on the second,
// once the window is hidden.
TEST_F(TrayChrome, RightClickOnTheShownWindowHidesItAndTheNextOpensTheMenu) {
    startAt(at(2026, 12, 13, 9, 0, 0));
    sim->trayEvent(kRight);
    EXPECT_FALSE(sim->visible(kMain));
    EXPECT_TRUE(sim->popups().empty());
    EXPECT_FALSE(sim->openMenu());

    sim->trayEvent(kRight);
    EXPECT_FALSE(sim->visible(kMain));
    EXPECT_EQ(sim->popups(), std::vector<MenuId>{MenuId::TrayMenu});
    EXPECT_EQ(sim->openMenu(), MenuId::TrayMenu);
}

// The captions come from the definition of the menu last popped up, so they check both which menu
// popped and which of its items are shown.
TEST_F(TrayChrome, TrayMenuOffersItsEightItemsInOrder) {
    startAt(at(2026, 12, 13, 9, 0, 0));
    hide();
    sim->trayEvent(kRight);
    ASSERT_EQ(sim->openMenu(), MenuId::TrayMenu);
    std::vector<std::string> captions;
    for (const forms::MenuItemDef *m : forms::shownSubItems(sim->popups().back()))
        captions.emplace_back(m->caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"定时关机", "定时休眠", "立即关机", "重新启动", "注消", "休眠",
                                                  "取消", "退出"}));
    // The never-shown items cannot be chosen.
    EXPECT_FALSE(sim->selectMenuItem(MenuId::Help));
}

// A left click on the hidden window shows it and pops the second-click menu; the next click of
// either kind hides it again without a popup, so the popup list still has one entry.
TEST_F(TrayChrome, LeftClickShowsTheWindowAndTheNextClickHidesItAgain) {
    for (TrayClick next : {kLeft, kRight}) {
        SCOPED_TRACE(testing::Message() << "next kind " << static_cast<int>(next));
        startAt(at(2026, 12, 13, 9, 0, 0));
        hide();
        sim->trayEvent(kLeft);
        EXPECT_TRUE(sim->visible(kMain));
        EXPECT_EQ(sim->popups(), std::vector<MenuId>{MenuId::SecondClickMenu});
        EXPECT_FALSE(sim->openMenu()) << "the second-click menu offers no item";

        sim->trayEvent(next);
        EXPECT_FALSE(sim->visible(kMain));
        EXPECT_EQ(sim->popups(), std::vector<MenuId>{MenuId::SecondClickMenu});
    }
}

// Every main menu item is tried in turn; each pass can hide again because the failed selection
// left the window shown.
TEST_F(TrayChrome, NothingCanBeChosenFromTheSecondClickMenu) {
    startAt(at(2026, 12, 13, 9, 0, 0));
    for (const forms::MenuItemDef &item : forms::mainMenu()) {
        SCOPED_TRACE(item.caption);
        hide();
        sim->trayEvent(kLeft);
        ASSERT_EQ(sim->popups().back(), MenuId::SecondClickMenu);
        EXPECT_FALSE(sim->selectMenuItem(item.id));
        EXPECT_TRUE(sim->visible(kMain));
        EXPECT_TRUE(sim->powerRequests().empty());
        EXPECT_FALSE(sim->ended());
    }
}

// (The clock has shown its first second: a window shown again shows the
// current second at once.)
TEST_F(TrayChrome, ShowItemsOnlyShowTheWindow) {
    // Running through the first second first makes the note above hold, so the texts of the
    // reshown window equal those captured while it was hidden.
    for (MenuId item : {MenuId::ShowForShutdown, MenuId::ShowForHibernate}) {
        SCOPED_TRACE(static_cast<int>(item));
        startAt(at(2026, 12, 13, 9, 0, 0));
        runThrough(at(2026, 12, 13, 9, 0, 1));
        hide();
        sim->trayEvent(kRight);
        const std::string before = state();
        EXPECT_TRUE(sim->selectMenuItem(item));
        EXPECT_TRUE(sim->visible(kMain));
        // Equal state means the choice changed nothing but the window's visibility, which state
        // leaves out.
        EXPECT_EQ(state(), before);
        EXPECT_FALSE(sim->openMenu());
    }
}

TEST_F(TrayChrome, ShowItemsLeaveAnArmedScheduleArmed) {
    for (MenuId item : {MenuId::ShowForShutdown, MenuId::ShowForHibernate}) {
        SCOPED_TRACE(static_cast<int>(item));
        startAt(at(2026, 12, 13, 9, 0, 0));
        runThrough(at(2026, 12, 13, 9, 0, 1));
        armTimedShutdown();
        sim->trayEvent(kRight);
        const std::string before = state();
        EXPECT_TRUE(sim->selectMenuItem(item));
        EXPECT_TRUE(sim->visible(kMain));
        EXPECT_EQ(state(), before);
        EXPECT_EQ(sim->trayNow()->icon, TrayIcon::Armed);
    }
}

TEST_F(TrayChrome, CancelItemChangesNothing) {
    startAt(at(2026, 12, 13, 9, 0, 0));
    hide();
    sim->trayEvent(kRight);
    const std::string before = state();
    // The menu's Cancel only closes the menu: the window stays hidden and nothing else changes,
    // and in the next test an armed schedule stays armed.
    EXPECT_TRUE(sim->selectMenuItem(MenuId::Cancel));
    EXPECT_FALSE(sim->visible(kMain));
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(sim->openMenu());
}

TEST_F(TrayChrome, CancelItemLeavesAnArmedScheduleArmed) {
    startAt(at(2026, 12, 13, 9, 0, 0));
    armTimedShutdown();
    sim->trayEvent(kRight);
    const std::string before = state();
    EXPECT_TRUE(sim->selectMenuItem(MenuId::Cancel));
    EXPECT_FALSE(sim->visible(kMain));
    EXPECT_EQ(state(), before);
    EXPECT_EQ(sim->trayNow()->icon, TrayIcon::Armed);
}

TEST_F(TrayChrome, MinimizeToTrayHidesAndKeepsTheTrayIcon) {
    startAt(at(2026, 12, 13, 9, 0, 0));
    const std::string before = state();
    EXPECT_TRUE(sim->click(kMain, kMinimizeToTray));
    EXPECT_FALSE(sim->visible(kMain));
    // Hiding adds no tray record: the icon and tooltip from start-up remain.
    EXPECT_EQ(state(), before);
    ASSERT_TRUE(sim->trayNow());
    EXPECT_EQ(sim->trayNow()->icon, TrayIcon::Idle);
    EXPECT_EQ(u8(sim->trayNow()->tooltip), "ZAX定时关机");
    // A hidden window's close button cannot be reached.
    EXPECT_FALSE(sim->click(kMain, kClose));
    EXPECT_FALSE(sim->ended());
}

TEST_F(TrayChrome, ATrayThatGoesAwayWhileTheWindowIsHiddenLeavesItMinimized) {
    startAt(at(2026, 12, 13, 9, 0, 0));
    chooseDelay("1", "0");
    ASSERT_TRUE(sim->click(kMain, kArmShutdown));
    ASSERT_FALSE(sim->minimized(kMain));
    // The tray goes away after arming has hidden the window; within the next second the hidden
    // window becomes a minimised one.
    sim->setTrayAvailable(false);
    sim->advance(1s);
    EXPECT_TRUE(sim->minimized(kMain));
    // Still "hidden" for the program: a tray click would show it, as before.
    EXPECT_EQ(sim->get(kMain, {}, Prop::Visible), 0);
    // Restoring from the taskbar sets Visible to 1, and the shown Cancel button proves the
    // schedule survived.
    sim->restoreFromTaskbar();
    EXPECT_EQ(sim->get(kMain, {}, Prop::Visible), 1);
    EXPECT_TRUE(sim->visible(kMain, kCancelButton)); // still armed
}

TEST_F(TrayChrome, WithoutATrayHidingMinimizesTheWindow) {
    struct HideBy {
        const char *what;
        void (*act)(SimRuntime &);
    };
    // clang-format off
    const HideBy ways[] = {
        {"minimise-to-tray button", [](SimRuntime &s) { ASSERT_TRUE(s.click(kMain, kMinimizeToTray)); }},
        {"right click on the tray icon", [](SimRuntime &s) { s.trayEvent(kRight); }},
        {"left click on the tray icon", [](SimRuntime &s) { s.trayEvent(kLeft); }},
    };
    // clang-format on
    for (const HideBy &way : ways) {
        SCOPED_TRACE(way.what);
        startAt(at(2026, 12, 13, 9, 0, 0));
        // With the tray made unavailable before hiding, each way, the clicks on the icon included,
        // falls back to minimising and pops no menu.
        sim->setTrayAvailable(false);
        way.act(*sim);
        EXPECT_EQ(sim->get(kMain, {}, Prop::Visible), 0);
        EXPECT_TRUE(sim->minimized(kMain));
        EXPECT_TRUE(sim->popups().empty());

        sim->restoreFromTaskbar();
        EXPECT_EQ(sim->get(kMain, {}, Prop::Visible), 1);
        EXPECT_FALSE(sim->minimized(kMain));
        // Once restored, the close button can be reached again and ends the program.
        EXPECT_TRUE(sim->click(kMain, kClose));
        EXPECT_TRUE(sim->ended());
    }
}

// ---- Ending the program without a power action ----------------------------

void byCloseButton(SimRuntime &s) {
    if (!s.visible(kMain))
        s.trayEvent(kLeft); // the close button is only reachable on the shown window
    ASSERT_TRUE(s.click(kMain, kClose));
}

// A left click first hides a shown window, because the tray menu opens only while the window is
// hidden; the right click then opens it.
void byExitItem(SimRuntime &s) {
    if (s.visible(kMain))
        s.trayEvent(kLeft);
    s.trayEvent(kRight);
    ASSERT_TRUE(s.selectMenuItem(MenuId::Exit));
}

struct ExitBy {
    const char *what;
    void (*act)(SimRuntime &);
};
// The two ways of ending that each exit test runs through, each on a fresh program.
constexpr ExitBy kExits[] = {{"close button", byCloseButton}, {"exit item", byExitItem}};

class ExitFixture : public TrayChrome {
protected:
    // Exit code 0, exactly one run of the exit routine and no power request are required of every
    // ending, idle or armed.
    void expectEndedCleanly() {
        EXPECT_TRUE(sim->ended());
        EXPECT_TRUE(sim->finished());
        EXPECT_EQ(sim->exitCode(), 0);
        EXPECT_EQ(sim->exitRoutineRuns(), 1);
        EXPECT_TRUE(sim->powerRequests().empty());
        // The icon went away while the process still ran: its removal is the
        // last tray record, and one that was present came before it.
        const auto &tray = sim->trayHistory();
        // At least two records: one with an icon present, then its removal as the last.
        ASSERT_GE(tray.size(), 2u);
        EXPECT_EQ(tray.back().icon, TrayIcon::None);
        EXPECT_TRUE(tray.back().tooltip.empty());
        EXPECT_NE(tray[tray.size() - 2].icon, TrayIcon::None);
        EXPECT_FALSE(sim->trayNow());
    }
};

using TrayExitIdle = ExitFixture;
using TrayExitArmed = ExitFixture;

TEST_F(TrayExitIdle, RemovesTheTrayIconThenEnds) {
    for (const ExitBy &exit : kExits) {
        SCOPED_TRACE(exit.what);
        startAt(at(2026, 12, 13, 9, 0, 0));
        exit.act(*sim);
        expectEndedCleanly();
    }
}

// Arming hides the window, so byCloseButton shows it with a left click first, while byExitItem
// goes straight to the right click.
TEST_F(TrayExitArmed, AbandonsTheScheduleWithoutAPowerRequest) {
    for (const ExitBy &exit : kExits) {
        SCOPED_TRACE(exit.what);
        startAt(at(2026, 12, 13, 9, 0, 0));
        armTimedShutdown();
        exit.act(*sim);
        expectEndedCleanly();
    }
}

} // namespace
} // namespace zax::test
