#pragma once
#include <QIcon>
#include <QString>

namespace zax {

// An icon whose pixmaps are kept with it rather than in Qt's global pixmap
// cache. Each insertion into that cache starts a 30-second timer that wakes
// the program, and the tray icon is drawn again whenever it changes: armed in
// the tray, the program would wake half a minute after every change, though
// nothing is due for hours. `file` and, where present, its "@2x" drawing.
QIcon keptIcon(const QString &file);

} // namespace zax
