/*
 * Maps the runtime's windows and controls onto Win32 handles and system calls, using one hidden
 * top-level window (own_) as the target of posted calls, beat messages, tray clicks and system
 * notices. post puts a heap-allocated function in a kCallMessage, which ownMessage runs and frees,
 * so work can wait for the next turn of the loop; removed windows are hidden at once but destroyed
 * that way. Message boxes and popup menus run their own modal loops, and each calls
 * enterNestedLoop first so the beat's cached clock reading is dropped. Text writes are remembered
 * per control, so reads give back exactly what the program wrote, and zone offsets are cached per
 * instant until zoneChanged.
 */
#include "win32/Win32Runtime.h"

#include "win32/BeatThread.h"
#include "win32/Internal.h"
#include "win32/Tray.h"
#include "win32/Wide.h"

#include "forms/Forms.h"

#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace zax {

using namespace w32;

// The classes are registered before own_ is made, since its creation needs kOwnClass; `this` goes
// as the creation parameter of own_.
Win32Runtime::Win32Runtime(std::unique_ptr<PowerBackend> backend) : backend_(std::move(backend)) {
    registerClasses();
    thread_ = GetCurrentThreadId();
    // A hidden top-level window, not a message-only one: only top-level
    // windows hear of clock, zone, power and session changes.
    own_ = CreateWindowExW(WS_EX_TOOLWINDOW, kOwnClass, L"ZAX", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                           GetModuleHandleW(nullptr), this);
    if (!own_)
        fatalError("the runtime's window could not be made (error " + std::to_string(GetLastError()) + ")");
    // Made only after the check above, so the beat thread and the tray are never handed a null
    // window.
    beatThread_ = std::make_unique<BeatThread>(own_, kBeatMessage);
    tray_ = std::make_unique<Tray>(own_, kTrayMessage);
}

// The beat thread and the tray were both given own_, so they are released before own_ is destroyed
// further down.
Win32Runtime::~Win32Runtime() {
    beatThread_.reset();
    tray_.reset();
    for (const std::unique_ptr<Window> &w : windows())
        if (HWND hwnd = w32Of(*w).hwnd)
            DestroyWindow(hwnd);
    for (HWND hwnd : gone_)
        DestroyWindow(hwnd);
    // Refs outlive the runtime; clearing their pointer lets a late message reach no runtime
    // through them.
    for (const std::unique_ptr<Ref> &ref : refs_)
        ref->runtime = nullptr;
    // Cleared before DestroyWindow, so the messages the destruction sends find no pointer to this
    // object in the window's data.
    SetWindowLongPtrW(own_, GWLP_USERDATA, 0);
    DestroyWindow(own_);
    // Calls posted but never run.
    MSG msg;
    // Each kCallMessage still queued carries a function from post that ownMessage would have freed
    // after running it; here it is freed unrun.
    while (PeekMessageW(&msg, own_, kCallMessage, kCallMessage, PM_REMOVE))
        delete reinterpret_cast<std::function<void()> *>(msg.lParam);
}

// A plain downcast: every Window this runtime holds must really be a W32Window.
Win32Runtime::W32Window &Win32Runtime::w32Of(Window &w) { return static_cast<W32Window &>(w); }
const Win32Runtime::W32Window &Win32Runtime::w32Of(const Window &w) { return static_cast<const W32Window &>(w); }

// The heap copy belongs to the message from here on; if the post fails, it is freed here and the
// call never runs.
void Win32Runtime::post(std::function<void()> call) {
    auto *heap = new std::function<void()>(std::move(call));
    if (!PostMessageW(own_, kCallMessage, 0, reinterpret_cast<LPARAM>(heap)))
        delete heap;
}

// ---- Windows ----------------------------------------------------------------------

void Win32Runtime::startupBuilt(Window &) {}

