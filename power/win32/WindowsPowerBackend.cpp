// The Win32 half comes first and includes no Qt header, so that it can be
// compiled on its own (ZAX_WIN32_ONLY) by a cross-compiler without Qt.
#include "power/PowerAction.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
// windows.h first: the headers below build on it.
#include <windows.h>

#include <powrprof.h>

#include <string>
#include <vector>

namespace zax::win32 {
namespace {

std::string toUtf8(const wchar_t *text, int length) {
    if (text == nullptr || length <= 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

std::string errorText(DWORD code) {
    wchar_t *buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    DWORD used = length;
    // System messages end in "\r\n", which has no place in a one-line reason.
    while (used > 0 && (buffer[used - 1] == L'\r' || buffer[used - 1] == L'\n' || buffer[used - 1] == L' '))
        --used;
    std::string text = toUtf8(buffer, static_cast<int>(used));
    if (buffer != nullptr)
        LocalFree(buffer);
    if (text.empty())
        text = "Windows error " + std::to_string(code);
    return text;
}

PowerResult refusal(DWORD code) {
    PowerResult result{false, errorText(code)};
    switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_NOT_ALL_ASSIGNED: result.refusal = PowerRefusal::NotAuthorized; break;
    case ERROR_NOT_SUPPORTED: result.refusal = PowerRefusal::NotSupported; break;
    default: break;
    }
    return result;
}

PowerResult lastError() { return refusal(GetLastError()); }

// A process holds SE_SHUTDOWN_NAME disabled by default; shutting down,
// restarting and hibernating all need it enabled.
bool enableShutdownPrivilege(DWORD &error) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        error = GetLastError();
        return false;
    }
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    bool enabled = false;
    if (!LookupPrivilegeValue(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid)) {
        error = GetLastError();
    } else {
        // Succeeds even when the privilege is not held; then the last error
        // is ERROR_NOT_ALL_ASSIGNED.
        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
        error = GetLastError();
        enabled = error == ERROR_SUCCESS;
    }
    CloseHandle(token);
    return enabled;
}

// Whether the process's token holds SE_SHUTDOWN_NAME at all (enabled or not):
// without it shutting down, restarting and hibernating are refused.
bool holdsShutdownPrivilege() {
    LUID luid{};
    if (!LookupPrivilegeValue(nullptr, SE_SHUTDOWN_NAME, &luid))
        return false;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    DWORD size = 0;
    GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    bool held = false;
    if (size > 0 && GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size)) {
        const auto *privileges = reinterpret_cast<const TOKEN_PRIVILEGES *>(buffer.data());
        for (DWORD i = 0; i < privileges->PrivilegeCount && !held; ++i)
            held = privileges->Privileges[i].Luid.LowPart == luid.LowPart &&
                   privileges->Privileges[i].Luid.HighPart == luid.HighPart;
    }
    CloseHandle(token);
    return held;
}

PowerResult exitWindows(UINT flags) {
    constexpr DWORD reason = SHTDN_REASON_MAJOR_OTHER | SHTDN_REASON_MINOR_OTHER | SHTDN_REASON_FLAG_PLANNED;
    if (!ExitWindowsEx(flags | EWX_FORCEIFHUNG, reason))
        return lastError();
    return {};
}

} // namespace

PowerResult perform(PowerAction action) {
    switch (action) {
    case PowerAction::LogOff:
        // Ending one's own session needs no privilege.
        return exitWindows(EWX_LOGOFF);
    case PowerAction::Shutdown:
    case PowerAction::Restart:
    case PowerAction::Hibernate: break;
    default: return PowerResult{false, "unknown power action code " + std::to_string(static_cast<int>(action))};
    }

    DWORD error = ERROR_SUCCESS;
    if (!enableShutdownPrivilege(error))
        return refusal(error);

    if (action == PowerAction::Hibernate) {
        if (!SetSuspendState(TRUE, FALSE, FALSE))
            return lastError();
        return {};
    }
    return exitWindows(action == PowerAction::Shutdown ? UINT{EWX_SHUTDOWN | EWX_POWEROFF} : UINT{EWX_REBOOT});
}

PowerCheck check(PowerAction action) {
    switch (action) {
    case PowerAction::LogOff: return PowerCheck{PowerAvailability::Yes};
    case PowerAction::Shutdown:
    case PowerAction::Restart:
    case PowerAction::Hibernate: break;
    default: return PowerCheck{PowerAvailability::NotAvailable};
    }
    if (!holdsShutdownPrivilege())
        return PowerCheck{PowerAvailability::NotAllowed};
    if (action == PowerAction::Hibernate) {
        // Hibernation needs the S4 state and its file (off after "powercfg /h off").
        SYSTEM_POWER_CAPABILITIES capabilities{};
        if (!GetPwrCapabilities(&capabilities))
            return PowerCheck{};
        if (!capabilities.SystemS4 || !capabilities.HiberFilePresent)
            return PowerCheck{PowerAvailability::NotAvailable};
    }
    return PowerCheck{PowerAvailability::Yes};
}

} // namespace zax::win32

#ifndef ZAX_WIN32_ONLY

#include "power/win32/WindowsPowerBackend.h"

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace zax {

WindowsPowerBackend::WindowsPowerBackend(QObject *parent) : anchor_(new QObject(parent)) {}

WindowsPowerBackend::~WindowsPowerBackend() { delete anchor_.data(); }

void WindowsPowerBackend::request(PowerAction action, bool /*interactive*/, std::function<void(PowerResult)> done) {
    if (anchor_.isNull())
        return;
    // Queued: the call must neither block request() (hibernation returns only
    // after wake-up) nor report back from inside it.
    QMetaObject::invokeMethod(
        anchor_.data(),
        [action, done = std::move(done)]() {
            PowerResult result = win32::perform(action);
            if (done)
                done(std::move(result));
        },
        Qt::QueuedConnection);
}

void WindowsPowerBackend::check(PowerAction action, std::function<void(PowerCheck)> done) {
    if (anchor_.isNull())
        return;
    QMetaObject::invokeMethod(
        anchor_.data(),
        [action, done = std::move(done)]() {
            if (done)
                done(win32::check(action));
        },
        Qt::QueuedConnection);
}

// This file is the platform's backend when CMake picks it (power/power.cmake).
std::unique_ptr<PowerBackend> makePlatformPowerBackend(QObject *parent) {
    return std::make_unique<WindowsPowerBackend>(parent);
}

} // namespace zax

#endif // ZAX_WIN32_ONLY
