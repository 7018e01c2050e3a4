#pragma once
#include "qt/Fonts.h"

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace zax::test {

// The application every Qt test program runs in: the offscreen platform (also
// when run by hand, and when CTest lists the tests), a message handler that
// drops what that platform says every time it cannot raise a window or grab
// the keyboard, the program's fonts, and GoogleTest's arguments taken.
class QtTestApplication {
public:
    QtTestApplication(int &argc, char **argv) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static QtMessageHandler standardHandler = nullptr;
        standardHandler =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
                if (message.startsWith(QLatin1String("This plugin does not support")))
                    return;
                if (standardHandler)
                    standardHandler(type, context, message);
                else
                    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
            });
        app_ = std::make_unique<QApplication>(argc, argv);
        installFonts();
        ::testing::InitGoogleTest(&argc, argv);
    }

    QApplication &app() { return *app_; }

private:
    std::unique_ptr<QApplication> app_;
};

} // namespace zax::test
