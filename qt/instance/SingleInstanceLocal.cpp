#include "qt/instance/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace zax {

namespace {

constexpr int kConnectWaitMs = 500;
const QByteArray kShow = QByteArrayLiteral("show\n");

bool tellRunning(const QString &path) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectWaitMs))
        return false;
    socket.write(kShow);
    socket.waitForBytesWritten(kConnectWaitMs);
    socket.disconnectFromServer();
    return true;
}

} // namespace

struct SingleInstance::Listener {
    QLocalServer server;
};

SingleInstance::SingleInstance(const QString &name) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    path_ = folder.isEmpty() ? name : QDir(folder).filePath(name);
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::onShowRequested(std::function<void()> show) { show_ = std::move(show); }

bool SingleInstance::handOverToRunning() {
    if (tellRunning(path_))
        return true;
    auto listener = std::make_unique<Listener>();
    listener->server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!listener->server.listen(path_)) {
        // Two starts at once, or the socket of an instance that crashed.
        if (tellRunning(path_))
            return true;
        QLocalServer::removeServer(path_);
        if (!listener->server.listen(path_))
            return false; // start on our own all the same
    }
    QLocalServer &server = listener->server;
    QObject::connect(&server, &QLocalServer::newConnection, &server, [this, &server] {
        while (QLocalSocket *socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (socket->readAll().contains('\n') && show_)
                    show_();
            });
        }
    });
    listener_ = std::move(listener);
    return false;
}

} // namespace zax
