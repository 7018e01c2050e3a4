/*
 * Builds each window on the simulated runtime under a program that binds nothing but the About
 * button, then checks it against the expectation tables. A second test reads the menu tables
 * directly to check the tray menu's captions, their order, and the shape of the main menu.
 */
#include "FormCheck.h"
#include "sim/SimRuntime.h"

#include <memory>

namespace zax::test {
namespace {

// A program with no handlers of its own, so every window stays as created.
std::unique_ptr<SimRuntime> startBare(std::string_view secondary) {
    // A fixed start moment keeps the run repeatable from one run to the next.
    auto sim = std::make_unique<SimRuntime>(DateTime{2026, 12, 13, 9, 0, 0});
    // Copied into an owned string so the lambda keeps its own text rather than a view into the
    // caller's argument.
    std::string window(secondary);
    sim->start([window](UiRuntime &rt) {
        // An empty name binds nothing, so the About button then has no effect.
        if (!window.empty())
            rt.bind(kMain, kAboutButton, Event::Clicked, [&rt, window](int) { rt.loadWindow(window); });
        rt.loadStartupWindow(kMain);
        return rt.runEventLoop();
    });
    return sim;
}

TEST(FormsInSimulation, EveryWindowIsBuiltAsDefined) {
    for (const WindowExpectation &w : kWindows) {
        // Each window gets a fresh simulation in which the About button is rebound to load the
        // window under test; the main window passes an empty name and is inspected as started.
        auto sim = startBare(w.window == kMain ? std::string_view{} : w.window);
        if (w.window != kMain) {
            ASSERT_TRUE(sim->click(kMain, kAboutButton));
        }
        expectWindowAsDefined(*sim, w.window, "SimRuntime");
    }
}

TEST(FormsInSimulation, TheMenuHoldsItsItemsInOrder) {
    const char *tray[] = {"定时关机", "定时休眠", "立即关机", "重新启动", "注消", "休眠", "取消", "退出"};
    const auto shown = forms::shownSubItems(forms::MenuId::TrayMenu);
    ASSERT_EQ(shown.size(), std::size(tray));
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i]->caption, tray[i]);
    EXPECT_TRUE(forms::shownSubItems(forms::MenuId::SecondClickMenu).empty());
    // Fourteen items in all, and the loop below requires that no top-level item is shown.
    EXPECT_EQ(forms::mainMenu().size(), 14u);
    for (const forms::MenuItemDef &m : forms::mainMenu())
        if (m.level == 0) {
            EXPECT_FALSE(m.shown) << m.caption; // no menu bar
        }
}

} // namespace
} // namespace zax::test
