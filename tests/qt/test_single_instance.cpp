// One program per session: a second start hands over to the first.
#include "qt/instance/SingleInstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

namespace zax::test {
namespace {

QString uniqueName() { return QStringLiteral("zax-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces); }

bool spinUntil(const std::function<bool()> &done, int ms = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(SingleInstance, ASecondStartAsksTheFirstToShowItselfAndLeaves) {
    const QString name = uniqueName();
    SingleInstance first(name);
    ASSERT_FALSE(first.path().isEmpty());
    int shown = 0;
    first.onShowRequested([&] { ++shown; });
    EXPECT_FALSE(first.handOverToRunning()) << "nothing runs yet: the first one starts";

    for (int start = 1; start <= 2; ++start) {
        SingleInstance later(name);
        EXPECT_TRUE(later.handOverToRunning());
        EXPECT_TRUE(spinUntil([&] { return shown == start; })) << "start " << start;
    }
}

TEST(SingleInstance, TheSocketOfACrashedInstanceDoesNotKeepTheProgramFromStarting) {
    const QString name = uniqueName();
    SingleInstance probe(name);
    QFile stale(probe.path());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    SingleInstance first(name);
    EXPECT_FALSE(first.handOverToRunning());
    int shown = 0;
    first.onShowRequested([&] { ++shown; });
    SingleInstance later(name);
    EXPECT_TRUE(later.handOverToRunning());
    EXPECT_TRUE(spinUntil([&] { return shown == 1; }));
}

} // namespace
} // namespace zax::test
