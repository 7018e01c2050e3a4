#include "app/App.h"
#include "power/PowerBackend.h"
#include "ui_runtime/QtPlatform.h"
#include "ui_runtime/QtRuntime.h"

#include <QApplication>

int main(int argc, char **argv) {
    // XWayland rather than native Wayland, unless the user chose: see QtPlatform.h.
    zax::applyPreferredQtPlatform();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZAX定时关机"));
    QApplication::setApplicationVersion(QStringLiteral(ZAX_VERSION));
    zax::QtRuntime::installFonts();
    zax::QtRuntime rt(zax::makePlatformPowerBackend(&app));
    return zax::runProgram(rt);
}
