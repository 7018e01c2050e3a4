/*
 * Chooses and sets Qt platform settings through environment variables before the QApplication
 * exists. It also answers, once the QApplication is running, whether the platform is native
 * Wayland.
 */
#include "qt/QtPlatform.h"

#include <QGuiApplication>
#include <QtGlobal>

namespace zax {

QByteArray preferredQtPlatform(const QProcessEnvironment &env) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    const auto given = [&env](const char *name) { return !env.value(QString::fromLatin1(name)).isEmpty(); };
    // An empty variable counts as unset. With QT_QPA_PLATFORM empty and both WAYLAND_DISPLAY and
    // DISPLAY set, the answer is "xcb".
    if (!given("QT_QPA_PLATFORM") && given("WAYLAND_DISPLAY") && given("DISPLAY"))
        return QByteArrayLiteral("xcb");
#else
    Q_UNUSED(env);
#endif
    return {};
}

void applyPreferredQtPlatform() {
    const QByteArray platform = preferredQtPlatform(QProcessEnvironment::systemEnvironment());
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
}

void preferPlainImageTransfer() {
    // Only when the user has not set it.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

bool minimisingMayLoseWindows() {
    // "wayland", "wayland-egl", "wayland-brcm"...
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool windowsPlaceThemselves() { return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

} // namespace zax
