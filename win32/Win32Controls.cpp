// The windows and controls of the form tables as Win32 windows: building,
// laying out at the window's scale, drawing, and what their window procedures
// report to the runtime.
#include "win32/Internal.h"
#include "win32/Wide.h"

#include "forms/Forms.h"
#include "ui_runtime/Placement.h"

#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace zax {

using forms::ControlDef;
using forms::Kind;
using forms::WindowDef;

namespace w32 {

// Rounds to nearest, with halves away from zero: 13 design pixels at scale 1.5 give 19.5, so 20.
int scaled(int designPixels, double scale) { return static_cast<int>(std::lround(designPixels * scale)); }

namespace {

// Holds whatever pointer WM_NCCREATE stored from the create parameter: a Ref for forms and
// controls, the runtime itself for the hidden window.
Ref *refOf(HWND hwnd) { return reinterpret_cast<Ref *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

// The window's own Ref comes with its creation; a message before that (or
// after the runtime let it go) gets the default handling.
LRESULT CALLBACK formProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // WM_NCCREATE carries the create parameter that was passed to CreateWindowExW, so it is stored
    // here. Messages that arrive before it find user data 0 and get the default handling.
    if (msg == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    Ref *ref = refOf(hwnd);
    if (!ref || !ref->runtime)
        return DefWindowProcW(hwnd, msg, wp, lp);
    return ref->runtime->formMessage(*ref, hwnd, msg, wp, lp);
}

LRESULT CALLBACK controlProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    Ref *ref = refOf(hwnd);
    if (!ref || !ref->runtime)
        return DefWindowProcW(hwnd, msg, wp, lp);
    // Uses the same scheme as formProc, but hands the message to controlMessage, which checks
    // ref.index as well.
    return ref->runtime->controlMessage(*ref, hwnd, msg, wp, lp);
}

LRESULT CALLBACK ownProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // The hidden window's create parameter is the runtime itself, not a Ref.
    auto *rt = reinterpret_cast<Win32Runtime *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!rt)
        return DefWindowProcW(hwnd, msg, wp, lp);
    return rt->ownMessage(hwnd, msg, wp, lp);
}

COLORREF colorRef(forms::Rgb c) { return RGB(c.r, c.g, c.b); }

// A disabled field's text, mixed with its background as the Qt runtime does.
forms::Rgb faded(forms::Rgb text, forms::Rgb background) {
    // Takes 0.6 of the text and 0.4 of the background, rounded: black on white gives 0 * 0.6 + 255
    // * 0.4 + 0.5 = 102.5, so 102 in each channel.
    auto mix = [](int t, int b) { return static_cast<int>(t * 0.6 + b * 0.4 + 0.5); };
    return {mix(text.r, background.r), mix(text.g, background.g), mix(text.b, background.b)};
}

bool raises(const ControlDef &def, forms::Event e) {
    // Tells whether the control's definition lists the event, by a linear search.
    return std::find(def.events.begin(), def.events.end(), e) != def.events.end();
}

// These kinds get WS_TABSTOP, set focus on a press, and ask for keys through WM_GETDLGCODE.
bool focusable(Kind k) { return k == Kind::EditBox || k == Kind::RadioButton || k == Kind::SuperButton; }

bool isButton(Kind k) {
    // These kinds take clicks at WM_NCHITTEST even when their definition has no LeftButtonDown
    // event.
    return k == Kind::SuperButton || k == Kind::GraphicButton || k == Kind::RadioButton || k == Kind::HyperlinkBox;
}

// The device pixels per design pixel where the window is (or will be).
double scaleFor(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI *)(HWND);
    // Looked up once at run time, since GetDpiForWindow is not present on every system. With no
    // function, no window or a DPI of 0, the screen's DPI is used instead.
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    UINT dpi = 0;
    if (hwnd && getDpiForWindow)
        dpi = getDpiForWindow(hwnd);
    if (dpi == 0) {
        HDC screen = GetDC(nullptr);
        dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
        ReleaseDC(nullptr, screen);
    }
    // 96 DPI is scale 1, so 144 DPI gives 1.5.
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

std::vector<placement::Box> workAreas() {
    std::vector<placement::Box> areas;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
            MONITORINFO info{};
            info.cbSize = sizeof info;
            if (GetMonitorInfoW(monitor, &info)) {
                auto &list = *reinterpret_cast<std::vector<placement::Box> *>(data);
                // rcWork is the monitor's area without the task bar. It becomes a box of x, y,
                // width and height.
                const RECT &r = info.rcWork;
                const placement::Box box{r.left, r.top, r.right - r.left, r.bottom - r.top};
                // The primary screen first: ties go to it.
                if (info.dwFlags & MONITORINFOF_PRIMARY)
                    list.insert(list.begin(), box);
                else
                    list.push_back(box);
            }
            // Keeps enumerating over every monitor; a monitor whose info cannot be read is left
            // out.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&areas));
    return areas;
}

