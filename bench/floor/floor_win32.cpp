// The floor the Windows program is measured against: the least a Win32
// program with the same face costs. One frameless 382 x 111 window at
// (50, 50), the main window's background picture set aside (a plain colour),
// Chinese labels in 宋体, seven edit boxes that never take the focus, a tray
// icon with an eight-item menu, and a label that shows the time once a second
// (SetTimer). It asks for no power action.
#include <windows.h>

#include <shellapi.h>

#include <cwchar>

namespace {

// Posted by the tray icon to the window; WM_APP and above are free for a program's own messages,
// so it clashes with none of the system's.
constexpr UINT kTray = WM_APP + 1;
HWND clockLabel = nullptr;
HFONT font = nullptr;

HWND child(HWND parent, const wchar_t *cls, const wchar_t *text, DWORD style, int x, int y, int w, int h) {
    HWND c = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    // Without this the controls draw in the system font. No redraw is asked for, since the window
    // is shown only after every child exists.
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return c;
}

void showTime() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    wchar_t text[64];
    std::swprintf(text, 64, L"现在的时间是：%d 时 %d 分%d秒", t.wHour, t.wMinute, t.wSecond);
    SetWindowTextW(clockLabel, text);
}

LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_TIMER: showTime(); return 0;
    case kTray:
        // The icon sets no newer notify version, so lParam carries the mouse message itself.
        if (LOWORD(lp) == WM_RBUTTONUP) {
            HMENU menu = CreatePopupMenu();
            const wchar_t *items[] = {L"定时关机", L"定时休眠", L"立即关机", L"重新启动",
                                      L"注消",     L"休眠",     L"取消",     L"退出"};
            // Command ids run 1 to 8, leaving 0 for "nothing chosen"; 退出 is id 8.
            for (UINT i = 0; i < 8; ++i)
                AppendMenuW(menu, MF_STRING, i + 1, items[i]);
            POINT at{};
            GetCursorPos(&at);
            // Without the foreground, the popup menu would not close when the user clicks
            // elsewhere.
            SetForegroundWindow(hwnd);
            // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND, so only 退出 does
            // anything here.
            if (TrackPopupMenu(menu, TPM_RETURNCMD, at.x, at.y, 0, hwnd, nullptr) == 8)
                DestroyWindow(hwnd);
            DestroyMenu(menu);
        }
        return 0;
    // Ends the loop in main, which then removes the tray icon.
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

} // namespace

int main() {
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = proc;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    c.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    c.lpszClassName = L"ZaxFloor";
    RegisterClassExW(&c);
    HWND window = CreateWindowExW(WS_EX_APPWINDOW, c.lpszClassName, L"ZAX floor", WS_POPUP | WS_CLIPCHILDREN, 50, 50,
                                  382, 111, nullptr, nullptr, c.hInstance, nullptr);
    // A negative height asks for a 12-pixel character height, matching the Qt floor's pixel size
    // of 12.
    font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"宋体");
    clockLabel = child(window, L"STATIC", L"现在的时间是", 0, 116, 3, 184, 16);
    child(window, L"STATIC", L"定时关机(休眠)有以上两种方式请选其一再按下相应按钮", SS_CENTER, 69, 66, 310, 16);
    child(window, L"STATIC", L"定时：2004 年 12月 30日 12 时 12 分", 0, 74, 27, 230, 16);
    child(window, L"STATIC", L"延时：延迟至 12 小时 12 分钟后", 0, 74, 47, 200, 16);
    const int edits[7][2] = {{127, 26}, {170, 26}, {200, 26}, {232, 26}, {268, 26}, {168, 46}, {215, 46}};
    for (const auto &e : edits)
        child(window, L"EDIT", L"1", ES_CENTER | WS_BORDER | WS_DISABLED, e[0], e[1], 18, 16);
    const wchar_t *buttons[] = {L"定时关机", L"定时重启", L"定时休眠", L"快速关机", L"快速重启", L"注销", L"关于"};
    for (int i = 0; i < 7; ++i)
        child(window, L"BUTTON", buttons[i], BS_PUSHBUTTON, 5 + i * 53, 85, 52, 23);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    // Fills the clock at once; the timer's first tick comes only a second later.
    showTime();
    SetTimer(window, 1, 1000, nullptr);
    NOTIFYICONDATAW tray{};
    tray.cbSize = sizeof tray;
    tray.hWnd = window;
    tray.uID = 1;
    tray.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    tray.uCallbackMessage = kTray;
    tray.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    std::wcscpy(tray.szTip, L"ZAX floor");
    // The icon is added after the window's first paint, so the face does not wait for the tray.
    Shell_NotifyIconW(NIM_ADD, &tray);
    MSG msg;
    // GetMessageW returns 0 on WM_QUIT and -1 on error; either ends the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    Shell_NotifyIconW(NIM_DELETE, &tray);
    return 0;
}
