#include "app/App.h"
#include "power/PowerBackend.h"
#include "qt/Fonts.h"
#include "qt/QtPlatform.h"
#include "qt/QtRuntime.h"
#include "qt/StartUp.h"
#include "qt/instance/SingleInstance.h"

#include <QApplication>

int main(int argc, char **argv) {
    // XWayland rather than native Wayland, unless the user chose: see QtPlatform.h.
    zax::applyPreferredQtPlatform();
    zax::preferPlainImageTransfer();
    // Read on another thread while Qt starts: the first text needs it.
    zax::StartUp::readFontConfigurationAhead();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZAX定时关机"));
    QApplication::setApplicationVersion(QStringLiteral(ZAX_VERSION));
    // Ties the window to the desktop entry (its icon and name on Wayland).
    QGuiApplication::setDesktopFileName(QStringLiteral(ZAX_APP_ID));
    // A second start shows the running program instead: one tray icon, one schedule.
    zax::SingleInstance instance;
    if (instance.handOverToRunning())
        return 0;
    zax::StartUp::openSessionBusAhead();
    zax::installFonts();
    zax::QtRuntime rt(zax::makePlatformPowerBackend(&app));
    // Qt's own strings only appear on later windows.
    rt.afterShown(zax::installLanguage);
    instance.onShowRequested([&rt] { rt.presentStartupWindow(); });
    return zax::runProgram(rt);
}
