/*
 * Turns SIGTERM, SIGHUP and SIGINT into a call of onSignal_ from the Qt event loop. The handler
 * writes one byte into a socket pair; a notifier on the other end drains the bytes and calls the
 * callback. The global signalFd links the handler to the pair, so the last instance constructed
 * receives the signals. The destructor restores the default handlers before closing the pair.
 */
#include "qt/SignalExit.h"

#include <QSocketNotifier>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>
#endif

namespace zax {

#ifdef Q_OS_UNIX

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
// At -1 the handler writes nothing, both before setup and after teardown.
volatile sig_atomic_t signalFd = -1;

// Async-signal-safe: one write to a non-blocking socket, errno kept.
extern "C" void noteSignal(int) {
    const int saved = errno;
    const char byte = 1;
    if (signalFd >= 0) {
        const ssize_t written = ::write(signalFd, &byte, 1);
        static_cast<void>(written); // a full pair already holds a byte: the signal is noted
    }
    errno = saved;
}

} // namespace

SignalExit::SignalExit(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
    // Non-blocking, so the handler never blocks and the drain loop ends once the socket is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0) {
        // Marks the failure: no handlers are installed and the destructor returns early.
        fds_[0] = fds_[1] = -1;
        return;
    }
    signalFd = fds_[1];
    notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        char bytes[16];
        // Reads every pending byte, so several signals in a row call onSignal_ once.
        while (::read(fds_[0], bytes, sizeof(bytes)) > 0) {
        }
        if (onSignal_)
            onSignal_();
    });
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // Restarts calls that the signal interrupts.
    action.sa_flags = SA_RESTART;
    for (int s : kSignals)
        ::sigaction(s, &action, nullptr);
}

SignalExit::~SignalExit() {
    if (fds_[0] < 0)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals)
        ::sigaction(s, &action, nullptr);
    // Cleared before the sockets close, so a late signal writes nowhere.
    signalFd = -1;
    notifier_.reset();
    ::close(fds_[0]);
    ::close(fds_[1]);
}

#else

SignalExit::SignalExit(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {}
SignalExit::~SignalExit() = default;

#endif

} // namespace zax
