#include "FormCheck.h"
#include "QtTestApp.h"
#include "TestRuntime.h"

namespace zax::test {
namespace {

TEST(FormsInQt, EveryWindowIsBuiltAsDefined) {
    // Only the inspecting handlers are bound, so every window stays as created.
    TestRuntime rt;
    rt.loadStartupWindow(kMain);
    expectWindowAsDefined(rt, kMain, "QtRuntime");
    for (const WindowExpectation &w : kWindows) {
        if (w.window == kMain)
            continue;
        // Inspect from inside the modal load, then close it to end the load.
        rt.bind(w.window, {}, Event::Created, [&rt, &w](int) {
            expectWindowAsDefined(rt, w.window, "QtRuntime");
            rt.destroyWindow(w.window);
        });
        rt.loadWindow(w.window);
        EXPECT_FALSE(rt.isLoaded(w.window));
    }
    EXPECT_TRUE(rt.power.requests.empty()) << "nothing here asks for power";
}

} // namespace
} // namespace zax::test

int main(int argc, char **argv) {
    zax::test::QtTestApplication qt(argc, argv);
    return RUN_ALL_TESTS();
}
