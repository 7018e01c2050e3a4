#pragma once
#include "power/PowerBackend.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

namespace zax::test {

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
        QTimer::singleShot(0, &context_, [this, done = std::move(done)] {
            if (whileInFlight)
                whileInFlight();
            done(answer);
        });
    }

    std::vector<Request> requests;
    PowerResult answer;
    // Runs on the event loop while the request waits for its answer.
    std::function<void()> whileInFlight;
    int prepared = 0;
    void prepare() override { ++prepared; }

private:
    QObject context_;
};

} // namespace zax::test