void Win32Runtime::presentModal(Window &w) {
    W32Window &win = w32Of(w);
    showWindow(w);
    // The window's face before its created event: painted now, with no
    // handler running meanwhile but its canvas's drawing.
    {
        const UserHold hold(*this);
        // releaseHeldBeats only releases at depth zero, so beats held during this paint stay held
        // until after the post below.
        ++tickHoldDepth_;
        enterNestedLoop();
        firstPaintWaitBegins();
        // The window is looked up again by instance rather than assumed to still be in the table.
        if (byInstance(win.ref->instance) && win.hwnd)
            RedrawWindow(win.hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        --tickHoldDepth_;
    }
    // What the wait held comes now, in its own turn of the loop: a beat's
    // ticks after the created event.
    if (beats().holdsBeats())
        post([this] { releaseHeldBeats(); });
}

void Win32Runtime::windowRemoved(std::unique_ptr<Window> removed) {
    W32Window &w = w32Of(*removed);
    if (w.hwnd) {
        // Hidden at once; destroyed once no handler of its controls can be
        // running (the next turn of the loop).
        ShowWindow(w.hwnd, SW_HIDE);
        // Every removal in one turn adds to gone_; the first posted call destroys them all and
        // later ones find it empty, and the destructor destroys any left.
        gone_.push_back(w.hwnd);
        post([this] {
            std::vector<HWND> gone;
            gone.swap(gone_);
            for (HWND hwnd : gone)
                DestroyWindow(hwnd);
        });
    }
    // The brushes go with the Window now, while the handle waits for the posted call.
    for (W32Control &c : w.w32)
        if (c.background)
            DeleteObject(c.background);
    if (w.background)
        DeleteObject(w.background);
    // Its Refs stay (the window procedure may still see a message), now
    // pointing at no window in the table.
    updateInputBlocking();
    // The loops waiting for it look again.
    PostMessageW(own_, kWakeMessage, 0, 0);
}

void Win32Runtime::showWindow(Window &w) {
    W32Window &win = w32Of(w);
    if (!win.hwnd)
        return;
    // Only a window not yet visible is placed, so one already on screen keeps its position.
    if (!IsWindowVisible(win.hwnd))
        place(win);
    win.shownBefore = true;
    // A minimised window is restored, not merely shown.
    ShowWindow(win.hwnd, IsIconic(win.hwnd) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(win.hwnd);
    updateInputBlocking();
}

void Win32Runtime::hideWindow(Window &w) {
    if (HWND hwnd = w32Of(w).hwnd)
        ShowWindow(hwnd, SW_HIDE);
    updateInputBlocking();
}

void Win32Runtime::keepInTaskbar(Window &w) {
    if (HWND hwnd = w32Of(w).hwnd)
        ShowWindow(hwnd, SW_SHOWMINNOACTIVE);
}

// Reads only the window's own WS_VISIBLE bit, so a minimised window is not hidden; a window with
// no handle is neither hidden nor shown.
bool Win32Runtime::windowHidden(const Window &w) const {
    const HWND hwnd = w32Of(w).hwnd;
    return hwnd && !(GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE);
}

// Unlike windowHidden, this needs the window actually visible and not minimised.
bool Win32Runtime::windowShown(const Window &w) const {
    const HWND hwnd = w32Of(w).hwnd;
    return hwnd && IsWindowVisible(hwnd) && !IsIconic(hwnd);
}

// Where there is no task bar (explorer not running) there is no notification area.
bool Win32Runtime::trayAvailable() const { return FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr; }

bool Win32Runtime::trayShown() const { return tray_->shown(); }

void Win32Runtime::removeTrayIcon() { tray_->remove(); }

void Win32Runtime::unknownWindow(Name window) {
    std::fprintf(stderr, "zax: no window %.*s\n", static_cast<int>(window.size()), window.data());
}

void Win32Runtime::missingControl(Name window, Name control) const {
    std::fprintf(stderr, "zax: no control %.*s in a loaded window %.*s\n", static_cast<int>(control.size()),
                 control.data(), static_cast<int>(window.size()), window.data());
}

// The control's platform state sits at the same index as its definition in the window.
Win32Runtime::W32Control *Win32Runtime::w32Control(Name window, Name control) {
    const Found found = require(window, control);
    return found ? &w32Of(*found.window).w32[found.index] : nullptr;
}

HWND Win32Runtime::windowHandle(Name window) const {
    Window *w = find(window);
    return w ? w32Of(*w).hwnd : nullptr;
}

HWND Win32Runtime::controlHandle(Name window, Name control) const {
    Window *w = find(window);
    const std::size_t index = w ? indexOf(*w, control) : npos;
    // npos covers both a missing window and a missing control, giving a null handle.
    return index == npos ? nullptr : w32Of(*w).w32[index].hwnd;
}

double Win32Runtime::scaleOf(Name window) const {
    Window *w = find(window);
    // A missing window reads as unscaled (1.0).
    return w ? w32Of(*w).scale : 1.0;
}

// ---- Properties -------------------------------------------------------------------

int Win32Runtime::getProperty(Window &w, std::size_t index, Prop p) {
    const W32Control &c = w32Of(w).w32[index];
    // A control with no handle reads 0 for every property.
    if (!c.hwnd)
        return 0;
    const LONG style = GetWindowLongW(c.hwnd, GWL_STYLE);
    switch (p) {
    case Prop::Visible: return style & WS_VISIBLE ? 1 : 0;
    case Prop::Disabled: return style & WS_DISABLED ? 1 : 0;
    // Only radio buttons report checked, from the runtime's own flag rather than a platform state.
    case Prop::Checked: return w.def->controls[index].kind == forms::Kind::RadioButton && c.checked ? 1 : 0;
    case Prop::Interval: break;
    }
    return 0;
}

void Win32Runtime::setProperty(Window &w, std::size_t index, Prop p, int value) {
    W32Control &c = w32Of(w).w32[index];
    if (!c.hwnd)
        return;
    switch (p) {
    // SW_SHOWNA shows the control without activating it.
    case Prop::Visible: ShowWindow(c.hwnd, value ? SW_SHOWNA : SW_HIDE); break;
    // Any nonzero value disables.
    case Prop::Disabled: EnableWindow(c.hwnd, value == 0); break;
    case Prop::Checked:
        // The program checks one button alone: the others keep their state.
        if (w.def->controls[index].kind == forms::Kind::RadioButton && c.checked != (value != 0)) {
            c.checked = value != 0;
            InvalidateRect(c.hwnd, nullptr, FALSE);
        }
        break;
    case Prop::Interval: break;
    }
}

Text Win32Runtime::text(Name window, Name control) {
    if (control.empty()) {
        HWND hwnd = windowHandle(window);
        if (!hwnd)
            return {};
        // Sized for the title plus its terminator, then cut to the count actually copied.
        std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
        title.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, title.data(), static_cast<int>(title.size()))));
        return textOf(title);
    }
    W32Control *c = w32Control(window, control);
    if (!c)
        return {};
    // A control with no handle keeps only the written text.
    if (!c->hwnd)
        return c->written;
    std::wstring shown(static_cast<std::size_t>(GetWindowTextLengthW(c->hwnd)) + 1, L'\0');
    shown.resize(static_cast<std::size_t>(GetWindowTextW(c->hwnd, shown.data(), static_cast<int>(shown.size()))));
    // If the control still shows what the program last wrote, the exact Text written is returned
    // instead of a reconversion of the wide string.
    return shown == c->writtenAs ? c->written : textOf(shown);
}

