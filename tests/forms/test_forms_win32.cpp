#include "FormCheck.h"
#include "Win32TestRuntime.h"

namespace zax::test {
namespace {

TEST(FormsInWin32, EveryWindowIsBuiltAsDefined) {
    // Only the inspecting handlers are bound, so every window stays as created.
    Win32TestRuntime rt;
    rt.loadStartupWindow(kMain);
    expectWindowAsDefined(rt, kMain, "Win32Runtime");
    for (const WindowExpectation &w : kWindows) {
        if (w.window == kMain)
            continue;
        // Inspect from inside the modal load, then close it to end the load.
        rt.bind(w.window, {}, Event::Created, [&rt, &w](int) {
            expectWindowAsDefined(rt, w.window, "Win32Runtime");
            rt.destroyWindow(w.window);
        });
        rt.loadWindow(w.window);
        EXPECT_FALSE(rt.isLoaded(w.window));
    }
    EXPECT_TRUE(rt.power.requests.empty()) << "nothing here asks for power";
}

} // namespace
} // namespace zax::test
