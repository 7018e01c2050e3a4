#pragma once
#include "channel/Channel.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace zax {

// One program per user session: a second start asks the running one to show
// its window and leaves. The two meet on a local socket in the user's private
// runtime folder; where there is none, every start simply runs on its own.
// Two implementations, chosen in qt/qt.cmake: POSIX sockets (no extra
// library on the way to the first window) and Qt's local sockets elsewhere.
//
// The socket also carries commands (the command line's): one request line,
// "show" or a command, and for a command an answer, after which the running
// one closes the connection. Only the same user may ask (the socket is the
// user's own, mode 0600, and the peer's uid is checked where the platform
// tells it); a request without its line end within kMaxRequestBytes or
// kRequestDeadlineMs, or from another user, is answered with an error and
// goes no further. Requests are read as their bytes come, never waited for:
// no client, however slow, holds up the program.
class SingleInstance {
public:
    // `name` names the socket; tests give their own.
    explicit SingleInstance(const QString &name = QStringLiteral("zax-shutdown"));
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    static constexpr int kMaxRequestBytes = static_cast<int>(cli::kMaxRequest);
    // A request follows its connection at once; a client still silent after
    // this long is dropped.
    static constexpr int kRequestDeadlineMs = 2000;
    using Reply = std::function<void(const std::string &answer)>;

    // True when another instance runs and has been asked to show itself
    // (with `show`; otherwise it is told nothing): this one should end.
    // Otherwise this one now listens for later starts.
    bool handOverToRunning(bool show = true);
    // What to do when a later start asks (called on the event loop).
    void onShowRequested(std::function<void()> show);
    // A later start's command: `handle` answers it through `reply`, at once
    // or later, on the event loop; a reply never given closes the
    // connection without an answer.
    void onRequest(std::function<void(const std::string &request, Reply reply)> handle);

    // Sends one request line to the running instance and waits up to
    // `waitMs` for its answer, until it closes the connection.
    struct Asked {
        bool reached = false; // someone listened
        std::string answer;   // what it said ("" for nothing)
    };
    Asked ask(const std::string &request, int waitMs) const;

    // The socket's full path ("" when there is no private folder for it).
    const QString &path() const { return path_; }

private:
    struct Listener;

    QString path_;
    std::function<void()> show_;
    std::function<void(const std::string &, Reply)> handle_;
    std::unique_ptr<Listener> listener_;
};

} // namespace zax
