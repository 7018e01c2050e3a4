#pragma once
#include <windows.h>

#include <string>

namespace zax::w32 {

// The program's one icon in the notification area, reporting to `owner`
// with `message` (the mouse message in the low word of lParam).
class Tray {
public:
    Tray(HWND owner, UINT message);
    ~Tray();
    Tray(const Tray &) = delete;
    Tray &operator=(const Tray &) = delete;

    void show(HICON icon, const std::wstring &tooltip);
    void remove();
    bool shown() const { return shown_; }
    const std::wstring &tooltip() const { return tooltip_; }
    // The task bar was made anew (explorer restarted): the icon goes back.
    void taskbarCreated();
    UINT taskbarCreatedMessage() const { return taskbarCreated_; }

private:
    bool send(DWORD what);

    HWND owner_;
    UINT message_;
    UINT taskbarCreated_;
    bool shown_ = false;
    bool added_ = false;
    HICON icon_ = nullptr;
    std::wstring tooltip_;
};

} // namespace zax::w32
