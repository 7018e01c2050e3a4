/*
 * Chooses the backend when the program is built: the Win32 one for a Windows build, the logind one
 * for any other.
 */
#include "power/PowerBackend.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include "power/WindowsPowerBackend.h"
#else
#include "power/LogindPowerBackend.h"
#endif

namespace zax {

std::unique_ptr<PowerBackend> makePlatformPowerBackend(QObject *parent)
{
#ifdef Q_OS_WIN
    return std::make_unique<WindowsPowerBackend>(parent);
#else
    return std::make_unique<LogindPowerBackend>(parent);
#endif
}

} // namespace zax
