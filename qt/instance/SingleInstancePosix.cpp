#include "qt/instance/SingleInstance.h"

#include "channel/Channel.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <cstdio>

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zax {

namespace {

const std::string kShow = std::string(cli::kShowRequest) + "\n";
// A request follows its connection at once: a peer that takes longer is gone.
constexpr int kRequestWaitMs = 500;

// Where a runtime folder that cannot take the socket sends it: the folder Qt
// itself uses when XDG_RUNTIME_DIR is unset, so every start that meets the
// same trouble meets at the same place. Empty when that folder is not the
// user's own and private either.
QString fallbackFolder() {
    const passwd *user = ::getpwuid(::geteuid());
    const QString name = user && user->pw_name ? QFile::decodeName(user->pw_name) : QString::number(::geteuid());
    const QString folder = QDir::tempPath() + QStringLiteral("/runtime-") + name;
    const QByteArray path = QFile::encodeName(folder);
    ::mkdir(path.constData(), S_IRWXU);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & (S_IRWXG | S_IRWXO)) != 0 || ::access(path.constData(), W_OK | X_OK) != 0)
        return {};
    return folder;
}

// The user's runtime folder if a socket can be made there, else the
// fallback; says once on stderr why it did not take the usual one, since a
// second start that cannot find this one runs beside it.
QString socketFolder() {
    static const QString chosen = [] {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (!folder.isEmpty() && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0)
            return folder;
        const int why = errno;
        const QString fallback = fallbackFolder();
        std::fputs(cli::runtimeFolderUnusable(folder.toStdString(), why, fallback.toStdString()).c_str(), stderr);
        return fallback;
    }();
    return chosen;
}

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

int connectTo(const sockaddr_un &address) {
    const int fd = unixSocket();
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const std::string &bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Says "show" to whoever listens at `address`; false when nobody does.
bool tellRunning(const sockaddr_un &address, bool show) {
    const int fd = connectTo(address);
    if (fd < 0)
        return false;
    const bool told = !show || sendAll(fd, kShow);
    ::close(fd);
    return told;
}

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Reads until the line end, the limit or the end of the wait; the line
// without its end, or nothing.
std::optional<std::string> readLine(int fd, std::size_t limit, int waitMs) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(waitMs);
    std::string got;
    char buffer[128];
    while (got.size() <= limit) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, msLeft(end)) != 1)
            return std::nullopt;
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        got.append(buffer, static_cast<std::size_t>(n));
        const std::size_t newline = got.find('\n');
        if (newline != std::string::npos)
            return newline <= limit ? std::optional<std::string>(got.substr(0, newline)) : std::nullopt;
    }
    return std::nullopt;
}

bool sameUser(int fd) {
#ifdef SO_PEERCRED
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    return ::getpeereid(fd, &uid, &gid) == 0 && uid == ::getuid();
#endif
}

const std::string kMalformed = cli::encodeAnswer(cli::malformedRequest());
const std::string kOtherUser = cli::encodeAnswer(cli::otherUsersRequest());

// An accepted connection until its answer: closed once answered, or when
// the last reply that could answer it is gone.
struct Client {
    explicit Client(int f) : fd(f) {}
    ~Client() { ::close(fd); }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;
    int fd;
    bool answered = false;
};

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
    const QString folder = socketFolder();
    if (!folder.isEmpty())
        path_ = QDir(folder).filePath(name);
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::onShowRequested(std::function<void()> show) { show_ = std::move(show); }

void SingleInstance::onRequest(std::function<void(const std::string &, Reply)> handle) { handle_ = std::move(handle); }

SingleInstance::Asked SingleInstance::ask(const std::string &request, int waitMs) const {
    Asked asked;
    sockaddr_un address{};
    if (path_.isEmpty() || !addressOf(path_, address))
        return asked;
    const int fd = connectTo(address);
    if (fd < 0)
        return asked;
    asked.reached = true;
    if (sendAll(fd, request + "\n")) {
        ::shutdown(fd, SHUT_WR);
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(waitMs);
        char buffer[512];
        for (;;) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, msLeft(end)) != 1)
                break;
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            asked.answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return asked;
}

bool SingleInstance::handOverToRunning(bool show) {
    sockaddr_un address{};
    if (path_.isEmpty() || !addressOf(path_, address))
        return false;
    if (tellRunning(address, show))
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
        if (tellRunning(address, show))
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
    QSocketNotifier *notifier = listener->notifier.get();
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, notifier] {
        const int fd = ::accept4(listener_->fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        auto client = std::make_shared<Client>(fd);
        if (!sameUser(fd)) {
            sendAll(fd, kOtherUser);
            return;
        }
        const std::optional<std::string> line = readLine(fd, kMaxRequestBytes, kRequestWaitMs);
        if (line && *line == cli::kShowRequest) {
            if (show_)
                show_();
            return;
        }
        if (!line || !handle_) {
            sendAll(fd, kMalformed);
            return;
        }
        // Handled once this activation has returned: the command may wait
        // in loops of its own, which must not take the next one inside it.
        QMetaObject::invokeMethod(
            notifier,
            [this, client, request = *line] {
                handle_(request, [client](const std::string &answer) {
                    if (client->answered)
                        return;
                    client->answered = true;
                    sendAll(client->fd, answer);
                    ::shutdown(client->fd, SHUT_RDWR);
                });
            },
            Qt::QueuedConnection);
    });
    listener_ = std::move(listener);
    return false;
}

} // namespace zax
