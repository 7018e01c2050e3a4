// The backend of platforms without one: every request refused, plainly, and
// every check answered "not available", from the event loop like any backend's answer.
#include "power/PowerBackend.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <optional>

namespace zax::test {
namespace {

TEST(UnsupportedPowerBackend, RefusesEveryActionAsNotSupported) {
    QObject parent;
    // Relies on this build's makePlatformPowerBackend giving the backend of a platform without
    // power support.
    const std::unique_ptr<PowerBackend> backend = makePlatformPowerBackend(&parent);
    for (const PowerAction action :
         {PowerAction::Shutdown, PowerAction::Restart, PowerAction::LogOff, PowerAction::Hibernate}) {
        std::optional<PowerResult> answer;
        backend->request(action, true, [&](PowerResult r) { answer = std::move(r); });
        // Empty right after request() but set after one processEvents: the refusal is queued on
        // the event loop, not given inside the call.
        EXPECT_FALSE(answer) << "answered inside request()";
        QCoreApplication::processEvents();
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->ok);
        EXPECT_EQ(answer->refusal, PowerRefusal::NotSupported);
        // Besides NotSupported, a refusal carries some error text to show.
        EXPECT_FALSE(answer->error.empty());
    }
}

TEST(UnsupportedPowerBackend, SaysAheadThatNoActionIsAvailable) {
    QObject parent;
    const std::unique_ptr<PowerBackend> backend = makePlatformPowerBackend(&parent);
    for (const PowerAction action :
         {PowerAction::Shutdown, PowerAction::Restart, PowerAction::LogOff, PowerAction::Hibernate}) {
        std::optional<PowerCheck> answer;
        backend->check(action, [&](PowerCheck c) { answer = std::move(c); });
        EXPECT_FALSE(answer) << "answered inside check()";
        QCoreApplication::processEvents();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->availability, PowerAvailability::NotAvailable);
        // Not available, and not reported as inhibited either.
        EXPECT_FALSE(answer->inhibited);
    }
}

} // namespace
} // namespace zax::test

int main(int argc, char **argv) {
    // The application exists before any test runs, because the backend's answers arrive through
    // its event loop.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
