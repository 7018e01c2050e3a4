#pragma once
#include <functional>
#include <memory>
#include <string>

namespace zax::w32 {

// One program per user session: a second start asks the running one to show
// its window and leaves. The running one holds a named mutex in the session's
// namespace and listens on a named pipe whose name carries the session and
// the user, whose access list lets only that user in, which refuses remote
// clients, and whose every client is checked to be the same user.
//
// The pipe also carries commands (the command line's): one request line,
// "show" or a command, and for a command an answer, after which the running
// one closes the connection. A request without its line end within
// cli::kMaxRequest, or from another user, is answered with an error and goes
// no further.
class SingleInstance {
public:
    // `name` names the mutex and the pipe; tests give their own.
    explicit SingleInstance(std::wstring name = L"zax-shutdown");
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    using Reply = std::function<void(const std::string &answer)>;
    // Runs a call on the program's thread (Win32Runtime::post).
    using Post = std::function<void(std::function<void()>)>;

    // True when another instance runs and has been asked to show itself
    // (with `show`; otherwise it is told nothing): this one should end.
    bool handOverToRunning(bool show = true);
    // Listens for later starts: `show` for a second start, `handle` for a
    // command, which answers it through `reply` (at once or later); both run
    // on the program's thread through `post`.
    void listen(Post post, std::function<void()> show, std::function<void(const std::string &, Reply)> handle);

    // Sends one request line to the running instance and waits up to
    // `waitMs` for its answer, until it closes the connection.
    struct Asked {
        bool reached = false; // someone listened
        std::string answer;   // what it said ("" for nothing)
    };
    Asked ask(const std::string &request, int waitMs) const;

    const std::wstring &pipeName() const { return pipe_; }

private:
    struct Listener;

    std::wstring mutexName_, pipe_;
    void *mutex_ = nullptr;
    std::unique_ptr<Listener> listener_;
};

} // namespace zax::w32
