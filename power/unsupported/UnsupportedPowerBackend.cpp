// For platforms without a power backend of their own: every request fails
// with a clear reason, so the program runs and says why nothing happens.
#include "power/PowerBackend.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace zax {

namespace {

class UnsupportedPowerBackend final : public PowerBackend {
public:
    explicit UnsupportedPowerBackend(QObject *parent) : anchor_(new QObject(parent)) {}
    ~UnsupportedPowerBackend() override { delete anchor_.data(); }
    UnsupportedPowerBackend(const UnsupportedPowerBackend &) = delete;
    UnsupportedPowerBackend &operator=(const UnsupportedPowerBackend &) = delete;

    void request(PowerAction, bool, std::function<void(PowerResult)> done) override {
        // Answered from the event loop, as every backend answers.
        QTimer::singleShot(0, anchor_.data(), [done = std::move(done)] {
            done(PowerResult{false, "not supported on this platform", PowerRefusal::NotSupported, {}, {}});
        });
    }

    // Nothing can be done here: said ahead, so nothing is armed in vain.
    void check(PowerAction, std::function<void(PowerCheck)> done) override {
        QTimer::singleShot(0, anchor_.data(),
                           [done = std::move(done)] { done(PowerCheck{PowerAvailability::NotAvailable}); });
    }

private:
    QPointer<QObject> anchor_;
};

} // namespace

std::unique_ptr<PowerBackend> makePlatformPowerBackend(QObject *parent) {
    return std::make_unique<UnsupportedPowerBackend>(parent);
}

} // namespace zax
