#pragma once
#include <functional>
#include <memory>

class QSocketNotifier;

namespace zax {

// SIGTERM (a session's logout), SIGHUP and SIGINT end the program the way its
// own exit does, on the event loop: the handler only writes a byte to a
// socket pair, whose other end a notifier reads. Nothing where there are no
// such signals.
class SignalExit {
public:
    explicit SignalExit(std::function<void()> onSignal);
    ~SignalExit();
    SignalExit(const SignalExit &) = delete;
    SignalExit &operator=(const SignalExit &) = delete;

private:
    std::function<void()> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
    int fds_[2] = {-1, -1};
};

} // namespace zax
