#include "power/logind/LogindPowerBackend.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <optional>
#include <utility>

namespace zax {
namespace {

constexpr auto kService = "org.freedesktop.login1";
constexpr auto kManagerPath = "/org/freedesktop/login1";
constexpr auto kManagerInterface = "org.freedesktop.login1.Manager";
// "auto" resolves to the session of the calling process.
constexpr auto kSessionPath = "/org/freedesktop/login1/session/auto";
constexpr auto kSessionInterface = "org.freedesktop.login1.Session";

std::string describe(const QDBusError &error)
{
    return (error.name() + QStringLiteral(": ") + error.message()).toStdString();
}

PowerResult failure(std::string reason)
{
    return PowerResult{false, std::move(reason)};
}

std::optional<QDBusMessage> messageFor(PowerAction action, bool interactive)
{
    const char *managerMethod = nullptr;
    switch (action) {
    case PowerAction::Shutdown:
        managerMethod = "PowerOff";
        break;
    case PowerAction::Restart:
        managerMethod = "Reboot";
        break;
    case PowerAction::Hibernate:
        managerMethod = "Hibernate";
        break;
    case PowerAction::LogOff:
        return QDBusMessage::createMethodCall(QString::fromLatin1(kService),
                                              QString::fromLatin1(kSessionPath),
                                              QString::fromLatin1(kSessionInterface),
                                              QStringLiteral("Terminate"));
    }
    if (managerMethod == nullptr)
        return std::nullopt;
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kManagerPath),
        QString::fromLatin1(kManagerInterface), QString::fromLatin1(managerMethod));
    message << interactive;
    return message;
}

} // namespace

LogindPowerBackend::LogindPowerBackend(QObject *parent, std::chrono::milliseconds timeout,
                                       QDBusConnection bus)
    : bus_(std::move(bus)),
      timeoutMs_(static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
          timeout.count(), 1, 6 * 60 * 60 * 1000))),
      anchor_(new QObject(parent))
{
}

LogindPowerBackend::~LogindPowerBackend()
{
    // Without a parent the anchor is ours; with one it may already be gone.
    delete anchor_.data();
}

void LogindPowerBackend::deliverLater(PowerResult result, std::function<void(PowerResult)> done)
{
    if (!done || anchor_.isNull())
        return;
    QMetaObject::invokeMethod(
        anchor_.data(),
        [done = std::move(done), result = std::move(result)]() { done(result); },
        Qt::QueuedConnection);
}

void LogindPowerBackend::request(PowerAction action, bool interactive,
                                 std::function<void(PowerResult)> done)
{
    const std::optional<QDBusMessage> message = messageFor(action, interactive);
    if (!message) {
        deliverLater(failure("org.freedesktop.DBus.Error.NotSupported: unknown power action code "
                             + std::to_string(static_cast<int>(action))),
                     std::move(done));
        return;
    }
    if (!bus_.isConnected()) {
        const QDBusError error = bus_.lastError();
        deliverLater(failure(error.isValid()
                                 ? describe(error)
                                 : std::string("org.freedesktop.DBus.Error.Disconnected: "
                                               "not connected to the system bus")),
                     std::move(done));
        return;
    }
    if (anchor_.isNull())
        return;

    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(*message, timeoutMs_), anchor_.data());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, anchor_.data(),
                     [done = std::move(done)](QDBusPendingCallWatcher *finished) {
                         const QDBusPendingReply<> reply = *finished;
                         // Detach first: `done` may well destroy this backend.
                         finished->setParent(nullptr);
                         finished->deleteLater();
                         if (!done)
                             return;
                         if (reply.isError())
                             done(failure(describe(reply.error())));
                         else
                             done(PowerResult{});
                     });
}

// This file is the platform's backend when CMake picks it (power/power.cmake).
std::unique_ptr<PowerBackend> makePlatformPowerBackend(QObject *parent) {
    return std::make_unique<LogindPowerBackend>(parent);
}

} // namespace zax
