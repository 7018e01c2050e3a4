#include "power/logind/LogindPowerBackend.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>
#include <QObject>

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

// libdbus's "no timeout": a power request waits for logind's answer however
// long the user takes at the authorisation prompt.
constexpr int kNoTimeout = 0x7fffffff;

PowerResult refused(PowerRefusal refusal, const QString &message) {
    return PowerResult{false, message.toStdString(), refusal, {}, {}};
}

// What logind's error names mean for the user; everything else passes on
// the platform's message alone.
PowerRefusal refusalOf(const QDBusMessage &reply) {
    const QDBusError error(reply);
    const QString name = error.name();
    auto is = [&](const char *candidate) { return name == QLatin1String(candidate); };
    if (is("org.freedesktop.DBus.Error.AccessDenied") || is("org.freedesktop.PolicyKit1.Error.NotAuthorized") ||
        is("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired") ||
        is("org.freedesktop.DBus.Error.AuthFailed"))
        return PowerRefusal::NotAuthorized;
    if (is("org.freedesktop.login1.BlockedByInhibitorLock"))
        return PowerRefusal::Inhibited;
    if (is("org.freedesktop.login1.SleepVerbNotSupported") || is("org.freedesktop.DBus.Error.NotSupported"))
        return error.message().contains(QLatin1String("swap"), Qt::CaseInsensitive) ? PowerRefusal::NotEnoughSwap
                                                                                    : PowerRefusal::NotSupported;
    if (is("org.freedesktop.DBus.Error.ServiceUnknown") || is("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        is("org.freedesktop.DBus.Error.NoServer") || is("org.freedesktop.DBus.Error.Disconnected") ||
        is("org.freedesktop.DBus.Error.SpawnFailed") || is("org.freedesktop.DBus.Error.SpawnServiceNotFound") ||
        is("org.freedesktop.DBus.Error.NotConnected"))
        return PowerRefusal::Unreachable;
    // No reply that logind did not send itself: it left the bus before
    // answering (the bus says so), or the connection to the bus broke (the
    // library says so); the call has no time limit of its own.
    if (is("org.freedesktop.DBus.Error.NoReply")) {
        const QString sender = reply.service();
        const bool fromBus = sender.isEmpty() || sender == QLatin1String("org.freedesktop.DBus");
        return fromBus ? PowerRefusal::Unreachable : PowerRefusal::NoAnswer;
    }
    // logind's own answer that something it asked in turn took too long.
    if (is("org.freedesktop.DBus.Error.Timeout") || is("org.freedesktop.DBus.Error.TimedOut"))
        return PowerRefusal::NoAnswer;
    return PowerRefusal::Other;
}

// The inhibitor lock type that can block an action.
const char *lockTypeOf(PowerAction action) {
    switch (action) {
    case PowerAction::Shutdown:
    case PowerAction::Restart: return "shutdown";
    case PowerAction::Hibernate: return "sleep";
    case PowerAction::LogOff: break;
    }
    return nullptr;
}

// logind's question whether an action could be done; none to ask for ending
// one's own session.
const char *canMethodOf(PowerAction action) {
    switch (action) {
    case PowerAction::Shutdown: return "CanPowerOff";
    case PowerAction::Restart: return "CanReboot";
    case PowerAction::Hibernate: return "CanHibernate";
    case PowerAction::LogOff: break;
    }
    return nullptr;
}

// logind answers "yes", "challenge" (polkit will ask for a password), "no"
// (polkit will refuse) or "na" (the machine cannot do it).
PowerAvailability availabilityOf(const QDBusMessage &reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return PowerAvailability::Unknown;
    const QString answer = reply.arguments().constFirst().toString();
    if (answer == QLatin1String("yes"))
        return PowerAvailability::Yes;
    if (answer == QLatin1String("challenge"))
        return PowerAvailability::Challenge;
    if (answer == QLatin1String("no"))
        return PowerAvailability::NotAllowed;
    if (answer == QLatin1String("na"))
        return PowerAvailability::NotAvailable;
    return PowerAvailability::Unknown;
}

std::optional<QDBusMessage> messageFor(PowerAction action, bool interactive) {
    const char *managerMethod = nullptr;
    switch (action) {
    case PowerAction::Shutdown: managerMethod = "PowerOff"; break;
    case PowerAction::Restart: managerMethod = "Reboot"; break;
    case PowerAction::Hibernate: managerMethod = "Hibernate"; break;
    case PowerAction::LogOff:
        return QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kSessionPath),
                                              QString::fromLatin1(kSessionInterface), QStringLiteral("Terminate"));
    }
    if (managerMethod == nullptr)
        return std::nullopt;
    QDBusMessage message =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kManagerPath),
                                       QString::fromLatin1(kManagerInterface), QString::fromLatin1(managerMethod));
    message << interactive;
    return message;
}

} // namespace

LogindPowerBackend::LogindPowerBackend(QObject *parent, std::optional<QDBusConnection> bus)
    : bus_(std::move(bus)), anchor_(new QObject(parent)) {}

LogindPowerBackend::~LogindPowerBackend() {
    // Without a parent the anchor is ours; with one it may already be gone.
    delete anchor_.data();
}

void LogindPowerBackend::deliverLater(PowerResult result, std::function<void(PowerResult)> done) {
    if (done)
        later([done = std::move(done), result = std::move(result)]() { done(result); });
}

void LogindPowerBackend::later(std::function<void()> step) {
    if (!anchor_.isNull())
        QMetaObject::invokeMethod(anchor_.data(), std::move(step), Qt::QueuedConnection);
}

