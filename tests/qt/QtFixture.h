#pragma once
#include "TestRuntime.h"
#include "forms/Forms.h"
#include "forms/Names.h"
#include "qt/GbkCodec.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QTime>
#include <QTimer>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zax::test {

using namespace zax::names;

// Loads `window` and runs `body` while it is open: the start-up window stays
// loaded, a secondary (modal) window is destroyed again after `body`.
inline void withWindow(TestRuntime &rt, Name window, const std::function<void()> &body) {
    if (window == kMain) {
        rt.loadStartupWindow(window);
        body();
        return;
    }
    rt.bind(window, {}, Event::Created, [&rt, window, &body](int) {
        body();
        rt.destroyWindow(window);
    });
    rt.loadWindow(window);
}

// Fails the test instead of hanging when a modal loop never ends.
class Watchdog {
public:
    Watchdog(TestRuntime &rt, Name window, int ms = 5000) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [&rt, window] {
            ADD_FAILURE() << "the load of " << window << " did not end";
            rt.destroyWindow(window);
        });
        timer_.start(ms);
    }

private:
    QTimer timer_;
};

// A readable test name from a row's description: its letters and digits.
inline std::string testName(const char *what) {
    std::string name;
    for (const char *c = what; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
}

} // namespace zax::test
