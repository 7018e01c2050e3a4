#pragma once
#include "power/PowerBackend.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QPointer>

#include <chrono>
#include <optional>

namespace zax {

// Asks systemd-logind on the system bus to power off, reboot, hibernate or
// end the caller's session. logind itself decides (through polkit) whether
// the user may do so and may show an authentication dialog, hence the long
// default timeout.
class LogindPowerBackend final : public PowerBackend {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{30000};

    // `parent` bounds the lifetime of pending requests: once it or this
    // backend is gone, outstanding replies are dropped without calling `done`.
    // Without `bus`, the system bus is connected on the first request.
    explicit LogindPowerBackend(QObject *parent, std::chrono::milliseconds timeout = kDefaultTimeout,
                                std::optional<QDBusConnection> bus = std::nullopt);
    ~LogindPowerBackend() override;

    LogindPowerBackend(const LogindPowerBackend &) = delete;
    LogindPowerBackend &operator=(const LogindPowerBackend &) = delete;

    void request(PowerAction action, bool interactive, std::function<void(PowerResult)> done) override;
    // Connects to the system bus, so a timed request goes out at once.
    void prepare() override { connection(); }

private:
    void deliverLater(PowerResult result, std::function<void(PowerResult)> done);
    QDBusConnection &connection();
    void call(const QDBusMessage &message, std::function<void(const QDBusMessage &)> onReply);
    void explainByInhibitors(PowerResult result, const QString &lockType, std::function<void(PowerResult)> done);

    std::optional<QDBusConnection> bus_;
    int timeoutMs_;
    QPointer<QObject> anchor_;
};

} // namespace zax
