// The pop-up menus and the tray icon.
#include "QtFixture.h"

#include "qt/QtTray.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <map>

namespace zax::test {
namespace {

// The tray menu as the user reads it, written out independently of the tables.
const std::vector<QString> kTrayMenuCaptions = {
    QStringLiteral("定时关机"), QStringLiteral("定时休眠"), QStringLiteral("立即关机"), QStringLiteral("重新启动"),
    QStringLiteral("注消"),     QStringLiteral("休眠"),     QStringLiteral("取消"),     QStringLiteral("退出"),
};

// Collects each action's caption. It also expects every entry to be a plain item: no separator,
// not checkable, enabled and without a shortcut. EXPECT failures do not stop the loop, so the full
// list still comes back for comparison.
std::vector<QString> captions(const QMenu &menu) {
    std::vector<QString> out;
    for (const QAction *a : menu.actions()) {
        EXPECT_FALSE(a->isSeparator());
        EXPECT_FALSE(a->isCheckable());
        EXPECT_TRUE(a->isEnabled());
        EXPECT_TRUE(a->shortcut().isEmpty());
        out.push_back(a->text());
    }
    return out;
}

// openPopup hands back the QMenu that popupMenu put on screen. Comparing its captions with the
// hand-written list checks that only the shown items appear, and in table order.
TEST(PopupMenu, TrayMenuShowsItsShownItemsInOrder) {
    TestRuntime rt;
    rt.loadStartupWindow(kMain);
    rt.popupMenu(forms::MenuId::TrayMenu);
    QMenu *menu = rt.openPopup();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(captions(*menu), kTrayMenuCaptions);
    menu->close();
}

// Nothing may be left on screen: openPopup returns null and Qt has no active popup widget that
// could grab the input.
TEST(PopupMenu, SecondClickMenuShowsNothing) {
    TestRuntime rt;
    rt.loadStartupWindow(kMain);
    rt.popupMenu(forms::MenuId::SecondClickMenu);
    EXPECT_EQ(rt.openPopup(), nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// The parameter is a position in the tray menu, from 0 to the number of captions minus one.
class TrayMenuChoice : public ::testing::TestWithParam<int> {};

TEST_P(TrayMenuChoice, ChoosingAnItemDispatchesItsSelectedEventAfterTheMenuClosed) {
    // The same position indexes both the shown sub-items and the menu's actions, so the menu must
    // list them in table order.
    const std::vector<const forms::MenuItemDef *> items = forms::shownSubItems(forms::MenuId::TrayMenu);
    const int position = GetParam();
    ASSERT_LT(position, static_cast<int>(items.size()));
    TestRuntime rt;
    rt.loadStartupWindow(kMain);
    std::vector<forms::MenuId> selected;
    bool menuOpenWhenSelected = false;
    // Every main-menu item gets a handler, not only the tray menu's. A choice dispatched to the
    // wrong item therefore shows up in selected too. Each handler records its id and whether a
    // popup was still active when it ran.
    for (const forms::MenuItemDef &m : forms::mainMenu())
        rt.bindMenu(m.id, [&, id = m.id](int) {
            selected.push_back(id);
            menuOpenWhenSelected = QApplication::activePopupWidget() != nullptr;
        });
    rt.popupMenu(forms::MenuId::TrayMenu);
    QMenu *menu = rt.openPopup();
    ASSERT_NE(menu, nullptr);
    QAction *action = menu->actions().at(position);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    EXPECT_TRUE(selected.empty()) << "a choice arrives as its own event";
    // The queued selection arrives only here. Exactly one id is expected, the item at this
    // position, and the menu had already closed when the handler ran.
    QCoreApplication::processEvents();
    EXPECT_EQ(selected, std::vector<forms::MenuId>{items[static_cast<std::size_t>(position)]->id});
    EXPECT_FALSE(menuOpenWhenSelected);
}

// One test per caption: with eight captions the range gives positions 0 to 7.
INSTANTIATE_TEST_SUITE_P(Items, TrayMenuChoice, ::testing::Range(0, static_cast<int>(kTrayMenuCaptions.size())));

// ---- Tray -------------------------------------------------------------------------

TEST(Tray, PlatformActivationsBecomeTrayEventKinds) {
    // Each of the four known reasons maps to its own TrayClick value. Unknown gives nullopt, so it
    // becomes no event.
    const std::pair<QSystemTrayIcon::ActivationReason, std::optional<TrayClick>> rows[] = {
        {QSystemTrayIcon::Trigger, TrayClick{1}}, {QSystemTrayIcon::DoubleClick, TrayClick{2}},
        {QSystemTrayIcon::Context, TrayClick{3}}, {QSystemTrayIcon::MiddleClick, TrayClick{4}},
        {QSystemTrayIcon::Unknown, std::nullopt},
    };
    for (const auto &[reason, kind] : rows)
        EXPECT_EQ(QtTray::eventKind(reason), kind) << reason;
}

// The flag is passed as QtTray's third argument. Without a host no menu is attached. With one, the
// menu shows the tray captions, and each action reports its item through the second callback.
TEST(Tray, MenuIsAttachedOnlyWhereAStatusNotifierHostShowsIt) {
    for (const bool host : {false, true}) {
        SCOPED_TRACE(host ? "StatusNotifier host" : "XEmbed tray");
        std::vector<forms::MenuId> chosen;
        QtTray tray([](TrayClick) {}, [&](forms::MenuId item) { chosen.push_back(item); }, host);
        tray.show(QStringLiteral(":/assets/tray_idle.ico"), QStringLiteral("ZAX定时关机"));
        EXPECT_EQ(tray.tooltip(), QStringLiteral("ZAX定时关机"));
        EXPECT_EQ(tray.attachedMenu() != nullptr, host);
        if (!tray.attachedMenu())
            continue;
        EXPECT_EQ(captions(*tray.attachedMenu()), kTrayMenuCaptions);
        const QList<QAction *> actions = tray.attachedMenu()->actions();
        // Triggering the actions in order must yield the shown tray items' ids in the same order,
        // so each action is bound to its own item.
        for (QAction *a : actions)
            a->trigger();
        std::vector<forms::MenuId> expected;
        for (const forms::MenuItemDef *m : forms::shownSubItems(forms::MenuId::TrayMenu))
            expected.push_back(m->id);
        EXPECT_EQ(chosen, expected);
    }
}

// The platform's tray is set up only once the program lets it (after the
// window's first paint); what was asked for meanwhile is shown then.
TEST(Tray, AWaitingTrayReachesThePlatformOnlyWhenReady) {
    // The fourth argument makes the tray wait. Both show calls land before setReady. shown() is
    // true at once, but nothing reaches the platform until setReady, and the later tooltip is the
    // one that appears.
    QtTray tray([](TrayClick) {}, [](forms::MenuId) {}, true, true);
    tray.show(QStringLiteral(":/assets/tray_idle.ico"), QStringLiteral("ZAX定时关机"));
    tray.show(QStringLiteral(":/assets/tray_armed.ico"), QStringLiteral("ZAX定时关机已启动"));
    EXPECT_TRUE(tray.shown());
    EXPECT_EQ(tray.attachedMenu(), nullptr) << "set up before it was allowed to";
    tray.setReady();
    EXPECT_NE(tray.attachedMenu(), nullptr);
    EXPECT_EQ(tray.tooltip(), QStringLiteral("ZAX定时关机已启动"));
    tray.remove();
    EXPECT_FALSE(tray.shown());
}

TEST(Tray, SetTrayIconShowsReplacesAndRemovesTheOneIcon) {
    TestRuntime rt;
    rt.loadStartupWindow(kMain);
    struct Step {
        TrayIcon icon;
        const char *tooltip;
        bool shown;
    };
    // emplace keeps the first image stored for an icon. The final Idle step is therefore compared
    // with the first Idle picture, checking that the icon is the same after a removal.
    std::map<TrayIcon, QImage> pictures;
    for (const Step s : {Step{TrayIcon::Idle, "ZAX定时关机", true}, Step{TrayIcon::Armed, "ZAX定时休眠已启动", true},
                         Step{TrayIcon::None, "", false}, Step{TrayIcon::Idle, "ZAX定时关机", true}}) {
        rt.setTrayIcon(s.icon, Text::fromUtf8(s.tooltip));
        EXPECT_EQ(rt.trayShown(), s.shown) << s.tooltip;
        if (!s.shown)
            continue;
        EXPECT_EQ(rt.trayTooltip(), QString::fromUtf8(s.tooltip));
        const QImage picture = rt.trayIcon().pixmap(16, 16).toImage();
        EXPECT_FALSE(picture.isNull()) << "tray icon resource missing";
        pictures.emplace(s.icon, picture);
        EXPECT_EQ(pictures.at(s.icon), picture) << "each presentation has its own icon";
    }
    // The two presentations must differ, or the per-icon check above could pass with one shared
    // picture.
    EXPECT_NE(pictures.at(TrayIcon::Idle), pictures.at(TrayIcon::Armed));
}

} // namespace
} // namespace zax::test
