#include "qt/instance/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zax {

namespace {

constexpr char kShow[] = "show\n";

bool addressOf(const QString &path, sockaddr_un &address) {
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.isEmpty() || static_cast<std::size_t>(bytes.size()) >= sizeof(address.sun_path))
        return false;
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return true;
}

int unixSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); }

// Says "show" to whoever listens at `address`; false when nobody does.
bool tellRunning(const sockaddr_un &address) {
    const int fd = unixSocket();
    if (fd < 0)
        return false;
    bool told = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    if (told)
        told = ::send(fd, kShow, sizeof(kShow) - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof(kShow) - 1);
    ::close(fd);
    return told;
}

} // namespace

struct SingleInstance::Listener {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::string boundPath;

    ~Listener() {
        notifier.reset();
        if (fd >= 0) {
            ::close(fd);
            ::unlink(boundPath.c_str());
        }
    }
};

SingleInstance::SingleInstance(const QString &name) {
    // The runtime folder is the user's own (mode 0700): nobody else can
    // answer in the running instance's place, or ask it anything.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!folder.isEmpty())
        path_ = QDir(folder).filePath(name);
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::onShowRequested(std::function<void()> show) { show_ = std::move(show); }

bool SingleInstance::handOverToRunning() {
    sockaddr_un address{};
    if (path_.isEmpty() || !addressOf(path_, address))
        return false;
    if (tellRunning(address))
        return true;
    auto listener = std::make_unique<Listener>();
    listener->fd = unixSocket();
    if (listener->fd < 0)
        return false;
    const auto *sa = reinterpret_cast<const sockaddr *>(&address);
    if (::bind(listener->fd, sa, sizeof(address)) != 0) {
        if (errno != EADDRINUSE)
            return false; // start on our own all the same
        // Two starts at once, or the socket of an instance that crashed.
        if (tellRunning(address))
            return true;
        ::unlink(address.sun_path);
        if (::bind(listener->fd, sa, sizeof(address)) != 0)
            return false;
    }
    ::chmod(address.sun_path, S_IRUSR | S_IWUSR);
    if (::listen(listener->fd, 4) != 0)
        return false;
    listener->boundPath = address.sun_path;
    listener->notifier = std::make_unique<QSocketNotifier>(listener->fd, QSocketNotifier::Read);
    QObject::connect(listener->notifier.get(), &QSocketNotifier::activated, listener->notifier.get(), [this] {
        const int client = ::accept4(listener_->fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        // The message is tiny and follows the connection at once.
        char buffer[16] = {};
        pollfd ready{client, POLLIN, 0};
        const ssize_t got = ::poll(&ready, 1, 500) == 1 ? ::recv(client, buffer, sizeof(buffer) - 1, 0) : -1;
        ::close(client);
        if (got > 0 && std::strchr(buffer, '\n') && show_)
            show_();
    });
    listener_ = std::move(listener);
    return false;
}

} // namespace zax
