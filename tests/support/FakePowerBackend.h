#pragma once
#include "power/PowerBackend.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

namespace zax::test {

// Records every request and check and answers it from the event loop, never at once,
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

    void check(PowerAction action, std::function<void(PowerCheck)> done) override {
        checks.push_back(action);
        if (!checkAnswer)
            return; // never answers
        QTimer::singleShot(0, &context_, [this, done = std::move(done)] { done(*checkAnswer); });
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
    std::vector<PowerAction> checks;
    // What checks are answered; none: they get no answer at all.
    std::optional<PowerCheck> checkAnswer = PowerCheck{PowerAvailability::Yes};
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

} // namespace zax::test
