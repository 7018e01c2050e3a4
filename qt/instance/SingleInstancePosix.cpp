#include "qt/instance/SingleInstance.h"

#include "channel/Channel.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zax {

namespace {

const std::string kShow = std::string(cli::kShowRequest) + "\n";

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

// An accepted connection until its request line is in. Its bytes are read as
// they come, on the event loop, and never waited for: a client that is slow,
// stopped or silent holds up no click and no beat; at the deadline it is
// answered with an error and dropped.
class Reader : public QObject {
public:
    // `done` gets the line without its end, or none (too long, ended early,
    // past the deadline); the reader is deleted afterwards, closing the
    // connection unless `done` took it (release).
    using Done = std::function<void(Reader &, const std::optional<std::string> &line)>;

    Reader(int fd, QObject *parent, Done done)
        : QObject(parent), fd_(fd), notifier_(fd, QSocketNotifier::Read), done_(std::move(done)) {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { readable(); });
        deadline_.setSingleShot(true);
        connect(&deadline_, &QTimer::timeout, this, [this] { finish(std::nullopt); });
        deadline_.start(SingleInstance::kRequestDeadlineMs);
    }
    ~Reader() override {
        notifier_.setEnabled(false);
        if (fd_ >= 0)
            ::close(fd_);
    }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    int fd() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    void readable() {
        char buffer[512];
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof(buffer), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return; // the rest when it comes
            if (n <= 0)
                return finish(std::nullopt); // closed or failed before its line end
            got_.append(buffer, static_cast<std::size_t>(n));
            const std::size_t newline = got_.find('\n');
            if (newline != std::string::npos)
                return finish(newline <= limit() ? std::optional<std::string>(got_.substr(0, newline)) : std::nullopt);
            if (got_.size() > limit())
                return finish(std::nullopt);
        }
    }
    void finish(const std::optional<std::string> &line) {
        if (finished_)
            return;
        finished_ = true;
        notifier_.setEnabled(false);
        deadline_.stop();
        done_(*this, line);
        deleteLater();
    }
    static std::size_t limit() { return SingleInstance::kMaxRequestBytes; }

    int fd_;
    std::string got_;
    bool finished_ = false;
    QSocketNotifier notifier_;
    QTimer deadline_;
    Done done_;
};

// Back to blocking for the answer: a few lines, far less than the socket
// takes at once, so that sending it never waits.
void makeBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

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
    QObject readers; // the connections whose request is not in yet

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
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this] {
        const int fd = ::accept4(listener_->fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        if (!sameUser(fd)) {
            sendAll(fd, kOtherUser);
            ::close(fd);
            return;
        }
        new Reader(fd, &listener_->readers, [this](Reader &reader, const std::optional<std::string> &line) {
            if (line && *line == cli::kShowRequest) {
                if (show_)
                    show_();
                return;
            }
            if (!line || !handle_) {
                sendAll(reader.fd(), kMalformed);
                return;
            }
            auto client = std::make_shared<Client>(reader.release());
            makeBlocking(client->fd);
            // Handled once this activation has returned: the command may wait
            // in loops of its own, which must not take the next one inside it.
            QMetaObject::invokeMethod(
                &listener_->readers,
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
    });
    listener_ = std::move(listener);
    return false;
}

} // namespace zax
