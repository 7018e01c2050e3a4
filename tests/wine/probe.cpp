// Reads the windows of the programs in the Wine prefix from inside it, as a
// screen reader would on Windows (Wine has no bridge to AT-SPI): every
// visible top-level window with its title, place and controls (class, id,
// text, place in the client area, visible, enabled, checked), one JSON object
// a line, UTF-8. Another process's edit boxes answer WM_GETTEXT too.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring &w) {
    if (w.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string json(const std::wstring &w) {
    std::string out = "\"";
    for (char c : utf8(w)) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '\r') {
            out += "\\r";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::wstring textOf(HWND hwnd) {
    wchar_t buffer[1024] = {};
    DWORD_PTR got = 0;
    // Answered by another process's window procedure; never wait long on it.
    SendMessageTimeoutW(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000, &got);
    return std::wstring(buffer, got);
}

std::wstring classOf(HWND hwnd) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

std::string rect(const RECT &r) {
    return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right - r.left) + "," +
           std::to_string(r.bottom - r.top) + "]";
}

struct Found {
    HWND top;
    std::vector<HWND> children;
};

BOOL CALLBACK child(HWND hwnd, LPARAM data) {
    auto *found = reinterpret_cast<Found *>(data);
    if (GetParent(hwnd) == found->top)
        found->children.push_back(hwnd);
    return TRUE;
}

void describe(HWND top) {
    Found found{top, {}};
    EnumChildWindows(top, child, reinterpret_cast<LPARAM>(&found));
    RECT outer{};
    GetWindowRect(top, &outer);
    POINT origin{0, 0};
    ClientToScreen(top, &origin);
    DWORD pid = 0;
    GetWindowThreadProcessId(top, &pid);
    std::string line = "{\"class\":" + json(classOf(top)) + ",\"title\":" + json(textOf(top)) +
                       ",\"rect\":" + rect(outer) + ",\"client\":[" + std::to_string(origin.x) + "," +
                       std::to_string(origin.y) + "],\"pid\":" + std::to_string(pid) +
                       ",\"enabled\":" + (IsWindowEnabled(top) ? "true" : "false") +
                       ",\"iconic\":" + (IsIconic(top) ? "true" : "false") + ",\"controls\":[";
    bool first = true;
    for (HWND c : found.children) {
        RECT r{};
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, top, reinterpret_cast<POINT *>(&r), 2);
        DWORD_PTR checked = 0;
        SendMessageTimeoutW(c, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &checked);
        line += std::string(first ? "" : ",") + "{\"class\":" + json(classOf(c)) +
                ",\"id\":" + std::to_string(GetDlgCtrlID(c)) + ",\"text\":" + json(textOf(c)) + ",\"rect\":" + rect(r) +
                ",\"visible\":" + ((GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE) ? "true" : "false") +
                ",\"enabled\":" + (IsWindowEnabled(c) ? "true" : "false") +
                ",\"checked\":" + (checked == BST_CHECKED ? "true" : "false") + "}";
        first = false;
    }
    line += "]}\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
}

BOOL CALLBACK top(HWND hwnd, LPARAM) {
    if (IsWindowVisible(hwnd) || IsIconic(hwnd))
        describe(hwnd);
    return TRUE;
}

} // namespace

int main() {
    EnumWindows(top, 0);
    std::fflush(stdout);
    return 0;
}
