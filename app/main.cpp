#include "app/App.h"
#include "power/PowerBackend.h"
#include "qt/QtRuntime.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZAX定时关机"));
    QApplication::setApplicationVersion(QStringLiteral(ZAX_VERSION));
    zax::QtRuntime::installFonts();
    zax::QtRuntime::installLanguage();
    zax::QtRuntime rt(zax::makePlatformPowerBackend(&app));
    return zax::runProgram(rt);
}
