#pragma once
#include <QFileSystemWatcher>
#include <QString>

#include <cstdint>
#include <functional>

namespace zax {

// The local zone's offset from UTC at an instant. Qt's local time reads the
// zone file again on every call (a stat of it each time, which is most of
// the clock's work in a second); here the C library answers from the zone it
// has loaded, and the zone is loaded again only when its file changes.
class LocalZone {
public:
    // The system's zone file by default. `reload` makes the C library read
    // the zone again: tzset(), which with TZ unset reads /etc/localtime anew
    // if it changed (with TZ set it reads nothing again: the zone is fixed).
    explicit LocalZone(const QString &zoneFile = QStringLiteral("/etc/localtime"),
                       std::function<void()> reload = defaultReload());

    // Seconds east of UTC.
    int utcOffsetAt(std::int64_t instant) const;

    static std::function<void()> defaultReload();

    // Called once the zone was loaded again after a change.
    std::function<void()> onChanged;

private:
    void watch();
    void changed();

    QString zoneFile_;
    std::function<void()> reload_;
    QFileSystemWatcher watcher_;
};

} // namespace zax