void LogindPowerBackend::request(PowerAction action, bool interactive, std::function<void(PowerResult)> done) {
    const std::optional<QDBusMessage> message = messageFor(action, interactive);
    if (!message) {
        deliverLater(refused(PowerRefusal::NotSupported,
                             QStringLiteral("unknown power action code %1").arg(static_cast<int>(action))),
                     std::move(done));
        return;
    }
    QDBusConnection &bus = connection();
    if (!bus.isConnected()) {
        const QDBusError error = bus.lastError();
        deliverLater(refused(PowerRefusal::Unreachable,
                             error.isValid() ? error.message() : QStringLiteral("not connected to the system bus")),
                     std::move(done));
        return;
    }
    if (anchor_.isNull())
        return;
    call(*message, kNoTimeout, [this, action, done = std::move(done)](const QDBusMessage &reply) mutable {
        if (reply.type() != QDBusMessage::ErrorMessage) {
            done(PowerResult{});
            return;
        }
        PowerResult result = refused(refusalOf(reply), reply.errorMessage());
        const char *lockType = lockTypeOf(action);
        if (!lockType || (result.refusal != PowerRefusal::NotAuthorized && result.refusal != PowerRefusal::Inhibited)) {
            done(std::move(result));
            return;
        }
        // A refusal may come from another program's lock (the user may not
        // override it): name that program, as logind lists it.
        explainByInhibitors(std::move(result), QString::fromLatin1(lockType), std::move(done));
    });
}

QDBusConnection &LogindPowerBackend::connection() {
    // Connected on first use: the system bus is never on the way to the first window.
    if (!bus_)
        bus_ = QDBusConnection::systemBus();
    return *bus_;
}

void LogindPowerBackend::call(const QDBusMessage &message, int timeoutMs,
                              std::function<void(const QDBusMessage &)> onReply) {
    auto *watcher = new QDBusPendingCallWatcher(connection().asyncCall(message, timeoutMs), anchor_.data());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, anchor_.data(),
                     [onReply = std::move(onReply)](QDBusPendingCallWatcher *finished) {
                         const QDBusMessage reply = finished->reply();
                         // Detach first: the reply's handler may well destroy this backend.
                         finished->setParent(nullptr);
                         finished->deleteLater();
                         onReply(reply);
                     });
}

void LogindPowerBackend::explainByInhibitors(PowerResult result, const QString &lockType,
                                             std::function<void(PowerResult)> done) {
    findBlocker(lockType, [result = std::move(result), done = std::move(done)](std::optional<Blocker> blocker) mutable {
        if (blocker) {
            result.refusal = PowerRefusal::Inhibited;
            result.holder = std::move(blocker->who);
            result.holderWhy = std::move(blocker->why);
        }
        done(std::move(result));
    });
}

void LogindPowerBackend::findBlocker(const QString &lockType, std::function<void(std::optional<Blocker>)> done) {
    const QDBusMessage list =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kManagerPath),
                                       QString::fromLatin1(kManagerInterface), QStringLiteral("ListInhibitors"));
    call(list, static_cast<int>(kQueryTimeout.count()), [lockType, done = std::move(done)](const QDBusMessage &reply) {
        std::optional<Blocker> found;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            // a(ssssuu): what, who, why, mode, uid, pid.
            const QDBusArgument inhibitors = reply.arguments().constFirst().value<QDBusArgument>();
            inhibitors.beginArray();
            while (!inhibitors.atEnd()) {
                QString what, who, why, mode;
                uint uid = 0, pid = 0;
                inhibitors.beginStructure();
                inhibitors >> what >> who >> why >> mode >> uid >> pid;
                inhibitors.endStructure();
                if (mode == QLatin1String("block") && what.split(QLatin1Char(':')).contains(lockType)) {
                    found = Blocker{who.toStdString(), why.toStdString()};
                    break;
                }
            }
            inhibitors.endArray();
        }
        done(std::move(found));
    });
}

void LogindPowerBackend::check(PowerAction action, std::function<void(PowerCheck)> done) {
    const char *method = canMethodOf(action);
    const char *lockType = lockTypeOf(action);
    if (method == nullptr || lockType == nullptr) {
        later([done = std::move(done), action] {
            done(PowerCheck{action == PowerAction::LogOff ? PowerAvailability::Yes : PowerAvailability::NotAvailable});
        });
        return;
    }
    if (!connection().isConnected()) {
        // The request itself will say that logind cannot be reached.
        later([done = std::move(done)] { done(PowerCheck{}); });
        return;
    }
    if (anchor_.isNull())
        return;
    const QDBusMessage can =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kManagerPath),
                                       QString::fromLatin1(kManagerInterface), QString::fromLatin1(method));
    call(can, static_cast<int>(kQueryTimeout.count()),
         [this, lockType = QString::fromLatin1(lockType), done = std::move(done)](const QDBusMessage &reply) mutable {
             PowerCheck answer{availabilityOf(reply)};
             if (answer.availability == PowerAvailability::NotAvailable ||
                 answer.availability == PowerAvailability::NotAllowed) {
                 done(std::move(answer));
                 return;
             }
             findBlocker(lockType,
                         [answer = std::move(answer), done = std::move(done)](std::optional<Blocker> blocker) mutable {
                             if (blocker) {
                                 answer.inhibited = true;
                                 answer.holder = std::move(blocker->who);
                                 answer.holderWhy = std::move(blocker->why);
                             }
                             done(std::move(answer));
                         });
         });
}

// This file is the platform's backend when CMake picks it (power/power.cmake).
std::unique_ptr<PowerBackend> makePlatformPowerBackend(QObject *parent) {
    return std::make_unique<LogindPowerBackend>(parent);
}

} // namespace zax
