#pragma once
#include "power/PowerBackend.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QPointer>

#include <chrono>
#include <optional>
#include <string>

namespace zax {

// Asks systemd-logind on the system bus to power off, reboot, hibernate or
// end the caller's session. logind itself decides (through polkit) whether
// the user may do so and may show an authentication dialog, which waits for
// the user as long as they take: a request waits for logind's own answer,
// with no time limit. Should logind or the bus go away meanwhile, the bus
// says so and the request is refused as unreachable.
class LogindPowerBackend final : public PowerBackend {
public:
    // How long the question about inhibitor locks that explains a refusal
    // may take: logind answers it at once.
    static constexpr std::chrono::milliseconds kQueryTimeout{5000};

    // `parent` bounds the lifetime of pending requests: once it or this
    // backend is gone, outstanding replies are dropped without calling `done`.
    // Without `bus`, the system bus is connected on the first request.
    explicit LogindPowerBackend(QObject *parent, std::optional<QDBusConnection> bus = std::nullopt);
    ~LogindPowerBackend() override;

    LogindPowerBackend(const LogindPowerBackend &) = delete;
    LogindPowerBackend &operator=(const LogindPowerBackend &) = delete;

    void request(PowerAction action, bool interactive, std::function<void(PowerResult)> done) override;
    // logind's CanPowerOff, CanReboot or CanHibernate, then its list of
    // inhibitor locks; ending one's own session needs no asking.
    void check(PowerAction action, std::function<void(PowerCheck)> done) override;
    // Connects to the system bus, so a timed request goes out at once.
    void prepare() override { connection(); }

private:
    // A program holding a lock that blocks an action, as logind lists it.
    struct Blocker {
        std::string who, why;
    };

    void deliverLater(PowerResult result, std::function<void(PowerResult)> done);
    void later(std::function<void()> step);
    QDBusConnection &connection();
    void call(const QDBusMessage &message, int timeoutMs, std::function<void(const QDBusMessage &)> onReply);
    void explainByInhibitors(PowerResult result, const QString &lockType, std::function<void(PowerResult)> done);
    void findBlocker(const QString &lockType, std::function<void(std::optional<Blocker>)> done);

    std::optional<QDBusConnection> bus_;
    QPointer<QObject> anchor_;
};

} // namespace zax
