/*
 * Implements SingleInstance on Qt's local sockets. handOverToRunning first tries to reach a
 * running instance and returns true if one answers; otherwise it listens on path_ and returns
 * false. Each accepted connection gets a deadline timer and a readyRead handler that takes exactly
 * one line. "show" calls show_ and closes the connection; any other line goes, queued, to handle_,
 * whose reply writes the answer and closes. ask is the client side: it sends one line and collects
 * whatever comes back until the connection closes or time runs out.
 */
#include "qt/instance/SingleInstance.h"

#include "channel/Channel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

namespace zax {

namespace {

// Bounds each connect and each write wait, both in tellRunning and in ask.
constexpr int kConnectWaitMs = 500;
const QByteArray kShow = QByteArray::fromStdString(std::string(cli::kShowRequest) + "\n");
const QByteArray kMalformed = QByteArray::fromStdString(cli::encodeAnswer(cli::malformedRequest()));

// True as soon as anyone accepts the connection within kConnectWaitMs, whether or not the show
// line got written; with show false it only tests that someone listens.
bool tellRunning(const QString &path, bool show) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectWaitMs))
        return false;
    if (show) {
        socket.write(kShow);
        socket.waitForBytesWritten(kConnectWaitMs);
    }
    socket.disconnectFromServer();
    return true;
}

} // namespace

struct SingleInstance::Listener {
    QLocalServer server;
};

SingleInstance::SingleInstance(const QString &name) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // With no runtime folder, the bare name goes to QLocalServer and QLocalSocket as it is.
    path_ = folder.isEmpty() ? name : QDir(folder).filePath(name);
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::onShowRequested(std::function<void()> show) { show_ = std::move(show); }

void SingleInstance::onRequest(std::function<void(const std::string &, Reply)> handle) { handle_ = std::move(handle); }

SingleInstance::Asked SingleInstance::ask(const std::string &request, int waitMs) const {
    Asked asked;
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(kConnectWaitMs))
        return asked;
    asked.reached = true;
    socket.write(QByteArray::fromStdString(request + "\n"));
    socket.waitForBytesWritten(kConnectWaitMs);
    QElapsedTimer clock;
    clock.start();
    // Each wait gets only the time left: with waitMs 1000 and 300 ms gone, at most 700. The
    // readAll after the loop keeps bytes that arrived together with the close.
    while (socket.state() == QLocalSocket::ConnectedState && clock.elapsed() < waitMs) {
        if (socket.waitForReadyRead(static_cast<int>(waitMs - clock.elapsed())))
            asked.answer += socket.readAll().toStdString();
    }
    asked.answer += socket.readAll().toStdString();
    return asked;
}

bool SingleInstance::handOverToRunning(bool show) {
    if (tellRunning(path_, show))
        return true;
    auto listener = std::make_unique<Listener>();
    listener->server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!listener->server.listen(path_)) {
        // Two starts at once, or the socket of an instance that crashed.
        if (tellRunning(path_, show))
            return true;
        // Removes the old socket only after a second attempt to reach a running instance has
        // failed, so that the second listen can take the path.
        QLocalServer::removeServer(path_);
        if (!listener->server.listen(path_))
            return false; // start on our own all the same
    }
    QLocalServer &server = listener->server;
    QObject::connect(&server, &QLocalServer::newConnection, &server, [this, &server] {
        // Takes every pending connection, since one signal may stand for several.
        while (QLocalSocket *socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // Its request is read as its bytes come; a client still silent at
            // the deadline is answered with an error and dropped.
            auto *deadline = new QTimer(socket);
            deadline->setSingleShot(true);
            // Stops the timer and the readyRead handling first, so that nothing from this client
            // is acted on after the error answer.
            auto refuse = [socket, deadline] {
                deadline->stop();
                QObject::disconnect(socket, &QLocalSocket::readyRead, nullptr, nullptr);
                socket->write(kMalformed);
                socket->disconnectFromServer();
            };
            QObject::connect(deadline, &QTimer::timeout, socket, refuse);
            deadline->start(kRequestDeadlineMs);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, deadline, refuse] {
                // Without a whole line it waits for more bytes, but refuses once more than
                // kMaxRequestBytes are buffered without a line end.
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > kMaxRequestBytes)
                        refuse();
                    return;
                }
                // At most a request and its line end: a longer line is no request.
                const QByteArray read = socket->readLine(kMaxRequestBytes + 2);
                // A line longer than the limit comes back cut and without its line end, so it is
                // refused rather than handled as a shorter request.
                if (!read.endsWith('\n'))
                    return refuse();
                // Once a line is in, later bytes on this connection are ignored, so one connection
                // carries at most one request.
                deadline->stop();
                QObject::disconnect(socket, &QLocalSocket::readyRead, nullptr, nullptr);
                const QByteArray line = read.trimmed();
                if (line.toStdString() == cli::kShowRequest) {
                    if (show_)
                        show_();
                    socket->disconnectFromServer();
                    return;
                }
                if (!handle_) {
                    socket->write(kMalformed);
                    socket->disconnectFromServer();
                    return;
                }
                // The reply may come after the client has gone and its socket has been deleted;
                // the QPointer then turns the reply into nothing.
                const QPointer<QLocalSocket> alive(socket);
                // Queued, the handler runs after this readyRead slot has returned; with the socket
                // as context, the call is dropped if the socket is deleted first.
                QMetaObject::invokeMethod(
                    socket,
                    [this, alive, request = line.toStdString()] {
                        handle_(request, [alive](const std::string &answer) {
                            if (!alive)
                                return;
                            alive->write(QByteArray::fromStdString(answer));
                            alive->disconnectFromServer();
                        });
                    },
                    Qt::QueuedConnection);
            });
        }
    });
    // The server lives as long as this object does; false tells the caller to run as the instance.
    listener_ = std::move(listener);
    return false;
}

} // namespace zax
