// One program per session: a second start hands over to the first.
#include "qt/instance/SingleInstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zax::test {
namespace {

// Each test takes a fresh name, so its instances meet only one another; instances made with one
// name share one path, which the stale-file test relies on.
QString uniqueName() { return QStringLiteral("zax-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Runs the event loop in slices of at most 20 ms until done holds or ms has passed, then asks done
// once more, so a condition met in the last slice still counts; with a predicate that is never
// true it is a plain wait that keeps serving.
bool spinUntil(const std::function<bool()> &done, int ms = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(SingleInstance, ASecondStartAsksTheFirstToShowItselfAndLeaves) {
    const QString name = uniqueName();
    SingleInstance first(name);
    ASSERT_FALSE(first.path().isEmpty());
    int shown = 0;
    first.onShowRequested([&] { ++shown; });
    // False means no running instance answered, so this one becomes the running one and serves
    // later starts.
    EXPECT_FALSE(first.handOverToRunning()) << "nothing runs yet: the first one starts";

    for (int start = 1; start <= 2; ++start) {
        SingleInstance later(name);
        EXPECT_TRUE(later.handOverToRunning());
        // Equality rather than at-least, so a start delivered twice makes shown overshoot and the
        // wait time out.
        EXPECT_TRUE(spinUntil([&] { return shown == start; })) << "start " << start;
    }
}

TEST(SingleInstance, TheSocketOfACrashedInstanceDoesNotKeepTheProgramFromStarting) {
    const QString name = uniqueName();
    // Made only for its path: an ordinary empty file is written where the socket goes, as an
    // instance that died without removing it would leave.
    SingleInstance probe(name);
    QFile stale(probe.path());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    SingleInstance first(name);
    // The leftover file must not pass for a running instance: this one still takes over and
    // serves.
    EXPECT_FALSE(first.handOverToRunning());
    int shown = 0;
    first.onShowRequested([&] { ++shown; });
    SingleInstance later(name);
    EXPECT_TRUE(later.handOverToRunning());
    EXPECT_TRUE(spinUntil([&] { return shown == 1; }));
}

// Asks on another thread while this one runs the event loop the running
// instance answers on.
SingleInstance::Asked askWhileServing(const SingleInstance &asker, const std::string &request) {
    // ask blocks, so it runs on another thread while this one spins the loop the running instance
    // answers on; asker and request are captured by reference, which holds because get() is
    // reached before returning.
    auto asked = std::async(std::launch::async, [&] { return asker.ask(request, 3000); });
    // The 5000 ms outlasts ask's own 3000 ms limit, so the future is normally ready before get().
    spinUntil([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 5000);
    return asked.get();
}

TEST(SingleInstance, ACommandIsHandedToTheRunningOneAndItsAnswerComesBack) {
    const QString name = uniqueName();
    SingleInstance first(name);
    std::vector<std::string> requests;
    int shown = 0;
    first.onShowRequested([&] { ++shown; });
    first.onRequest([&](const std::string &request, SingleInstance::Reply reply) {
        requests.push_back(request);
        // Reply is copied into the timer and called after the handler has returned, so an answer
        // need not come from inside the handler.
        if (request == "later") // answered on a later turn of the loop
            QTimer::singleShot(10, [reply] { reply("status 0\nout done later\n"); });
        else if (request != "never")
            reply("status 2\nerr refused: " + request + "\n");
    });
    ASSERT_FALSE(first.handOverToRunning());
    struct stat mode {};
    ASSERT_EQ(::stat(QFile::encodeName(first.path()).constData(), &mode), 0);
    // The mask 077 takes the group and other permission bits; all must be clear.
    EXPECT_EQ(mode.st_mode & 077, 0u) << "the user's own";

    SingleInstance asker(name);
    const SingleInstance::Asked refused = askWhileServing(asker, "command shutdown 25:00");
    EXPECT_TRUE(refused.reached);
    EXPECT_EQ(refused.answer, "status 2\nerr refused: command shutdown 25:00\n");
    EXPECT_EQ(askWhileServing(asker, "later").answer, "status 0\nout done later\n");
    // A reply never given: the connection closes without an answer.
    const SingleInstance::Asked dropped = askWhileServing(asker, "never");
    // Reached but empty: the running one took the request, and the connection closed without a
    // reply.
    EXPECT_TRUE(dropped.reached);
    EXPECT_EQ(dropped.answer, "");
    EXPECT_EQ(requests, (std::vector<std::string>{"command shutdown 25:00", "later", "never"}));
    EXPECT_EQ(shown, 0) << "a command is not a plain start";

    // Longer than a request may be: an error, and the handler never sees it.
    const SingleInstance::Asked tooLong =
        askWhileServing(asker, "command shutdown " + std::string(SingleInstance::kMaxRequestBytes, '1'));
    EXPECT_TRUE(tooLong.answer.starts_with("status 2\nerr ")) << tooLong.answer;
    EXPECT_EQ(requests.size(), 3u);

    // "show" gets an empty answer and goes to the show callback rather than the request handler.
    EXPECT_EQ(askWhileServing(asker, "show").answer, "");
    EXPECT_TRUE(spinUntil([&] { return shown == 1; }));
}

// A client of the socket as a test drives it: connected, then sending what
// and when the test says.
class RawClient {
public:
    // The address is zero-filled first, so the path bytes copied without their terminator are
    // followed by zeros.
    explicit RawClient(const QString &path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = QFile::encodeName(path);
        std::memcpy(address.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    }
    // Copying is deleted, so each descriptor is closed by exactly one client, even when connect
    // failed.
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    bool connected() const { return connected_; }
    void send(const std::string &bytes) const {
        // A short send fails the test at once instead of leaving a partial request behind.
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    }
    // Takes in what has come without waiting; whether the other end has closed.
    bool take() {
        char buffer[512];
        for (;;) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 0) != 1)
                return false;
            const ssize_t n = ::recv(fd_, buffer, sizeof(buffer), 0);
            if (n <= 0)
                return true;
            got.append(buffer, static_cast<std::size_t>(n));
        }
    }
    std::string got;

private:
    int fd_;
    bool connected_ = false;
};

// The silent client connects and never sends; the slow one sends its request in pieces with 50 ms
// of serving between them.
TEST(SingleInstance, ASlowOrSilentClientHoldsUpNoOther) {
    const QString name = uniqueName();
    SingleInstance first(name);
    std::vector<std::string> requests;
    first.onRequest([&](const std::string &request, SingleInstance::Reply reply) {
        requests.push_back(request);
        reply("status 0\nout " + request + "\n");
    });
    ASSERT_FALSE(first.handOverToRunning());

    RawClient silent(first.path());
    ASSERT_TRUE(silent.connected());
    // A request that comes a few bytes at a time is put together.
    RawClient slow(first.path());
    ASSERT_TRUE(slow.connected());
    slow.send("comm");
    spinUntil([] { return false; }, 50);
    slow.send("and st");
    spinUntil([] { return false; }, 50);

    SingleInstance asker(name);
    // Answered while both raw clients are still pending, so neither one blocks the server.
    EXPECT_EQ(askWhileServing(asker, "command status").answer, "status 0\nout command status\n");
    EXPECT_FALSE(silent.take()) << "the silent one is still waited for";
    EXPECT_EQ(silent.got, "");

    // "comm", "and st" and "atus\n" make one request; the newline ends it and is not part of what
    // the handler gets.
    slow.send("atus\n");
    // True once the server has replied and closed.
    EXPECT_TRUE(spinUntil([&] { return slow.take(); }));
    EXPECT_EQ(slow.got, "status 0\nout command status\n");
    EXPECT_EQ(requests, (std::vector<std::string>{"command status", "command status"}));

    // At the deadline the silent one is told so and dropped; it was never a request.
    EXPECT_TRUE(spinUntil([&] { return silent.take(); }, SingleInstance::kRequestDeadlineMs + 3000));
    EXPECT_TRUE(silent.got.starts_with("status 2\nerr ")) << silent.got;
    EXPECT_EQ(requests.size(), 2u);
}

TEST(SingleInstance, WithNoneRunningACommandReachesNobody) {
    SingleInstance asker(uniqueName());
    // Under a fresh name nobody listens, so ask reports not reached within its 500 ms limit.
    EXPECT_FALSE(asker.ask("command status", 500).reached);
}

} // namespace
} // namespace zax::test
