#pragma once
#include <QString>

#include <functional>
#include <memory>

namespace zax {

// One program per user session: a second start asks the running one to show
// its window and leaves. The two meet on a local socket in the user's private
// runtime folder; where there is none, every start simply runs on its own.
// Two implementations, chosen in qt/qt.cmake: POSIX sockets (no extra
// library on the way to the first window) and Qt's local sockets elsewhere.
class SingleInstance {
public:
    // `name` names the socket; tests give their own.
    explicit SingleInstance(const QString &name = QStringLiteral("zax-shutdown"));
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // True when another instance runs and has been asked to show itself:
    // this one should end. Otherwise this one now listens for later starts.
    bool handOverToRunning();
    // What to do when a later start asks (called on the event loop).
    void onShowRequested(std::function<void()> show);

    // The socket's full path ("" when there is no private folder for it).
    const QString &path() const { return path_; }

private:
    struct Listener;

    QString path_;
    std::function<void()> show_;
    std::unique_ptr<Listener> listener_;
};

} // namespace zax
