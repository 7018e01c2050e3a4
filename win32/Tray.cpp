/*
 * Keeps one notification-area icon (id 1 on the owner window) in step with the shell. show adds
 * the icon or, once it is added, modifies it; remove deletes it; taskbarCreated adds it again.
 * shown_ holds what the program wants, and added_ holds what the shell last accepted.
 */
#include "win32/Tray.h"

#include <shellapi.h>

#include <algorithm>

namespace zax::w32 {

Tray::Tray(HWND owner, UINT message)
    : owner_(owner), message_(message), taskbarCreated_(RegisterWindowMessageW(L"TaskbarCreated")) {}

Tray::~Tray() { remove(); }

bool Tray::send(DWORD what) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = owner_;
    data.uID = 1;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = message_;
    data.hIcon = icon_;
    // The tooltip is cut to fit szTip and leaves room for the zero terminator.
    const std::size_t n = std::min(tooltip_.size(), std::size(data.szTip) - 1);
    std::copy_n(tooltip_.begin(), n, data.szTip);
    return Shell_NotifyIconW(what, &data) != FALSE;
}

void Tray::show(HICON icon, const std::wstring &tooltip) {
    icon_ = icon;
    tooltip_ = tooltip;
    shown_ = true;
    if (added_ && send(NIM_MODIFY))
        return;
    added_ = send(NIM_ADD);
}

void Tray::remove() {
    if (added_)
        send(NIM_DELETE);
    added_ = false;
    shown_ = false;
}

void Tray::taskbarCreated() {
    if (shown_)
        added_ = send(NIM_ADD);
}

} // namespace zax::w32
