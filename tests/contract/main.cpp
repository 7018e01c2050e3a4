#include "QtTestApp.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Qt keeps the main thread and serves the calls the drivers carry over; the
// tests run on another thread, so a test can wait while the program waits
// inside a modal window, as with the simulated runtime.
int main(int argc, char **argv) {
    zax::test::QtTestApplication qt(argc, argv);
    std::atomic<bool> done{false};
    int result = 0;
    std::thread tests([&] {
        result = RUN_ALL_TESTS();
        done = true;
        QMetaObject::invokeMethod(
            &qt.app(), [] {}, Qt::QueuedConnection); // wakes the loop below
    });
    // Not exec(): the program under test runs its own event loop in here.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    tests.join();
    return result;
}