void Win32Runtime::setText(Name window, Name control, const Text &value) {
    if (control.empty()) {
        if (HWND hwnd = windowHandle(window))
            SetWindowTextW(hwnd, wide(value).c_str());
        return;
    }
    W32Control *c = w32Control(window, control);
    if (!c)
        return;
    // The clock rewrites its labels every second, mostly with what they
    // show already: nothing to convert, write or repaint then.
    if (c->written == value && (!c->hwnd || text(window, control) == value))
        return;
    // Recorded first: the text-changed handler this write may raise reads it back.
    c->written = value;
    // Kept in wide form so text() can tell whether the control still shows this write.
    c->writtenAs = wide(value);
    if (c->hwnd)
        SetWindowTextW(c->hwnd, c->writtenAs.c_str());
}

Rgb Win32Runtime::textColor(Name window, Name control) {
    W32Control *c = w32Control(window, control);
    // A control with no colour set, or not found, reads as Rgb{}.
    return c && c->color ? *c->color : Rgb{};
}

void Win32Runtime::setTextColor(Name window, Name control, Rgb color) {
    W32Control *c = w32Control(window, control);
    // A missing control, or the same colour again, changes nothing.
    if (!c || (c->color && *c->color == color))
        return; // unchanged: no repaint
    c->color = color;
    if (c->hwnd)
        InvalidateRect(c->hwnd, nullptr, FALSE);
}

