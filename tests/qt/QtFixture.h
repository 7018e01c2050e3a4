#pragma once
#include "forms/Forms.h"
#include "forms/Names.h"
#include "power/PowerBackend.h"
#include "qt/GbkCodec.h"
#include "qt/QtRuntime.h"
#include "qt/QtTray.h"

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

// Records every request and answers it from the event loop, never at once,
// as the real backends do. It never reaches the machine's power management.
class FakePowerBackend : public PowerBackend {
public:
    struct Request {
        PowerAction action;
        bool interactive;
    };

    void request(PowerAction action, bool interactive, std::function<void(PowerResult)> done) override {
        requests.push_back({action, interactive});
        if (hold) {
            held.push_back(std::move(done));
            return;
        }
        QTimer::singleShot(0, &context_, [this, done = std::move(done)] {
            if (whileInFlight)
                whileInFlight();
            done(answer);
        });
    }

    // Answers the latest held request with `answer`; false when none waits.
    bool answerHeld() {
        if (held.empty())
            return false;
        std::function<void(PowerResult)> done = std::move(held.back());
        held.pop_back();
        done(answer);
        return true;
    }

    std::vector<Request> requests;
    PowerResult answer;
    // Runs on the event loop while the request waits for its answer.
    std::function<void()> whileInFlight;
    // Held requests wait for answerHeld(), as for a user at an authorisation prompt.
    bool hold = false;
    std::vector<std::function<void(PowerResult)>> held;
    int prepared = 0;
    void prepare() override { ++prepared; }

private:
    QObject context_;
};

// The runtime with its clock, its tray and its heartbeat in the test's hands.
class TestRuntime : public QtRuntime {
public:
    TestRuntime() : TestRuntime(new FakePowerBackend) {}

    using QtRuntime::armedHeartbeatAtMs;
    using QtRuntime::armedHeartbeatDelayMs;
    using QtRuntime::controlWidget;
    using QtRuntime::ended;
    using QtRuntime::heartbeat;
    using QtRuntime::holding;
    using QtRuntime::openPopup;
    using QtRuntime::trayEvent;
    using QtRuntime::windowWidget;

    bool trayShown() { return tray().shown(); }
    QString trayTooltip() { return tray().tooltip(); }
    QIcon trayIcon() { return tray().icon(); }

    FakePowerBackend &power;
    // Context of the test's queued calls: none outlives the runtime.
    QObject scope;
    std::int64_t clockMs = QDateTime(QDate(2026, 12, 13), QTime(15, 0, 0, 123)).toMSecsSinceEpoch();
    std::optional<bool> trayOverride;
    mutable int clockReads = 0;

protected:
    std::int64_t wallClockUs() const override {
        ++clockReads;
        return clockMs * 1000;
    }
    bool trayAvailable() const override { return trayOverride ? *trayOverride : QtRuntime::trayAvailable(); }

private:
    explicit TestRuntime(FakePowerBackend *backend)
        : QtRuntime(std::unique_ptr<PowerBackend>(backend)), power(*backend) {
        setAutomaticHeartbeat(false);
    }
};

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

inline std::vector<std::string> timerNames(const forms::WindowDef &def) {
    std::vector<std::string> names;
    for (const forms::ControlDef &c : def.controls)
        if (c.kind == forms::Kind::Timer)
            names.emplace_back(c.name);
    return names;
}

} // namespace zax::test
