#pragma once
// What the runtime's own files share (not for the rest of the program).
#include "win32/Pictures.h"
#include "win32/Win32Runtime.h"

#include <commctrl.h>

#include <cstdint>
#include <optional>
#include <string>

namespace zax {

namespace w32 {

// A window procedure's way back to its window or control in the table.
struct Ref {
    Win32Runtime *runtime = nullptr;
    std::uint64_t instance = 0;
    std::size_t index = static_cast<std::size_t>(-1); // none: the window itself
};

inline constexpr const wchar_t *kFormClass = L"ZaxForm";
inline constexpr const wchar_t *kControlClass = L"ZaxControl";
inline constexpr const wchar_t *kOwnClass = L"ZaxRuntime";

// The runtime's own messages, to its hidden window.
inline constexpr UINT kCallMessage = WM_APP + 1; // lParam: a std::function<void()> to run and delete
inline constexpr UINT kBeatMessage = WM_APP + 2; // wParam: the arming it is for
inline constexpr UINT kTrayMessage = WM_APP + 3; // the tray icon's callback
inline constexpr UINT kWakeMessage = WM_APP + 4; // wakes a loop to look at the state again

// Child control ids: the control's index plus this.
inline constexpr int kFirstControlId = 100;

// The caption of a radio button starts here (design pixels).
inline constexpr int kRadioCaptionLeft = 17;

void registerClasses();
int scaled(int designPixels, double scale);

} // namespace w32

struct Win32Runtime::W32Control {
    HWND hwnd = nullptr; // none for timers
    w32::Ref *ref = nullptr;
    // The last program write: reads back byte for byte even where
    // GBK -> UTF-16 -> GBK would not.
    Text written;
    std::wstring writtenAs;
    std::optional<forms::Rgb> color;
    HBRUSH background = nullptr;
    HFONT font = nullptr;
    bool checked = false;
    bool hot = false;
    bool down = false;
    // Set while the canvas paints: where drawText draws.
    HDC paintingDc = nullptr;
};

struct Win32Runtime::W32Window : Window {
    HWND hwnd = nullptr;
    w32::Ref *ref = nullptr;
    std::vector<W32Control> w32; // one per control
    double scale = 1.0;
    HBRUSH background = nullptr;
    bool painted = false;
    bool shownBefore = false;
    bool startup = false;
    HWND tooltip = nullptr; // the tips of its controls
    // A press on the background that may become a drag: where, on the screen.
    std::optional<POINT> dragFrom;
};

} // namespace zax