placement::Box boxOf(HWND hwnd) {
    RECT r{};
    // The outer window rectangle, frame included, in screen coordinates.
    GetWindowRect(hwnd, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

} // namespace

void registerClasses() {
    static bool done = false;
    // Registers only once per process; every later call returns at once.
    if (std::exchange(done, true))
        return;
    // The standard and bar classes of the common controls are initialised before any window is
    // made.
    INITCOMMONCONTROLSEX common{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&common);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.style = CS_DBLCLKS;
    form.lpfnWndProc = formProc;
    form.hInstance = instance;
    form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    form.lpszClassName = kFormClass;
    RegisterClassExW(&form);
    // The control class copies the form's settings (double-click messages, arrow cursor) and
    // changes only its procedure and name.
    WNDCLASSEXW control = form;
    control.lpfnWndProc = controlProc;
    control.lpszClassName = kControlClass;
    RegisterClassExW(&control);
    WNDCLASSEXW own = form;
    // The hidden window takes no double clicks.
    own.style = 0;
    own.lpfnWndProc = ownProc;
    own.lpszClassName = kOwnClass;
    RegisterClassExW(&own);
}

} // namespace w32

using namespace w32;

// ---- Building -----------------------------------------------------------------------

std::unique_ptr<WindowRuntime::Window> Win32Runtime::buildWindow(const WindowDef &def, std::uint64_t instance,
                                                                 bool startup) {
    auto w = std::make_unique<W32Window>();
    w->def = &def;
    w->startup = startup;
    // Each Ref is allocated on its own, so its address stays fixed as refs_ grows. That address
    // becomes the window's create parameter.
    refs_.push_back(std::make_unique<Ref>(Ref{this, instance}));
    w->ref = refs_.back().get();
    // Every window but the startup one is owned by the startup window and takes its scale from the
    // screen that window is on. With no owner, the screen DPI decides the scale.
    Window *opener = startup ? nullptr : startupWindow();
    HWND owner = opener ? w32Of(*opener).hwnd : nullptr;
    w->scale = scaleFor(owner);
    // A frameless window still has a system menu and a minimise box: the task
    // bar can minimise and restore it.
    DWORD style = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | (def.frameless ? WS_MINIMIZEBOX : WS_CAPTION);
    // WS_EX_CONTROLPARENT lets dialog navigation such as Tab move through the child controls.
    DWORD exStyle = WS_EX_CONTROLPARENT;
    if (startup)
        exStyle |= WS_EX_APPWINDOW;
    else if (def.frameless)
        exStyle |= WS_EX_TOPMOST; // the countdown and the notice stay in front
    // Position and size are the design values, scaled. The title is converted from UTF-8, and
    // w->ref goes in as the create parameter that formProc stores.
    w->hwnd = CreateWindowExW(exStyle, kFormClass, wideFromUtf8(def.title).c_str(), style, scaled(def.left, w->scale),
                              scaled(def.top, w->scale), scaled(def.width, w->scale), scaled(def.height, w->scale),
                              owner, nullptr, GetModuleHandleW(nullptr), w->ref);
    if (def.background)
        w->background = CreateSolidBrush(colorRef(*def.background));
    if (!def.icon.empty()) {
        SendMessageW(w->hwnd, WM_SETICON, ICON_SMALL,
                     reinterpret_cast<LPARAM>(icon(def.icon, GetSystemMetrics(SM_CXSMICON))));
        SendMessageW(w->hwnd, WM_SETICON, ICON_BIG,
                     reinterpret_cast<LPARAM>(icon(def.icon, GetSystemMetrics(SM_CXICON))));
    }
    createControls(*w);
    return w;
}

