#pragma once
#include "win32/Win32Runtime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zax::test {

// Records every power request and check and answers it from the event loop,
// never at once, as the real backends do. It never reaches the machine's
// power management.
class Win32FakePower : public PowerBackend {
public:
    using Post = std::function<void(std::function<void()>)>;

    void request(PowerAction action, bool interactive, std::function<void(PowerResult)> done) override {
        requests.push_back({action, interactive});
        if (hold) {
            held.push_back(std::move(done));
            return;
        }
        post([this, done = std::move(done)] { done(answer); });
    }
    void check(PowerAction action, std::function<void(PowerCheck)> done) override {
        checks.push_back(action);
        if (checkAnswer)
            post([this, done = std::move(done)] { done(*checkAnswer); });
    }
    // Answers the latest held request; false when none waits.
    bool answerHeld() {
        if (held.empty())
            return false;
        std::function<void(PowerResult)> done = std::move(held.back());
        held.pop_back();
        done(answer);
        return true;
    }

    struct Request {
        PowerAction action;
        bool interactive;
    };
    Post post;
    std::vector<Request> requests;
    std::vector<PowerAction> checks;
    PowerResult answer;
    std::optional<PowerCheck> checkAnswer = PowerCheck{PowerAvailability::Yes};
    bool hold = false;
    std::vector<std::function<void(PowerResult)>> held;
};

// The Win32 runtime with its clock, its tray and its heartbeat in the test's
// hands; made and used on one thread.
class Win32TestRuntime : public Win32Runtime {
public:
    Win32TestRuntime() : Win32TestRuntime(new Win32FakePower) {}

    using Win32Runtime::armedHeartbeatAtMs;
    using Win32Runtime::controlHandle;
    using Win32Runtime::ended;
    using Win32Runtime::heartbeat;
    using Win32Runtime::holding;
    using Win32Runtime::scaleOf;
    using Win32Runtime::trayEvent;
    using Win32Runtime::trayShown;
    using Win32Runtime::wakeAnswerWaits;
    using Win32Runtime::windowHandle;

    Win32FakePower &power;
    std::int64_t clockMs = 0;
    std::optional<bool> trayOverride;
    // Runs inside the wait for a modal window's first paint.
    std::function<void()> onFirstPaintWait;
    std::vector<std::string> boxTexts;
    // When the limit of the wait for an answer is due on the test's clock;
    // the test brings it (wakeAnswerWaits).
    std::optional<std::int64_t> answerLimitAtMs;

protected:
    std::int64_t wallClockUs() const override { return clockMs * 1000; }
    bool trayAvailable() const override { return trayOverride ? *trayOverride : Win32Runtime::trayAvailable(); }
    void firstPaintWaitBegins() override {
        if (onFirstPaintWait)
            onFirstPaintWait();
    }
    DWORD answerLimitIn(std::int64_t delayMs) override {
        answerLimitAtMs = clockMs + delayMs;
        return INFINITE;
    }
    void messageBoxShown(const Text &text) override { boxTexts.push_back(text.toUtf8()); }

private:
    explicit Win32TestRuntime(Win32FakePower *backend)
        : Win32Runtime(std::unique_ptr<PowerBackend>(backend)), power(*backend) {
        backend->post = [this](std::function<void()> call) { post(std::move(call)); };
        setAutomaticHeartbeat(false);
    }
};

} // namespace zax::test