void Win32Runtime::setSelectionLength(Name window, Name control, int length) {
    W32Control *c = w32Control(window, control);
    if (!c || !c->hwnd)
        return;
    // The selection runs from the start to length, clamped to the text: length 10 in a 4-character
    // field selects all 4, and -3 selects nothing.
    SetFocus(c->hwnd);
    const int size = GetWindowTextLengthW(c->hwnd);
    SendMessageW(c->hwnd, EM_SETSEL, 0, std::clamp(length, 0, size));
}

// ---- Operations -------------------------------------------------------------------

void Win32Runtime::showMessageBox(const Text &message) {
    if (ended())
        return;
    messageBoxShown(message);
    // Owned by the window in front (the newest modal one, or the main
    // window), which it blocks as the modal windows block the others.
    HWND owner = nullptr;
    // The last window in table order that is not hidden becomes the owner.
    for (const std::unique_ptr<Window> &w : windows())
        if (!windowHidden(*w))
            owner = w32Of(*w).hwnd;
    enterNestedLoop();
    // With no owner, MB_TASKMODAL makes the box block the thread's windows instead.
    MessageBoxW(owner, wide(message).c_str(), L"", MB_OK | MB_ICONERROR | (owner ? 0 : MB_TASKMODAL));
    // A message box's loop took the quit message, if one came: every loop
    // outside it must see it too.
    if (ended())
        PostQuitMessage(exitCode());
}

void Win32Runtime::setTrayIcon(TrayIcon icon, const Text &tooltip) {
    if (ended())
        return;
    // The tray icon is loaded at the system's small-icon size.
    const int size = GetSystemMetrics(SM_CXSMICON);
    switch (icon) {
    case TrayIcon::None: tray_->remove(); break;
    case TrayIcon::Idle: tray_->show(w32::icon("tray_idle.ico", size), wide(tooltip)); break;
    case TrayIcon::Armed: tray_->show(w32::icon("tray_armed.ico", size), wide(tooltip)); break;
    }
}

void Win32Runtime::popupMenu(MenuId topLevel) {
    if (ended())
        return;
    const std::vector<const forms::MenuItemDef *> items = forms::shownSubItems(topLevel);
    if (items.empty())
        return; // nothing shown (the second-click menu)
    HMENU menu = CreatePopupMenu();
    for (const forms::MenuItemDef *item : items)
        AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(item->id) + 1, wideFromUtf8(item->caption).c_str());
    POINT at{};
    GetCursorPos(&at);
    // The menu closes when the user clicks elsewhere only if its owner is in
    // front; and the message after it lets it close at once.
    SetForegroundWindow(own_);
    enterNestedLoop();
    const UINT chosen = static_cast<UINT>(
        TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, own_, nullptr));
    PostMessageW(own_, WM_NULL, 0, 0);
    DestroyMenu(menu);
    if (chosen != 0) {
        const auto item = static_cast<MenuId>(chosen - 1);
        // A choice arrives as its own event, once the menu has closed.
        post([this, item] { deliverMenuChoice(item); });
    }
}