void Win32Runtime::createControls(W32Window &w) {
    const WindowDef &def = *w.def;
    // There is one W32Control per control definition, in the same order, so a control's index
    // serves both tables and its child id.
    w.w32.assign(def.controls.size(), W32Control{});
    for (std::size_t i = 0; i < def.controls.size(); ++i) {
        const ControlDef &c = def.controls[i];
        W32Control &ctl = w.w32[i];
        ctl.color = c.textColor;
        ctl.checked = c.checked;
        // The definition's UTF-8 text is converted once to UTF-16 for the window. written starts
        // as the GBK of that UTF-16 text.
        ctl.writtenAs = wideFromUtf8(c.text);
        ctl.written = textOf(ctl.writtenAs);
        // Timers keep their state here but get no window and no Ref. Their hwnd stays null, which
        // layout and the z-order pass use to skip them.
        if (c.kind == Kind::Timer)
            continue;
        refs_.push_back(std::make_unique<Ref>(Ref{this, w.ref->instance, i}));
        ctl.ref = refs_.back().get();
        DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (c.visible ? WS_VISIBLE : 0) | (c.disabled ? WS_DISABLED : 0) |
                      (focusable(c.kind) ? WS_TABSTOP : 0);
        // The child id is index + kFirstControlId; WM_COMMAND and WM_CTLCOLOR* turn it back into
        // the index.
        const HMENU id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + i));
        if (c.kind == Kind::EditBox) {
            // Edit boxes are the system's EDIT class, which accepts typed digits only, and they
            // get no Ref. Their news reaches the window through WM_COMMAND and WM_CTLCOLOREDIT.
            style |= ES_AUTOHSCROLL | ES_NUMBER | WS_BORDER | (c.align == forms::Align::Center ? ES_CENTER : ES_LEFT);
            // Created at zero size; layout sets the place, size and font after the loop.
            ctl.hwnd = CreateWindowExW(0, L"EDIT", ctl.writtenAs.c_str(), style, 0, 0, 0, 0, w.hwnd, id,
                                       GetModuleHandleW(nullptr), nullptr);
            // A maxLength of zero or less leaves the edit box's default limit.
            if (c.maxLength > 0)
                SendMessageW(ctl.hwnd, EM_LIMITTEXT, static_cast<WPARAM>(c.maxLength), 0);
        } else {
            // A label that shows nothing of its own over others (the calendar's
            // hotspot) neither clips nor covers them.
            const bool seeThrough = c.kind == Kind::TransparentLabel && c.text.empty() && !c.background;
            // The same see-through label, while it has no text, also skips painting in
            // controlMessage.
            ctl.hwnd = CreateWindowExW(seeThrough ? WS_EX_TRANSPARENT : 0, kControlClass, ctl.writtenAs.c_str(), style,
                                       0, 0, 0, 0, w.hwnd, id, GetModuleHandleW(nullptr), ctl.ref);
        }
        if (c.background)
            ctl.background = CreateSolidBrush(colorRef(*c.background));
    }
    // Later controls lie above earlier ones, raised ones above all.
    for (const bool raisedPass : {false, true})
        for (std::size_t i = 0; i < def.controls.size(); ++i)
            if (w.w32[i].hwnd && def.controls[i].raised == raisedPass)
                SetWindowPos(w.w32[i].hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    layout(w);
}

HFONT Win32Runtime::fontFor(const ControlDef &def, double scale) {
    // The cache is keyed by face, scaled height and weight, and no entry is ever removed. Every
    // control with the same font at the same scale shares one handle.
    static auto *fonts = new std::map<std::tuple<std::wstring, int, int>, HFONT>;
    // The default is the face given here, at 12 design pixels and normal weight 400.
    static const forms::Font kDefault{"宋体", 12, 400};
    const forms::Font &f = def.font ? *def.font : kDefault;
    const int height = scaled(f.pixelHeight, scale);
    auto key = std::make_tuple(wideFromUtf8(f.face), height, f.weight);
    if (auto it = fonts->find(key); it != fonts->end())
        return it->second;
    // A negative height asks for the character height rather than the cell height: 12 at scale 1.5
    // gives -18.
    HFONT font =
        CreateFontW(-height, 0, 0, 0, f.weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, std::get<0>(key).c_str());
    fonts->emplace(key, font);
    return font;
}

// Places and sizes every control at the window's scale; the fonts follow.
void Win32Runtime::layout(W32Window &w) {
    const WindowDef &def = *w.def;
    for (std::size_t i = 0; i < def.controls.size(); ++i) {
        W32Control &ctl = w.w32[i];
        if (!ctl.hwnd)
            continue;
        const ControlDef &c = def.controls[i];
        // Position and size are set from the design values at the window's current scale. The
        // z-order set at creation is kept.
        SetWindowPos(ctl.hwnd, nullptr, scaled(c.left, w.scale), scaled(c.top, w.scale), scaled(c.width, w.scale),
                     scaled(c.height, w.scale), SWP_NOZORDER | SWP_NOACTIVATE);
        // The font is looked up again for the current scale. WM_SETFONT with FALSE leaves the
        // redraw to the InvalidateRect below.
        ctl.font = fontFor(c, w.scale);
        SendMessageW(ctl.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(ctl.font), FALSE);
    }
    // The window's face is repainted once, after every control has been moved.
    InvalidateRect(w.hwnd, nullptr, TRUE);
}

