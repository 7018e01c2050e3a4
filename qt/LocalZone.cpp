#include "qt/LocalZone.h"

#include <QDateTime>
#include <QFileInfo>

#include <ctime>
#include <utility>

namespace zax {

std::function<void()> LocalZone::defaultReload() {
#if defined(Q_OS_UNIX)
    return [] { tzset(); };
#else
    return [] {};
#endif
}

LocalZone::LocalZone(const QString &zoneFile, std::function<void()> reload)
    : zoneFile_(zoneFile), reload_(std::move(reload)) {
#if defined(Q_OS_UNIX)
    // The file is replaced rather than rewritten when the zone is changed
    // (a new link renamed over it): its folder is watched for that, the file
    // for a change in place.
    QObject::connect(&watcher_, &QFileSystemWatcher::fileChanged, [this] { changed(); });
    QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, [this] { changed(); });
    watch();
#endif
}

void LocalZone::watch() {
    const QString folder = QFileInfo(zoneFile_).absolutePath();
    if (!watcher_.directories().contains(folder))
        watcher_.addPath(folder);
    if (!watcher_.files().contains(zoneFile_) && QFileInfo::exists(zoneFile_))
        watcher_.addPath(zoneFile_);
}

void LocalZone::changed() {
    if (reload_)
        reload_();
    watch(); // a replaced file is no longer watched
    if (onChanged)
        onChanged();
}

int LocalZone::utcOffsetAt(std::int64_t instant) const {
#if defined(Q_OS_UNIX)
    // localtime_r does not look at the zone file again (the reload does).
    const std::time_t t = static_cast<std::time_t>(instant);
    std::tm local{};
    if (localtime_r(&t, &local))
        return static_cast<int>(local.tm_gmtoff);
#endif
    return QDateTime::fromSecsSinceEpoch(instant, Qt::LocalTime).offsetFromUtc();
}

} // namespace zax