void Win32Runtime::attachTooltip(Name window, Name control, const Text &tip, bool whileInactive, bool balloon) {
    Window *w = find(window);
    if (!w)
        return;
    W32Window &win = w32Of(*w);
    W32Control *c = control.empty() ? nullptr : w32Control(window, control);
    // Without a control name, or if the control has no handle, the tip goes on the window itself.
    HWND target = c ? c->hwnd : win.hwnd;
    if (!target)
        return;
    HWND &tipWindow = win.tooltip;
    // One tooltip window per Window, made on the first tip; whileInactive and balloon only shape
    // that creation, and later calls' flags change nothing.
    if (!tipWindow) {
        tipWindow = CreateWindowExW(
            WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
            WS_POPUP | TTS_NOPREFIX | (whileInactive ? TTS_ALWAYSTIP : 0) | (balloon ? TTS_BALLOON : 0), CW_USEDEFAULT,
            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, win.hwnd, nullptr, GetModuleHandleW(nullptr), nullptr);
        // Line breaks in the tip are kept.
        SendMessageW(tipWindow, TTM_SETMAXTIPWIDTH, 0, scaled(400, win.scale));
    }
    std::wstring text = wide(tip);
    TOOLINFOW info{};
    info.cbSize = sizeof info;
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = win.hwnd;
    // With TTF_IDISHWND the tool is identified by the target's handle, so deleting then adding
    // replaces any earlier tip on the same target.
    info.uId = reinterpret_cast<UINT_PTR>(target);
    info.lpszText = text.data();
    SendMessageW(tipWindow, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    SendMessageW(tipWindow, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

void Win32Runtime::openUrl(const Text &address) {
    if (!ended())
        ShellExecuteW(nullptr, L"open", wide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Paints what is pending in every window, at once; no other event is delivered here.
void Win32Runtime::eventStep() {
    // Only visible windows are painted.
    for (const std::unique_ptr<Window> &w : windows())
        if (HWND hwnd = w32Of(*w).hwnd; hwnd && IsWindowVisible(hwnd))
            RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void Win32Runtime::processEnding() {
    beatThread_->stop();
    // Cleared so armedHeartbeatAtMs reports no armed beat from here on.
    armedAtMs_.reset();
    for (const std::unique_ptr<Window> &w : windows())
        if (HWND hwnd = w32Of(*w).hwnd)
            ShowWindow(hwnd, SW_HIDE);
    // Every loop returns, a message box's and a menu's too.
    PostQuitMessage(exitCode());
}

void Win32Runtime::fatalError(std::string_view what) {
    std::fprintf(stderr, "fatal error: %.*s\n", static_cast<int>(what.size()), what.data());
    // Flushed by hand, since _Exit skips destructors and exit handlers and need not flush streams.
    std::fflush(stderr);
    std::_Exit(3);
}

std::int64_t Win32Runtime::wallClockUs() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Inside a beat every caller gets the beat's single reading; floorDiv rounds toward minus
// infinity, so -1 ms becomes second -1, not 0.
std::int64_t Win32Runtime::instantNow() { return floorDiv(beatNowMs_ ? *beatNowMs_ : wallClockMs(), 1000); }

// The zone's offset at an instant, by the zone's rules (Wine has no
// per-year rules to ask for).
int Win32Runtime::utcOffsetAt(std::int64_t instant) {
    // One instant is cached; the clock asks about the same second many times.
    if (instant == offsetInstant_)
        return offset_;
    if (!zoneRead_) {
        GetTimeZoneInformation(&zone_);
        zoneRead_ = true;
    }
    constexpr std::int64_t kEpochDifference = 11644473600LL; // seconds from 1601 to 1970
    ULARGE_INTEGER t{};
    // FILETIME counts 100-ns steps since 1601: instant 0 becomes 11644473600 × 10,000,000.
    t.QuadPart = static_cast<ULONGLONG>((instant + kEpochDifference) * 10000000LL);
    const FILETIME utc{t.LowPart, t.HighPart};
    SYSTEMTIME utcTime{}, local{};
    int offset = 0;
    if (FileTimeToSystemTime(&utc, &utcTime) && SystemTimeToTzSpecificLocalTime(&zone_, &utcTime, &local)) {
        FILETIME localFile{};
        SystemTimeToFileTime(&local, &localFile);
        ULARGE_INTEGER l{};
        l.LowPart = localFile.dwLowDateTime;
        l.HighPart = localFile.dwHighDateTime;
        // Local minus UTC in seconds: a zone two hours east gives 7200; if a conversion fails, 0
        // is returned and cached as well.
        offset = static_cast<int>((static_cast<LONGLONG>(l.QuadPart) - static_cast<LONGLONG>(t.QuadPart)) / 10000000LL);
    }
    offsetInstant_ = instant;
    offset_ = offset;
    return offset;
}

void Win32Runtime::zoneChanged() {
    // The zone is read again on the next call, and the INT64_MIN sentinel keeps the cached offset
    // from matching an ordinary instant.
    zoneRead_ = false;
    offsetInstant_ = INT64_MIN;
}

// ---- Inspectable --------------------------------------------------------------------

std::optional<ControlSnapshot> Win32Runtime::inspectControl(std::string_view window, std::string_view control) {
    Window *w = find(window);
    const std::size_t index = w ? indexOf(*w, control) : npos;
    // A missing window or control gives no snapshot.
    if (index == npos)
        return std::nullopt;
    const W32Window &win = w32Of(*w);
    const forms::ControlDef &def = *w->controls[index].def;
    ControlSnapshot s{def.kind};
    s.interval = w->controls[index].timer.interval;
    const W32Control &c = win.w32[index];
    // Without a handle only the kind, the interval and the written text are reported.
    if (!c.hwnd) {
        s.text = c.written;
        return s;
    }
    RECT r{};
    GetWindowRect(c.hwnd, &r);
    // The screen rectangle is turned into the window's client coordinates, then divided by the
    // scale and rounded: 150 device pixels at scale 1.5 give 100.
    MapWindowPoints(nullptr, win.hwnd, reinterpret_cast<POINT *>(&r), 2);
    auto design = [&](LONG device) { return static_cast<int>(std::lround(device / win.scale)); };
    s.left = design(r.left);
    s.top = design(r.top);
    s.width = design(r.right - r.left);
    s.height = design(r.bottom - r.top);
    const LONG style = GetWindowLongW(c.hwnd, GWL_STYLE);
    s.visible = (style & WS_VISIBLE) != 0;
    s.disabled = (style & WS_DISABLED) != 0;
    s.checked = def.kind == forms::Kind::RadioButton && c.checked;
    s.text = text(window, control);
    s.textColor = c.color;
    s.background = def.background;
    if (def.kind == forms::Kind::EditBox) {
        const auto limit = static_cast<int>(SendMessageW(c.hwnd, EM_GETLIMITTEXT, 0, 0));
        // Limits of 0x7FFFFFFE or more are reported as 0.
        s.maxLength = limit >= 0x7FFFFFFE ? 0 : limit;
    }
    return s;
}

std::optional<WindowSnapshot> Win32Runtime::inspectWindow(std::string_view window) {
    Window *w = find(window);
    // A window not found, or with no handle, gives no snapshot.
    if (!w || !w32Of(*w).hwnd)
        return std::nullopt;
    const W32Window &win = w32Of(*w);
    WindowSnapshot s;
    s.title = text(window, {});
    RECT r{};
    // Unlike a control's, the window's rectangle stays in screen coordinates, only scaled back to
    // design units.
    GetWindowRect(win.hwnd, &r);
    auto design = [&](LONG device) { return static_cast<int>(std::lround(device / win.scale)); };
    s.left = design(r.left);
    s.top = design(r.top);
    s.width = design(r.right - r.left);
    s.height = design(r.bottom - r.top);
    s.visible = windowShown(*w);
    // A window without WS_CAPTION counts as frameless.
    s.frameless = !(GetWindowLongW(win.hwnd, GWL_STYLE) & WS_CAPTION);
    return s;
}

} // namespace zax
