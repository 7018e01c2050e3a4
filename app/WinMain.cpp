// The Windows program's entry: the same options, commands and exit statuses
// as the Linux program's (app/main.cpp), on the Win32 runtime.
#include "app/App.h"
#include "app/CommandLine.h"
#include "app/Commands.h"
#include "power/win32/ThreadedPowerBackend.h"
#include "scheduling/TrayPresentation.h"
#include "tray/TrayChrome.h"
#include "win32/Wide.h"
#include "win32/Win32Runtime.h"
#include "win32/instance/SingleInstance.h"

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

namespace {

// How long a command waits for the running program's answer: a command is
// put off while a power request waits.
constexpr int kAnswerWaitMs = 60000;

// A program of the windows subsystem has no console of its own: what it
// prints goes where its output was sent (a file, a pipe) or, started from a
// console, to that console.
void attachParentConsole() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out && out != INVALID_HANDLE_VALUE)
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return;
    SetStdHandle(STD_OUTPUT_HANDLE, console);
    if (const HANDLE err = GetStdHandle(STD_ERROR_HANDLE); !err || err == INVALID_HANDLE_VALUE)
        SetStdHandle(STD_ERROR_HANDLE, console);
}

// UTF-8 text to a console as UTF-16 (whatever its code page), elsewhere as it is.
void write(DWORD which, const std::string &utf8) {
    const HANDLE h = GetStdHandle(which);
    if (!h || h == INVALID_HANDLE_VALUE || utf8.empty())
        return;
    DWORD mode = 0, done = 0;
    if (GetConsoleMode(h, &mode)) {
        const std::wstring text = zax::w32::wideFromUtf8(utf8);
        WriteConsoleW(h, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
    } else {
        WriteFile(h, utf8.data(), static_cast<DWORD>(utf8.size()), &done, nullptr);
    }
}

void out(const std::string &text) { write(STD_OUTPUT_HANDLE, text); }
void err(const std::string &text) { write(STD_ERROR_HANDLE, text); }

int printAnswer(const zax::cli::Answer &answer) {
    for (const std::string &line : answer.out)
        out(line + "\n");
    for (const std::string &line : answer.err)
        err(line + "\n");
    return answer.status;
}

int printAnswer(const std::string &text) {
    if (const std::optional<zax::cli::Answer> answer = zax::cli::decodeAnswer(text))
        return printAnswer(*answer);
    err("zax: 正在运行的 zax 没有回答。The running zax gave no answer.\n");
    return 1;
}

// The arguments as UTF-8, whatever the system's code page.
std::vector<std::string> arguments() {
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i)
        args.push_back(zax::w32::utf8Of(wide[i]));
    LocalFree(wide);
    return args;
}

} // namespace

int main() {
    attachParentConsole();
    const std::vector<std::string> args = arguments();
    std::vector<const char *> argv;
    for (const std::string &a : args)
        argv.push_back(a.c_str());
    const zax::cli::Options options = zax::cli::parseArguments(static_cast<int>(argv.size()), argv.data());
    switch (options.kind) {
    case zax::cli::Options::Kind::Help: out(zax::cli::helpText()); return 0;
    case zax::cli::Options::Kind::Version: out(zax::cli::versionText()); return 0;
    case zax::cli::Options::Kind::Invalid: err("zax: " + options.error + "\n" + zax::cli::usageHint()); return 2;
    case zax::cli::Options::Kind::Run: break;
    }
    const std::optional<zax::cli::Command> command = options.command;
    zax::w32::SingleInstance instance;
    if (command) {
        const zax::w32::SingleInstance::Asked asked = instance.ask(zax::cli::requestLine(*command), kAnswerWaitMs);
        if (asked.reached)
            return printAnswer(asked.answer);
        if (!command->arms())
            return printAnswer(
                zax::cli::Answer{0, {"zax 没有在运行，没有设定定时任务。zax is not running: nothing is armed."}, {}});
    }
    // A second start shows the running program instead: one tray icon, one schedule.
    if (instance.handOverToRunning(!command)) {
        // Started meanwhile: the command goes to that one.
        if (command)
            return printAnswer(instance.ask(zax::cli::requestLine(*command), kAnswerWaitMs).answer);
        return 0;
    }
    zax::Win32Runtime rt(zax::makeThreadedWin32PowerBackend());
    zax::Shared *shared = nullptr;
    instance.listen([&rt](std::function<void()> call) { rt.post(std::move(call)); },
                    [&rt] { rt.presentStartupWindow(); },
                    [&rt, &shared](const std::string &request, zax::w32::SingleInstance::Reply reply) {
                        rt.runCommand([&rt, &shared, request, reply] {
                            if (shared)
                                reply(zax::cli::encodeAnswer(zax::answerRequest(rt, *shared, request)));
                        });
                    });
    // Logging off, shutting down or restarting ends the program as its own
    // exit does: tray icon removed, exit status 0.
    rt.onSessionEnd([&rt] { zax::onRemoveAndEnd(rt); });
    // With none running, a command starts the program, which then carries it
    // out as the running one would; refused, it ends with the answer's status.
    if (command)
        rt.afterShown([&rt, &shared, &command] {
            rt.post([&rt, &shared, &command] {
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