void Win32Runtime::dpiChanged(W32Window &w, UINT dpi, const RECT &suggested) {
    // The new DPI sets the scale, so 120 gives 1.25. The suggested rectangle is taken as given,
    // and then every control is laid out again.
    w.scale = dpi / 96.0;
    SetWindowPos(w.hwnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    layout(w);
}

// ---- Placement ------------------------------------------------------------------

// As the Qt runtime does (ui_runtime/Placement): whole on one screen at its
// designed place, opened beside the main window, left where it was when shown
// again while the screens still show all of it.
void Win32Runtime::place(W32Window &w) {
    const std::vector<placement::Box> areas = workAreas();
    // With no work area found, the window stays where it is.
    if (areas.empty())
        return;
    const placement::Box now = boxOf(w.hwnd);
    placement::Box to;
    Window *opener = w.startup ? nullptr : startupWindow();
    // In order: a window shown before is only kept on screen; a new window with an opener goes
    // beside that opener's window; otherwise it goes to its designed place.
    if (w.shownBefore)
        to = placement::keepVisible(now, areas);
    else if (opener)
        to = placement::placeBeside(now, boxOf(w32Of(*opener).hwnd), areas);
    else
        to = placement::place(now, areas);
    // Moves only when the position changed; size and z-order stay.
    if (!(to == now))
        SetWindowPos(w.hwnd, nullptr, to.x, to.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Runtime::updateInputBlocking() {
    W32Window *top = nullptr;
    // The top window is the last visible non-startup window in windows() order. Every other
    // window, the startup one included, is disabled; with no such window, all are enabled.
    // Example: startup plus one shown notice leaves only the notice taking input.
    for (const std::unique_ptr<Window> &w : windows())
        if (!isStartup(*w) && !windowHidden(*w))
            top = &w32Of(*w);
    for (const std::unique_ptr<Window> &w : windows()) {
        W32Window &win = w32Of(*w);
        const bool takes = top ? &win == top : true;
        // EnableWindow is called only where the state differs.
        if (win.hwnd && (IsWindowEnabled(win.hwnd) != FALSE) != takes)
            EnableWindow(win.hwnd, takes);
    }
}

// ---- Drawing ----------------------------------------------------------------------

// The window's own face: its background picture, centred, or its colour.
void Win32Runtime::paintForm(W32Window &w, HDC dc, const RECT &area) {
    RECT client{};
    GetClientRect(w.hwnd, &client);
    // A window without its own colour falls back to the system's button-face brush.
    HBRUSH fill = w.background ? w.background : GetSysColorBrush(COLOR_BTNFACE);
    // The picture is sized from the design size, not the client size, and centred. A client 20
    // pixels wider than the scaled picture leaves 10 on each side, and the fill underneath colours
    // that margin.
    if (const Picture p = picture(w.def->backgroundPicture, w.scale)) {
        const int width = scaled(w.def->width, w.scale), height = scaled(w.def->height, w.scale);
        const int x = (client.right - width) / 2, y = (client.bottom - height) / 2;
        FillRect(dc, &area, fill);
        drawPicture(dc, p, RECT{x, y, x + width, y + height});
    } else {
        FillRect(dc, &area, fill);
    }
}

// What lies behind a control that has no background of its own: the window's
// face at the control's place.
void Win32Runtime::paintBehind(W32Window &w, std::size_t index, HDC dc) {
    RECT r{};
    GetWindowRect(w.w32[index].hwnd, &r);
    // Maps the control's screen rectangle into the window's client coordinates. Moving the
    // viewport origin by minus its corner makes the window's painting land at the control's origin
    // in dc.
    MapWindowPoints(nullptr, w.hwnd, reinterpret_cast<POINT *>(&r), 2);
    POINT old{};
    SetViewportOrgEx(dc, -r.left, -r.top, &old);
    // Passing r as the area fills only the control's part of the window, given in window
    // coordinates.
    paintForm(w, dc, r);
    SetViewportOrgEx(dc, old.x, old.y, nullptr);
}

namespace {

// One line of text in `r`: horizontally as aligned, vertically centred; a
// font taller than the control centres the glyphs themselves (the countdown's
// 96-pixel digits in their 80-pixel label).
void drawLine(HDC dc, const std::wstring &text, const RECT &r, bool centre) {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    const int height = r.bottom - r.top;
    const bool multiline = text.find(L'\n') != std::wstring::npos;
    // Text with a newline goes through DrawTextW. It is measured first with DT_CALCRECT, then
    // drawn with its top moved down by half the spare height: a 30-pixel block in a 40-pixel
    // control starts 5 pixels down.
    if (multiline) {
        RECT measure = r;
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measure,
                  DT_CALCRECT | DT_NOPREFIX | (centre ? DT_CENTER : DT_LEFT));
        RECT place = r;
        place.top += (height - (measure.bottom - measure.top)) / 2;
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &place,
                  DT_NOPREFIX | DT_NOCLIP | (centre ? DT_CENTER : DT_LEFT));
        return;
    }
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    // A single line is centred by its cell height: in a 20-pixel label, a 16-pixel font gives y =
    // top + 2.
    int y = r.top + (height - tm.tmHeight) / 2;
    if (tm.tmHeight > height) {
        // When the cell is taller than the label, only the ascent without internal leading is
        // centred, and then the text is shifted up by the leading. Example: height 80, ascent 90,
        // leading 10 give ink 80, so y = top - 10.
        const int ink = tm.tmAscent - tm.tmInternalLeading;
        y = r.top + (height - ink) / 2 - tm.tmInternalLeading;
    }
    // A caption a few pixels too wide for its label closes up its letters a
    // little rather than losing the last one.
    const int overflow = extent.cx - (r.right - r.left);
    // The overflow is spread over the gaps between characters, rounded up: 5 pixels over with 4
    // characters gives (5 + 2) / 3 = 2 per gap.
    const int squeeze = overflow > 0 && text.size() > 1
                            ? (overflow + static_cast<int>(text.size()) - 2) / (static_cast<int>(text.size()) - 1)
                            : 0;
    // The squeeze is capped at 2 pixels per character. SetTextCharacterExtra returns the previous
    // spacing, which is restored after drawing.
    const int before = SetTextCharacterExtra(dc, -std::min(squeeze, 2));
    if (squeeze > 0)
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    const int x = centre ? r.left + (r.right - r.left - extent.cx) / 2 : r.left;
    TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
    SetTextCharacterExtra(dc, before);
}

std::wstring windowText(HWND hwnd) {
    // Adds one for the terminator that GetWindowTextW writes; the string is then cut to the
    // characters actually copied.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

} // namespace

void Win32Runtime::paintControl(W32Window &w, std::size_t index, HDC dc) {
    const ControlDef &c = w.def->controls[index];
    W32Control &ctl = w.w32[index];
    RECT r{};
    GetClientRect(ctl.hwnd, &r);
    const bool enabled = IsWindowEnabled(ctl.hwnd) != FALSE;
    // A control without its own brush shows the window's face behind it, so it looks transparent
    // over the background picture.
    if (ctl.background)
        FillRect(dc, &r, ctl.background);
    else
        paintBehind(w, index, dc);
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(dc, ctl.font);
    const forms::Rgb textColor = ctl.color ? *ctl.color : forms::Rgb{0, 0, 0};
    // Disabled controls draw in the system's gray, whatever their colour.
    SetTextColor(dc, enabled ? colorRef(textColor) : GetSysColor(COLOR_GRAYTEXT));
    const std::wstring text = windowText(ctl.hwnd);
    const bool focused = GetFocus() == ctl.hwnd;
    switch (c.kind) {
    case Kind::SuperButton:
    case Kind::GraphicButton: {
        // The highlight picture is used only while the control is enabled, hovered and has one.
        const bool hot = enabled && ctl.hot && !c.highlightPicture.empty();
        drawPicture(dc, picture(hot ? c.highlightPicture : c.picture, w.scale), r);
        if (!text.empty()) {
            RECT caption = r;
            // While pressed, the caption moves one pixel right and down.
            if (ctl.down)
                OffsetRect(&caption, 1, 1);
            drawLine(dc, text, caption, true);
        }
        // Only SuperButton draws a focus rectangle, inset 3 pixels.
        if (focused && c.kind == Kind::SuperButton) {
            RECT focus = r;
            InflateRect(&focus, -3, -3);
            DrawFocusRect(dc, &focus);
        }
        break;
    }
    case Kind::RadioButton: {
        // The 13-pixel indicator ends 3 design pixels before the caption. At scale 1, left =
        // max(0, 14 - 13) = 1, so the indicator spans 1 to 14 and the caption starts at 17.
        const int box = scaled(13, w.scale);
        const int left = std::max(0, scaled(kRadioCaptionLeft - 3, w.scale) - box);
        RECT indicator{left, (r.bottom - box) / 2, left + box, (r.bottom - box) / 2 + box};
        DrawFrameControl(dc, &indicator, DFC_BUTTON,
                         DFCS_BUTTONRADIO | (ctl.checked ? DFCS_CHECKED : 0) | (enabled ? 0 : DFCS_INACTIVE));
        RECT caption = r;
        caption.left = scaled(kRadioCaptionLeft, w.scale);
        drawLine(dc, text, caption, false);
        if (focused) {
            SIZE extent{};
            GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
            // The focus rectangle hugs the caption text and is clipped at the control's right
            // edge.
            RECT focus{caption.left - 1, 0, std::min<LONG>(caption.left + extent.cx + 1, r.right), r.bottom};
            DrawFocusRect(dc, &focus);
        }
        break;
    }
    case Kind::HyperlinkBox:
        if (ctl.hot)
            SetTextColor(dc, RGB(128, 0, 0));
        drawLine(dc, text, r, c.align == forms::Align::Center);
        break;
    case Kind::TransparentLabel:
    case Kind::Label: drawLine(dc, text, r, c.align == forms::Align::Center); break;
    case Kind::Canvas:
        // The program draws on it while it paints (drawText).
        ctl.paintingDc = dc;
        controlEvent(w.ref->instance, index, Event::Drawing);
        // controlEvent runs the program's Drawing handler during this paint. Clearing paintingDc
        // afterwards makes drawText do nothing outside a paint.
        ctl.paintingDc = nullptr;
        break;
    case Kind::PictureBox: drawPicture(dc, picture(c.picture, w.scale), r); break;
    case Kind::EditBox:
    case Kind::Timer: break;
    }
    SelectObject(dc, oldFont);
}

void Win32Runtime::drawText(Name window, Name canvas, const Text &text) {
    W32Control *ctl = w32Control(window, canvas);
    // Draws only while its canvas is painting; at any other time the call has no effect.
    if (!ctl || !ctl->paintingDc)
        return;
    Window *w = find(window);
    HDC dc = ctl->paintingDc;
    std::wstring all = wide(text);
    std::vector<std::wstring> lines;
    std::size_t from = 0;
    // Splits at \n, \r or \r\n, each counting as one break. "a\r\nb" gives "a" and "b", and a
    // trailing break adds an empty last line.
    for (std::size_t i = 0; i <= all.size(); ++i)
        if (i == all.size() || all[i] == L'\n' || all[i] == L'\r') {
            lines.push_back(all.substr(from, i - from));
            if (i + 1 < all.size() && all[i] == L'\r' && all[i + 1] == L'\n')
                ++i;
            from = i + 1;
        }
    RECT r{};
    GetClientRect(ctl->hwnd, &r);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    const int count = static_cast<int>(std::max<std::size_t>(lines.size(), 1));
    // Lines as close as the font allows, but all of them inside the canvas.
    const int fontPixels = scaled(12, w ? w32Of(*w).scale : 1.0);
    // The step is the font's line height, shrunk so all lines fit the canvas, but never below 12
    // design pixels. Three lines in a 45-pixel canvas with a 16-pixel line give min(16, 15) = 15,
    // then max(12, 15) = 15.
    const int step = std::max(fontPixels, std::min<int>(tm.tmHeight + tm.tmExternalLeading, r.bottom / count));
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        // Each line gets its own band, is centred vertically in it, and may draw past the band.
        RECT line{0, i * step, r.right, (i + 1) * step};
        DrawTextW(dc, lines[i].c_str(), static_cast<int>(lines[i].size()), &line,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
    }
}

// ---- Window procedures --------------------------------------------------------------

LRESULT Win32Runtime::formMessage(Ref &ref, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The instance is looked up anew on each message. If the window is gone or this handle is not
    // the one recorded for it, the default procedure handles the message.
    Window *found = byInstance(ref.instance);
    if (!found || w32Of(*found).hwnd != hwnd)
        return DefWindowProcW(hwnd, msg, wp, lp);
    W32Window &w = w32Of(*found);
    switch (msg) {
    // Returning 1 reports the background as erased, so the face is painted only in WM_PAINT.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(hwnd, &ps);
        paintForm(w, dc, ps.rcPaint);
        EndPaint(hwnd, &ps);
        // The startup window's first paint posts runAfterShown, so it runs from the message loop
        // once the window has appeared. painted then stays true, and later paints post nothing.
        if (!std::exchange(w.painted, true) && w.startup)
            post([this] { runAfterShown(); });
        return 0;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
        // An id below kFirstControlId wraps to a huge unsigned index, which the size check turns
        // away.
        const auto index = static_cast<std::size_t>(GetDlgCtrlID(reinterpret_cast<HWND>(lp)) - kFirstControlId);
        if (index >= w.w32.size())
            break;
        W32Control &ctl = w.w32[index];
        const ControlDef &c = w.def->controls[index];
        HDC dc = reinterpret_cast<HDC>(wp);
        // The defaults are white background and black text. Disabled text is faded toward the
        // background instead of drawn in the system gray.
        const forms::Rgb back = c.background ? *c.background : forms::Rgb{255, 255, 255};
        const forms::Rgb text = ctl.color ? *ctl.color : forms::Rgb{0, 0, 0};
        const bool enabled = IsWindowEnabled(ctl.hwnd) != FALSE;
        SetTextColor(dc, colorRef(enabled ? text : faded(text, back)));
        SetBkColor(dc, colorRef(back));
        // The brush returned paints the edit's background; without the control's own brush, the
        // stock white brush is used.
        return reinterpret_cast<LRESULT>(ctl.background ? ctl.background : GetStockObject(WHITE_BRUSH));
    }
    case WM_COMMAND: {
        const auto index = static_cast<std::size_t>(LOWORD(wp) - kFirstControlId);
        // Only EN_CHANGE from a child (lp not null) whose definition lists TextChanged reaches the
        // program. Menu and accelerator commands carry lp 0.
        if (lp && index < w.w32.size() && HIWORD(wp) == EN_CHANGE && raises(w.def->controls[index], Event::TextChanged))
            controlEvent(ref.instance, index, Event::TextChanged);
        return 0;
    }
    case WM_LBUTTONDOWN:
        // A frameless window is dragged from its background: the move begins
        // once the pointer has moved the system's drag distance with the
        // button held, so a click or a tap leaves it in place.
        if (w.def->frameless) {
            POINT at{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            ClientToScreen(hwnd, &at);
            w.dragFrom = at;
            // Capture keeps moves and the release coming here even once the pointer leaves the
            // window.
            SetCapture(hwnd);
        }
        return 0;
    case WM_MOUSEMOVE:
        if (w.dragFrom && (wp & MK_LBUTTON)) {
            POINT at{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            ClientToScreen(hwnd, &at);
            if (std::abs(at.x - w.dragFrom->x) >= GetSystemMetrics(SM_CXDRAG) ||
                std::abs(at.y - w.dragFrom->y) >= GetSystemMetrics(SM_CYDRAG)) {
                w.dragFrom.reset();
                ReleaseCapture();
                // The system moves the window, as by its title bar.
                SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(at.x, at.y));
            }
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        // Capture lost elsewhere also ends a pending drag. Capture is released only on the
        // button's own release, since at WM_CAPTURECHANGED it is already gone.
        if (w.dragFrom) {
            w.dragFrom.reset();
            if (msg == WM_LBUTTONUP)
                ReleaseCapture();
        }
        return 0;
    // Closing is handed to the runtime. Returning 0 keeps DefWindowProc from destroying the
    // window.
    case WM_CLOSE: closeFromPlatform(ref.instance); return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_ENDSESSION:
        // A nonzero wParam means the session really ends.
        if (wp)
            sessionEnding();
        return 0;
    // The high word of wParam is the new DPI, and lParam points to the suggested window rectangle.
    case WM_DPICHANGED: dpiChanged(w, HIWORD(wp), *reinterpret_cast<const RECT *>(lp)); return 0;
    default: break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT Win32Runtime::controlMessage(Ref &ref, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Window *found = byInstance(ref.instance);
    // The index is checked as well, so a Ref whose control no longer matches gets the default
    // handling.
    if (!found || ref.index >= found->controls.size() || w32Of(*found).w32[ref.index].hwnd != hwnd)
        return DefWindowProcW(hwnd, msg, wp, lp);
    W32Window &w = w32Of(*found);
    W32Control &ctl = w.w32[ref.index];
    const ControlDef &c = w.def->controls[ref.index];
    switch (msg) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(hwnd, &ps);
        // A see-through hotspot without text paints nothing, so what lies beneath shows through.
        // Once it has text, it paints normally.
        if (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TRANSPARENT && GetWindowTextLengthW(hwnd) == 0) {
            EndPaint(hwnd, &ps);
            return 0;
        }
        // Drawn off the screen first, so the clock's second does not flicker.
        RECT r{};
        GetClientRect(hwnd, &r);
        HDC buffer = CreateCompatibleDC(dc);
        // The bitmap is at least 1 by 1, so a zero-size control still gets a valid bitmap.
        HBITMAP bits = CreateCompatibleBitmap(dc, std::max<LONG>(r.right, 1), std::max<LONG>(r.bottom, 1));
        HGDIOBJ old = SelectObject(buffer, bits);
        // paintControl draws in client coordinates into the buffer. paintBehind's viewport shift
        // works on the buffer just as on the screen DC.
        paintControl(w, ref.index, buffer);
        BitBlt(dc, 0, 0, r.right, r.bottom, buffer, 0, 0, SRCCOPY);
        SelectObject(buffer, old);
        DeleteObject(bits);
        DeleteDC(buffer);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETTEXT:
    case WM_ENABLE: {
        // The default procedure stores the text or the state first; then the control, which draws
        // itself, is repainted.
        const LRESULT result = DefWindowProcW(hwnd, msg, wp, lp);
        InvalidateRect(hwnd, nullptr, FALSE);
        return result;
    }
    case WM_NCHITTEST:
        // What takes no click lets it through to the window (its drag).
        if (!isButton(c.kind) && !raises(c, Event::LeftButtonDown))
            return HTTRANSPARENT;
        break;
    case WM_SETCURSOR:
        if (c.kind == Kind::HyperlinkBox) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    case WM_MOUSEMOVE:
        // Hot is set on the first move only. TrackMouseEvent asks for the WM_MOUSELEAVE that
        // clears it.
        if (!ctl.hot) {
            ctl.hot = true;
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
            TrackMouseEvent(&track);
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_MOUSELEAVE:
        ctl.hot = false;
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // A control whose definition handles LeftButtonDown reports it at once, for double clicks
        // too, and skips the press-and-release tracking below.
        if (raises(c, Event::LeftButtonDown)) {
            controlEvent(ref.instance, ref.index, Event::LeftButtonDown);
            return 0;
        }
        if (focusable(c.kind))
            SetFocus(hwnd);
        ctl.down = true;
        // Capture makes the release arrive here even when it happens outside the control.
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_LBUTTONUP: {
        if (!ctl.down)
            return 0;
        ctl.down = false;
        ReleaseCapture();
        InvalidateRect(hwnd, nullptr, FALSE);
        RECT r{};
        GetClientRect(hwnd, &r);
        const POINT at{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        // A release over the control counts as a click. Outside it, the press is simply cancelled.
        if (PtInRect(&r, at))
            clicked(w, ref.index);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Losing capture ends a press without a click.
        if (ctl.down) {
            ctl.down = false;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_GETDLGCODE: return focusable(c.kind) ? DLGC_BUTTON | DLGC_WANTCHARS : 0;
    case WM_KEYDOWN:
        if (wp == VK_SPACE || wp == VK_RETURN) {
            // Bit 30 is the key's previous state, so auto-repeat does not click again.
            if (!(lp & (1 << 30))) // not a key held down
                clicked(w, ref.index);
            return 0;
        }
        break;
    case WM_SETFOCUS:
    // Repaints to show or hide the focus rectangle.
    case WM_KILLFOCUS: InvalidateRect(hwnd, nullptr, FALSE); return 0;
    // Answers BM_GETCHECK from checked, so the radio state can be asked for as with a system
    // button.
    case BM_GETCHECK: return ctl.checked ? BST_CHECKED : BST_UNCHECKED;
    case WM_GETOBJECT: break;
    default: break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// A click the user made: a radio button checks itself (and no other), a link
// opens, then the program hears of it.
void Win32Runtime::clicked(W32Window &w, std::size_t index) {
    const ControlDef &c = w.def->controls[index];
    if (c.kind == Kind::RadioButton) {
        // Every radio button in the window forms one group: the clicked one is checked and all
        // others are cleared. Only those whose state changes are repainted.
        for (std::size_t i = 0; i < w.w32.size(); ++i)
            if (w.def->controls[i].kind == Kind::RadioButton && w.w32[i].checked != (i == index)) {
                w.w32[i].checked = i == index;
                InvalidateRect(w.w32[i].hwnd, nullptr, FALSE);
            }
    }
    // The link opens through the shell, unless the runtime has ended.
    if (c.kind == Kind::HyperlinkBox && !c.link.empty() && !ended())
        ShellExecuteW(nullptr, L"open", wideFromUtf8(c.link).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // The program hears of the click only after the radio state and the link have been handled.
    if (raises(c, Event::Clicked))
        controlEvent(w.ref->instance, index, Event::Clicked);
}

} // namespace zax
