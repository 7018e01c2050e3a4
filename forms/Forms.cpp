/*
 * Builds every window, control and menu item as constexpr tables at compile time and serves them
 * through lookup functions. Small builder helpers start from default fields, then set place, look
 * and handled events; each make function fills a fixed-size array that a WindowDef aggregate
 * points at. The spans and string_views in the tables refer to static constants here, so returned
 * references and pointers stay valid for the whole run. The menu is one flat table whose level
 * field groups sub-items under the preceding top-level item.
 */
#include "forms/Forms.h"

#include "forms/Links.h"
#include "forms/Names.h"
#include "forms/Palette.h"

#include <array>

namespace zax::forms {

namespace {

using namespace zax::names;

using namespace zax::palette;

constexpr Font kSongti12{"宋体", 12, 400};

// Each event list is a static constexpr array, so the spans stored in ControlDef::events and
// WindowDef::events always point at live data.
constexpr std::array kClicked{Event::Clicked};
constexpr std::array kTextChanged{Event::TextChanged};
constexpr std::array kTick{Event::Tick};
constexpr std::array kPressed{Event::LeftButtonDown};
constexpr std::array kDrawing{Event::Drawing};
constexpr std::array kMainEvents{Event::Created, Event::TrayEvent};
constexpr std::array kCreated{Event::Created};

// All fields default, then place and kind; named setters follow at the call site.
constexpr ControlDef def(std::string_view name, Kind kind, int l = 0, int t = 0, int w = 0, int h = 0) {
    ControlDef c{};
    c.name = name;
    c.kind = kind;
    c.left = l;
    c.top = t;
    c.width = w;
    c.height = h;
    return c;
}

// Every field starts disabled, grey and centred; only validated fields get TextChanged, so the
// year field has no edit handler. maxLength is 4 for the year and 2 for the rest.
constexpr ControlDef edit(std::string_view name, int l, int t, int w, int h, std::string_view text, int maxLength,
                          bool validated, std::string_view caption) {
    ControlDef c = def(name, Kind::EditBox, l, t, w, h);
    c.spoken = caption;
    c.disabled = true;
    c.text = text;
    c.textColor = kGrey;
    c.background = kFieldBackground;
    c.maxLength = maxLength;
    c.align = Align::Center;
    if (validated)
        c.events = kTextChanged;
    return c;
}

constexpr ControlDef label(std::string_view name, Kind kind, int l, int t, int w, int h, std::string_view text,
                           std::optional<Rgb> color, bool visible = true) {
    ControlDef c = def(name, kind, l, t, w, h);
    c.text = text;
    c.textColor = color;
    c.visible = visible;
    return c;
}

// wide chooses between the two picture pairs; each super button handles Clicked and leaves spoken
// empty, so its caption is announced.
constexpr ControlDef superButton(std::string_view name, int l, int t, int w, int h, std::string_view caption,
                                 bool wide) {
    ControlDef c = def(name, Kind::SuperButton, l, t, w, h);
    c.text = caption;
    c.picture = wide ? "button_wide.jpg" : "button_narrow.jpg";
    c.highlightPicture = wide ? "button_wide_hover.jpg" : "button_narrow_hover.jpg";
    c.events = kClicked;
    return c;
}

// Timers are invisible; every call here keeps handled true, so each timer gets a Tick handler.
constexpr ControlDef timer(std::string_view name, int interval, bool handled = true) {
    ControlDef c = def(name, Kind::Timer);
    c.visible = false;
    c.interval = interval;
    if (handled)
        c.events = kTick;
    return c;
}

constexpr auto makeMainControls() {
    // The size must equal the count of c[i++] assignments below, 36; an unset slot would stay a
    // value-initialised control with an empty name.
    std::array<ControlDef, 36> c{};
    std::size_t i = 0;

    ControlDef close = def(kClose, Kind::GraphicButton, 364, 3, 14, 13);
    close.picture = "close.jpg";
    close.highlightPicture = "close_hover.jpg";
    close.events = kClicked;
    close.spoken = "关闭并退出";
    c[i++] = close;

    ControlDef minimize = def(kMinimizeToTray, Kind::GraphicButton, 350, 3, 14, 13);
    minimize.picture = "minimize.jpg";
    minimize.highlightPicture = "minimize_hover.jpg";
    minimize.events = kClicked;
    minimize.spoken = "最小化到托盘";
    c[i++] = minimize;

    c[i++] = label(kClockLine, Kind::TransparentLabel, 116, 3, 184, 16, "现在的时间是", kGrey);

    // No text and no colour make a bare pressable area over the calendar block.
    ControlDef hotspot = label(kCalendarHotspot, Kind::TransparentLabel, 8, 16, 60, 66, "", std::nullopt);
    hotspot.raised = true; // above the calendar labels, so a press anywhere on the block reaches it
    hotspot.events = kPressed;
    hotspot.spoken = "查看万年历";
    c[i++] = hotspot;

    c[i++] = label(kCalYearMonth, Kind::TransparentLabel, 8, 18, 60, 17, "2005年12月", kGreen);
    ControlDef day = label(kCalDay, Kind::TransparentLabel, 18, 35, 38, 30, "31", kGreen);
    day.font = Font{"Arial", 35, 700};
    c[i++] = day;
    c[i++] = label(kCalWeekdayText, Kind::TransparentLabel, 18, 67, 35, 17, "星期几", kGreen);
    // Hidden and placed partly left of the window, this label is where the clock handler stores
    // the weekday number, 1 for Sunday to 7 for Saturday, and reads it back to pick the weekday
    // name.
    c[i++] = label(kCalWeekdayNumber, Kind::TransparentLabel, -39, 2, 112, 17, "日历之“星期”数字", kGreen, false);

    ControlDef status = label(kStatusLine, Kind::TransparentLabel, 69, 66, 310, 16,
                              "定时关机(休眠)有以上两种方式请选其一再按下相应按钮", kStatusBlue);
    status.align = Align::Center;
    c[i++] = status;

    ControlDef absolute = def(kRadioAbsolute, Kind::RadioButton, 74, 27, 230, 16);
    absolute.text = "定时：2004 年 12月 30日 12 时 12 分 ";
    absolute.background = kAbsolutePanel;
    absolute.textColor = kBlack;
    absolute.events = kClicked;
    absolute.spoken = "定时"; // the fields lying over the caption's digits are named for themselves
    c[i++] = absolute;

    ControlDef delay = def(kRadioDelay, Kind::RadioButton, 74, 47, 200, 16);
    delay.text = "延时：延迟至 12 小时 12 分钟后";
    delay.background = kDelayPanel;
    delay.textColor = kBlack;
    delay.checked = true;
    delay.events = kClicked;
    delay.spoken = "延时";
    c[i++] = delay;

    // Initial texts give default arming values: hour 23, minute 1, and a delay of 1 hour 0
    // minutes; year, month and day start empty.
    c[i++] = edit(kEditYear, 127, 26, 30, 16, "", 4, false, "年");
    c[i++] = edit(kEditMonth, 170, 26, 18, 16, "", 2, true, "月");
    c[i++] = edit(kEditDay, 200, 26, 18, 16, "", 2, true, "日");
    c[i++] = edit(kEditHour, 232, 26, 18, 16, "23", 2, true, "时");
    c[i++] = edit(kEditMinute, 268, 26, 18, 16, "1", 2, true, "分");
    c[i++] = edit(kEditDelayHours, 168, 46, 18, 16, "1", 2, true, "小时");
    c[i++] = edit(kEditDelayMinutes, 215, 46, 18, 16, "0", 2, true, "分钟");

    c[i++] = superButton(kCancelButton, 335, 39, 40, 23, "取消", false);

    ControlDef link = def(kLinkButton, Kind::GraphicButton, 308, 22, 68, 41);
    link.picture = "lanvo_banner.jpg";
    link.events = kClicked;
    link.spoken = "打开Lanvo网站";
    c[i++] = link;

    ControlDef armShutdown = superButton(kArmShutdown, 5, 85, 60, 23, "定时关机", true);
    armShutdown.font = kSongti12;
    c[i++] = armShutdown;
    ControlDef armRestart = superButton(kArmRestart, 64, 85, 60, 23, "定时重启", true);
    armRestart.font = kSongti12;
    c[i++] = armRestart;
    c[i++] = superButton(kArmHibernate, 122, 85, 60, 23, "定时休眠", true);
    c[i++] = superButton(kQuickShutdown, 181, 85, 60, 23, "快速关机", true);
    c[i++] = superButton(kQuickRestart, 240, 85, 60, 23, "快速重启", true);
    c[i++] = superButton(kLogOff, 299, 85, 40, 23, "注销", false);
    c[i++] = superButton(kAboutButton, 338, 85, 40, 23, "关于", false);

    // Two hidden plain labels with placeholder captions and no handled events.
    c[i++] = label(kCountdownSecondLabel, Kind::Label, 306, -1, 32, 15, "标签1", std::nullopt, false);
    c[i++] = label(kCountdownMinuteLabel, Kind::Label, 306, 10, 32, 15, "标签2", std::nullopt, false);

    // Only the clock timer gets a non-zero interval; the other six start at 0.
    c[i++] = timer(kTimerClock, 1000);
    c[i++] = timer(kTimerShutdownWatcher, 0);
    c[i++] = timer(kTimerAbsoluteCountdown, 0);
    c[i++] = timer(kTimerDelayCountdown, 0);
    c[i++] = timer(kTimerHibernateWatcher, 0);
    c[i++] = timer(kTimerHibernateNotice, 0);
    c[i++] = timer(kTimerRestartWatcher, 0);
    return c;
}

// kMainWindow's controls span refers to this compile-time array.
constexpr auto kMainControls = makeMainControls();

constexpr ControlDef hyperlink(std::string_view name, int l, int t, int w, int h, std::string_view text,
                               std::string_view target) {
    ControlDef c = def(name, Kind::HyperlinkBox, l, t, w, h);
    c.text = text;
    c.textColor = kLinkBlue;
    c.background = kSilver;
    c.font = kSongti12;
    c.link = target;
    return c;
}

constexpr auto makeAboutControls() {
    std::array<ControlDef, 7> c{};
    ControlDef canvas = def(kAboutCanvas, Kind::Canvas, 32, 16, 456, 232);
    canvas.background = kSilver;
    canvas.textColor = kBlack;
    canvas.events = kDrawing;
    canvas.spoken = "关于本软件"; // the text it draws is its description
    c[0] = canvas;
    ControlDef logo = def(kAboutLogo, Kind::PictureBox, 424, 255, 64, 56);
    logo.picture = "logo.gif";
    logo.spoken = "ZAX标志";
    c[1] = logo;
    c[2] = label(kAboutCredit, Kind::TransparentLabel, 336, 293, 80, 16, "作者：赵安心", kBlack);
    c[3] = hyperlink(kAboutLink1, 32, 272, 118, 12, links::kLanvoHome, links::kLanvoHome);
    c[4] = hyperlink(kAboutLink2, 32, 294, 124, 12, links::kSecondSiteHome, links::kSecondSiteHome);
    // The only link whose shown text differs from its target; the other three show what they open.
    c[5] = hyperlink(kAboutLink3, 334, 271, 84, 12, links::kAuthorMailShown, links::kAuthorMail);
    c[6] = hyperlink(kAboutLink4, 176, 294, 124, 12, links::kThirdSiteHome, links::kThirdSiteHome);
    return c;
}

constexpr auto kAboutControls = makeAboutControls();

constexpr auto makeCountdownControls() {
    std::array<ControlDef, 4> c{};
    // "10": the countdown's length (kCountdownSeconds), shown until the first tick.
    ControlDef number = label(kCountdownLabel, Kind::TransparentLabel, 134, 45, 98, 80, "10", kRed);
    number.font = Font{"宋体", 96, 700};
    number.align = Align::Center;
    c[0] = number;
    // Both countdown buttons share the picture, the top at 128 and the 60 by 23 size, differing
    // only in left edge and caption.
    auto button = [](std::string_view name, int left, std::string_view caption) {
        ControlDef b = def(name, Kind::SuperButton, left, 128, 60, 23);
        b.text = caption;
        b.picture = "countdown_button.jpg";
        b.events = kClicked;
        return b;
    };
    c[1] = button(kCountdownCancel, 107, "取消关机");
    c[2] = button(kCountdownNow, 203, "立即关机");
    c[3] = timer(kCountdownTimer, 0);
    return c;
}

constexpr auto kCountdownControls = makeCountdownControls();

// Three event-less labels that differ only in place and font size.
constexpr auto makeNoticeControls() {
    std::array<ControlDef, 3> c{};
    c[0] = label(kNoticeLine1, Kind::TransparentLabel, 68, 16, 313, 36, "请注意使用电脑时间！", kWhite);
    c[0].font = Font{"宋体", 32, 700};
    c[1] = label(kNoticeLine2, Kind::TransparentLabel, 20, 70, 409, 36, "为了您的健康，休息一下吧！", kWhite);
    c[1].font = Font{"宋体", 32, 700};
    c[2] = label(kNoticeLine3, Kind::TransparentLabel, 120, 120, 210, 36, "正在进入休眠状态，请稍后......", kWhite);
    c[2].font = Font{"宋体", 14, 400};
    return c;
}

constexpr auto kNoticeControls = makeNoticeControls();

// Fields run in WindowDef order: name, title, width, height, left, top, frameless, background
// colour, background picture, icon, controls, events, then spoken and alert where given. The main
// window is frameless at 382 by 111, handles Created and TrayEvent, and has no colour, so its
// picture shows.
constexpr WindowDef kMainWindow{kMain,        "ZAX定时关机",         382,       111,           50,         50, true,
                                std::nullopt, "main_background.jpg", "app.ico", kMainControls, kMainEvents};
// The only window with frameless false; it handles no window events.
constexpr WindowDef kAboutWindow{kAbout,      "关于《ZAX定时关机3.0》", 517, 347, 50, 50, false, kSilver, "",
                                 "about.ico", kAboutControls,           {}};
// Both popups lack a title, so spoken names them, and alert is set so each is read whole on
// opening; both handle Created.
constexpr WindowDef kCountdownWindow{
    kCountdown,         "",       366,          166, 50, 50, true, std::nullopt, "countdown_background.jpg", "",
    kCountdownControls, kCreated, "关机倒计时", true};
constexpr WindowDef kNoticeWindow{kHibernateNotice, "",       450,        166, 50, 50, true, kStatusBlue, "", "",
                                  kNoticeControls,  kCreated, "定时休眠", true};

// This order is the one findWindow searches and allWindows returns.
constexpr std::array<const WindowDef *, 4> kWindows{&kMainWindow, &kAboutWindow, &kCountdownWindow, &kNoticeWindow};

// Each level-1 item belongs to the nearest level-0 item above it; shown decides whether
// shownSubItems returns it. Help, Minimize and StartMinimized are neither shown nor handled.
constexpr std::array<MenuItemDef, 14> kMenu{{
    {MenuId::TrayMenu, 0, "ZAX定时关机", false, false},
    {MenuId::ShowForShutdown, 1, "定时关机", true, true},
    {MenuId::ShowForHibernate, 1, "定时休眠", true, true},
    {MenuId::ShutdownNow, 1, "立即关机", true, true},
    {MenuId::RestartNow, 1, "重新启动", true, true},
    {MenuId::LogOff, 1, "注消", true, true},
    {MenuId::HibernateNow, 1, "休眠", true, true},
    {MenuId::Cancel, 1, "取消", true, true},
    {MenuId::Exit, 1, "退出", true, true},
    {MenuId::Help, 1, "帮助", false, false},
    {MenuId::Minimize, 1, "最小化", false, false},
    {MenuId::StartMinimized, 1, "启动后便最小化", false, false},
    {MenuId::SecondClickMenu, 0, "用作二次点托盘图标隐藏启动窗口用", false, false},
    {MenuId::SecondClickItem, 1, "B", false, false},
}};

} // namespace

const WindowDef &mainWindow() { return kMainWindow; }
const WindowDef &aboutWindow() { return kAboutWindow; }
const WindowDef &countdownWindow() { return kCountdownWindow; }
const WindowDef &hibernateNoticeWindow() { return kNoticeWindow; }
std::span<const WindowDef *const> allWindows() { return kWindows; }

// Linear search by name; the first match wins, and nullptr means no window matches.
const WindowDef *findWindow(std::string_view name) {
    for (const WindowDef *w : kWindows)
        if (w->name == name)
            return w;
    return nullptr;
}

// Searches only the given window's controls; nullptr when the name is absent.
const ControlDef *findControl(const WindowDef &w, std::string_view name) {
    for (const ControlDef &c : w.controls)
        if (c.name == name)
            return &c;
    return nullptr;
}

std::span<const MenuItemDef> mainMenu() { return kMenu; }

// Each level-0 row switches inside on or off, so sub-items are collected only between the matching
// top-level row and the next one. TrayMenu gives the eight shown items from ShowForShutdown to
// Exit; SecondClickMenu gives none, as its item is hidden; a level-1 id gives none.
std::vector<const MenuItemDef *> shownSubItems(MenuId topLevel) {
    std::vector<const MenuItemDef *> out;
    bool inside = false;
    for (const MenuItemDef &m : kMenu) {
        if (m.level == 0) {
            inside = m.id == topLevel;
            continue;
        }
        if (inside && m.shown)
            out.push_back(&m);
    }
    return out;
}

} // namespace zax::forms
