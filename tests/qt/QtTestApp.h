#pragma once
#include "qt/Fonts.h"
#include "qt/QtRuntime.h"

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace zax::test {

// What every Qt test program sets up before its QApplication: the offscreen
// platform (also when run by hand, and when CTest lists the tests) and a
// message handler that drops what that platform says every time it cannot
// raise a window or grab the keyboard.
inline void prepareQtTests() {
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
}

} // namespace zax::test
