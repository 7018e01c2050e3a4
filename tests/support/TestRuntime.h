#pragma once
#include "FakePowerBackend.h"
#include "qt/QtRuntime.h"
#include "qt/QtTray.h"

#include <QDate>
#include <QDateTime>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QTime>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zax::test {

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
    using QtRuntime::wakeAnswerWaits;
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
    // Runs inside the wait for a modal window's first paint.
    std::function<void()> onFirstPaintWait;
    // When the limit of the wait for an answer is due on the test's clock;
    // the test brings it (wakeAnswerWaits).
    std::optional<std::int64_t> answerLimitAtMs;

protected:
    std::int64_t wallClockUs() const override {
        ++clockReads;
        return clockMs * 1000;
    }
    bool trayAvailable() const override { return trayOverride ? *trayOverride : QtRuntime::trayAvailable(); }
    void firstPaintWaitBegins() override {
        if (onFirstPaintWait)
            onFirstPaintWait();
    }
    void armAnswerLimit(QTimer &, std::int64_t delayMs) override { answerLimitAtMs = clockMs + delayMs; }

private:
    explicit TestRuntime(FakePowerBackend *backend)
        : QtRuntime(std::unique_ptr<PowerBackend>(backend)), power(*backend) {
        setAutomaticHeartbeat(false);
    }
};

} // namespace zax::test
