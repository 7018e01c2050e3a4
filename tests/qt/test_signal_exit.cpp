// A logout's SIGTERM, SIGHUP and SIGINT reach the program on its event loop.
#include "qt/SignalExit.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace zax::test {
namespace {

TEST(SignalExit, EachEndingSignalRunsTheExitOnceOnTheEventLoop) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        int ended = 0;
        {
            SignalExit exit([&ended] { ++ended; });
            ASSERT_EQ(std::raise(sig), 0);
            EXPECT_EQ(ended, 0) << "not inside the handler";
            QElapsedTimer clock;
            clock.start();
            while (ended == 0 && clock.elapsed() < 3000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            EXPECT_EQ(ended, 1) << "signal " << sig;
        }
        // Gone with its object: the default comes back (checked without raising it).
        struct sigaction now {};
        ASSERT_EQ(::sigaction(sig, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_DFL);
    }
}

} // namespace
} // namespace zax::test
