#include "app/App.h"
#include "app/CommandLine.h"
#include "app/Commands.h"
#include "power/PowerBackend.h"
#include "qt/Fonts.h"
#include "qt/QtPlatform.h"
#include "qt/QtRuntime.h"
#include "qt/SignalExit.h"
#include "qt/StartUp.h"
#include "qt/instance/SingleInstance.h"
#include "scheduling/TrayPresentation.h"
#include "tray/TrayChrome.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string environment(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

// Qt ends the process with an abort when the display it was given cannot be
// opened (no server there, a platform plugin that fails): one sentence that
// names the display and exit status 1 instead. Only while the application is
// being made; Qt's own account of the failure (which plugin, which display,
// "reinstalling may fix it") is held meanwhile and dropped then, and said as
// usual once the application stands.
QtMessageHandler qtHandler = nullptr;
std::string displayTried;

struct HeldMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString message;
};
std::vector<HeldMessage> heldMessages;

void whileOpening(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type != QtFatalMsg) {
        heldMessages.push_back({type, context.file, context.function, context.category, context.line, message});
        return;
    }
    std::fputs(zax::cli::displayUnusable(displayTried).c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

void releaseHeldMessages() {
    for (const HeldMessage &m : heldMessages) {
        const QMessageLogContext context(m.file.constData(), m.line, m.function.constData(), m.category.constData());
        if (qtHandler)
            qtHandler(m.type, context, m.message);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(m.type, context, m.message)));
    }
    heldMessages.clear();
}

// How long a command waits for the running program's answer: a command is
// put off while a power request waits for the user's authorisation.
constexpr int kAnswerWaitMs = 60000;

int printAnswer(const zax::cli::Answer &answer) {
    for (const std::string &line : answer.out)
        std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    for (const std::string &line : answer.err)
        std::fprintf(stderr, "%s\n", line.c_str());
    return answer.status;
}

int printAnswer(const std::string &text) {
    if (const std::optional<zax::cli::Answer> answer = zax::cli::decodeAnswer(text))
        return printAnswer(*answer);
    std::fputs("zax: 正在运行的 zax 没有回答。The running zax gave no answer.\n", stderr);
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    // Read before anything that needs a display.
    const zax::cli::Options options = zax::cli::parseArguments(argc, argv);
    switch (options.kind) {
    case zax::cli::Options::Kind::Help: std::fputs(zax::cli::helpText().c_str(), stdout); return 0;
    case zax::cli::Options::Kind::Version: std::fputs(zax::cli::versionText().c_str(), stdout); return 0;
    case zax::cli::Options::Kind::Invalid:
        std::fprintf(stderr, "zax: %s\n%s", options.error.c_str(), zax::cli::usageHint().c_str());
        return 2;
    case zax::cli::Options::Kind::Run: break;
    }
    // A command for the running program needs no display.
    const std::optional<zax::cli::Command> command = options.command;
    if (command) {
        const zax::SingleInstance::Asked asked =
            zax::SingleInstance().ask(zax::cli::requestLine(*command), kAnswerWaitMs);
        if (asked.reached)
            return printAnswer(asked.answer);
        if (!command->arms())
            return printAnswer(
                zax::cli::Answer{0, {"zax 没有在运行，没有设定定时任务。zax is not running: nothing is armed."}, {}});
    }
    if (const std::optional<std::string> missing = zax::cli::missingDisplay(options, environment)) {
        std::fputs(missing->c_str(), stderr);
        return 1;
    }
    // XWayland rather than native Wayland, unless the user chose: see QtPlatform.h.
    zax::applyPreferredQtPlatform();
    zax::preferPlainImageTransfer();
    // Read on another thread while Qt starts: the first text needs it.
    zax::StartUp::readFontConfigurationAhead();
    displayTried = zax::cli::displayNamed(options, environment);
    qtHandler = qInstallMessageHandler(whileOpening);
    QApplication app(argc, argv);
    qInstallMessageHandler(qtHandler);
    releaseHeldMessages();
    QApplication::setApplicationName(QStringLiteral("ZAX定时关机"));
    QApplication::setApplicationVersion(QStringLiteral(ZAX_VERSION));
    // Ties the window to the desktop entry (its icon and name on Wayland).
    QGuiApplication::setDesktopFileName(QStringLiteral(ZAX_APP_ID));
    // A second start shows the running program instead: one tray icon, one schedule.
    zax::SingleInstance instance;
    if (instance.handOverToRunning(!command)) {
        // Started meanwhile: the command goes to that one.
        if (command)
            return printAnswer(instance.ask(zax::cli::requestLine(*command), kAnswerWaitMs).answer);
        return 0;
    }
    zax::StartUp::openSessionBusAhead();
    zax::installFonts();
    zax::QtRuntime rt(zax::makePlatformPowerBackend(&app));
    // Qt's own strings only appear on later windows.
    rt.afterShown(zax::installLanguage);
    rt.afterShown(zax::warnWithoutChineseFace);
    instance.onShowRequested([&rt] { rt.presentStartupWindow(); });
    // A logout's SIGTERM ends the program as its own exit does: tray icon
    // and socket removed, exit status 0.
    zax::SignalExit signalExit([&rt] { zax::onRemoveAndEnd(rt); });
    zax::Shared *shared = nullptr;
    instance.onRequest([&rt, &shared](const std::string &request, zax::SingleInstance::Reply reply) {
        rt.runCommand([&rt, &shared, request, reply] {
            // The shared state exists before the event loop runs, where requests come from.
            if (shared)
                reply(zax::cli::encodeAnswer(zax::answerRequest(rt, *shared, request)));
        });
    });
    // With none running, a command starts the program, which then carries
    // it out as the running one would; refused, it ends with the answer's
    // status.
    if (command)
        // Once the window has shown itself: the tray is there to take it.
        rt.afterShown([&app, &rt, &shared, &command] {
            QTimer::singleShot(0, &app, [&rt, &shared, &command] {
                rt.runCommand([&rt, &shared, &command] {
                    const int status = printAnswer(zax::performCommand(rt, *shared, *command));
                    if (status != 0) {
                        zax::removeTray(rt);
                        rt.endProcess(status);
                    }
                });
            });
        });
    zax::runProgram(rt, [&shared](zax::Shared &s) { shared = &s; });
    return rt.exitCode();
}
