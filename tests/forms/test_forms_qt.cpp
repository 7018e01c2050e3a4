#include "FormCheck.h"
#include "power/PowerBackend.h"
#include "qt/Fonts.h"
#include "qt/QtRuntime.h"

#include <QApplication>
#include <QTimer>

namespace zax::test {
namespace {

// Nothing here asks for power; a request would be a fault of the test.
class RefusingBackend : public PowerBackend {
public:
    void request(PowerAction, bool, std::function<void(PowerResult)> done) override {
        ADD_FAILURE() << "power request while checking the forms";
        QTimer::singleShot(0, [done] { done(PowerResult{false, "refused"}); });
    }
};

TEST(FormsInQt, EveryWindowIsBuiltAsDefined) {
    // Only the inspecting handlers are bound, so every window stays as created.
    QtRuntime rt(std::make_unique<RefusingBackend>());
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
}

} // namespace
} // namespace zax::test

int main(int argc, char **argv) {
    // No display is needed, also when the test list is read at build time.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zax::installFonts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
