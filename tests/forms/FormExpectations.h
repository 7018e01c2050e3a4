/*
 * Declares the expected state of every window and every control as two flat tables, joined by
 * window name. Each window row's control count must equal the number of kControls rows that carry
 * its name: 36, 7, 4 and 3 for the four windows. expectWindowAsDefined compares a runtime against
 * these rows, and the rows themselves are not derived from the form definitions.
 */
#pragma once
// The windows as they must appear, typed in independently of the form tables
// so that a slip in either shows up; both runtimes are held to this.
#include "forms/Forms.h"
#include "forms/Names.h"

#include <optional>

namespace zax::test {

using forms::Kind;
using forms::Rgb;
using namespace zax::names;

// One row per control, in the column order given above kControls; window and control are the names
// passed to the runtime's inspect calls.
struct ControlExpectation {
    std::string_view window;
    std::string_view control;
    Kind kind;
    // Geometry may be negative, as for the hidden weekday-number label at left -39 and the hidden
    // countdown second label at top -1. Timer rows keep all four at zero, and none of them are
    // compared.
    int left, top, width, height;
    // checked is true only for the delay radio button, so that mode is the one selected on
    // creation; disabled is true for every edit box.
    bool visible, disabled, checked;
    // Compared against the runtime text converted to UTF-8, so an empty string means the control
    // must show no text at all.
    const char *text; // UTF-8
    // std::nullopt means the colour is not checked, not that the control has none.
    std::optional<Rgb> textColor;
    // Zero for every control that is not an edit box; the year box allows 4 characters and every
    // other edit box allows 2.
    int maxLength;
    // Only kTimerClock has a nonzero value, 1000; every other row has 0, and the field is compared
    // for every kind.
    int interval;
};

// One row per window; width and height are compared only when frameless is true, so the About
// window's 517 by 347 is never checked.
struct WindowExpectation {
    std::string_view window;
    const char *title;
    int width, height;
    bool frameless;
    // Must equal both the number of kControls rows for this window and the size of the form
    // table's control list.
    int controls;
};

// Colours shared by several rows; the others are written inline as Rgb literals.
inline constexpr Rgb kGreen{0, 128, 0};
inline constexpr Rgb kFieldGrey{96, 96, 96};
inline constexpr Rgb kBlue{0, 136, 255};

// The two popup windows expect an empty title, and the About window is the only one with a frame.
inline const WindowExpectation kWindows[] = {
    {kMain, "ZAX定时关机", 382, 111, true, 36},
    {kAbout, "关于《ZAX定时关机3.0》", 517, 347, false, 7},
    {kCountdown, "", 366, 166, true, 4},
    {kHibernateNotice, "", 450, 166, true, 3},
};

// window, control, kind, left, top, width, height, visible, disabled, checked, text, colour, max length, interval
// clang-format off
inline const ControlExpectation kControls[] = {
    {kMain, kClose, Kind::GraphicButton, 364, 3, 14, 13, true, false, false, "", std::nullopt, 0, 0},
    {kMain, kMinimizeToTray, Kind::GraphicButton, 350, 3, 14, 13, true, false, false, "", std::nullopt, 0, 0},
    {kMain, kClockLine, Kind::TransparentLabel, 116, 3, 184, 16, true, false, false, "现在的时间是", kFieldGrey, 0, 0},
    {kMain, kCalendarHotspot, Kind::TransparentLabel, 8, 16, 60, 66, true, false, false, "", std::nullopt, 0, 0},
    {kMain, kCalYearMonth, Kind::TransparentLabel, 8, 18, 60, 17, true, false, false, "2005年12月", kGreen, 0, 0},
    {kMain, kCalDay, Kind::TransparentLabel, 18, 35, 38, 30, true, false, false, "31", kGreen, 0, 0},
    {kMain, kCalWeekdayText, Kind::TransparentLabel, 18, 67, 35, 17, true, false, false, "星期几", kGreen, 0, 0},
    {kMain, kCalWeekdayNumber, Kind::TransparentLabel, -39, 2, 112, 17, false, false, false, "日历之“星期”数字", kGreen, 0, 0},
    {kMain, kStatusLine, Kind::TransparentLabel, 69, 66, 310, 16, true, false, false,
     "定时关机(休眠)有以上两种方式请选其一再按下相应按钮", kBlue, 0, 0},
    {kMain, kRadioAbsolute, Kind::RadioButton, 74, 27, 230, 16, true, false, false, "定时：2004 年 12月 30日 12 时 12 分 ",
     Rgb{0, 0, 0}, 0, 0},
    {kMain, kRadioDelay, Kind::RadioButton, 74, 47, 200, 16, true, false, true, "延时：延迟至 12 小时 12 分钟后",
     Rgb{0, 0, 0}, 0, 0},
    {kMain, kEditYear, Kind::EditBox, 127, 26, 30, 16, true, true, false, "", kFieldGrey, 4, 0},
    {kMain, kEditMonth, Kind::EditBox, 170, 26, 18, 16, true, true, false, "", kFieldGrey, 2, 0},
    {kMain, kEditDay, Kind::EditBox, 200, 26, 18, 16, true, true, false, "", kFieldGrey, 2, 0},
    {kMain, kEditHour, Kind::EditBox, 232, 26, 18, 16, true, true, false, "23", kFieldGrey, 2, 0},
    {kMain, kEditMinute, Kind::EditBox, 268, 26, 18, 16, true, true, false, "1", kFieldGrey, 2, 0},
    {kMain, kEditDelayHours, Kind::EditBox, 168, 46, 18, 16, true, true, false, "1", kFieldGrey, 2, 0},
    {kMain, kEditDelayMinutes, Kind::EditBox, 215, 46, 18, 16, true, true, false, "0", kFieldGrey, 2, 0},
    {kMain, kCancelButton, Kind::SuperButton, 335, 39, 40, 23, true, false, false, "取消", std::nullopt, 0, 0},
    {kMain, kLinkButton, Kind::GraphicButton, 308, 22, 68, 41, true, false, false, "", std::nullopt, 0, 0},
    {kMain, kArmShutdown, Kind::SuperButton, 5, 85, 60, 23, true, false, false, "定时关机", std::nullopt, 0, 0},
    {kMain, kArmRestart, Kind::SuperButton, 64, 85, 60, 23, true, false, false, "定时重启", std::nullopt, 0, 0},
    {kMain, kArmHibernate, Kind::SuperButton, 122, 85, 60, 23, true, false, false, "定时休眠", std::nullopt, 0, 0},
    {kMain, kQuickShutdown, Kind::SuperButton, 181, 85, 60, 23, true, false, false, "快速关机", std::nullopt, 0, 0},
    {kMain, kQuickRestart, Kind::SuperButton, 240, 85, 60, 23, true, false, false, "快速重启", std::nullopt, 0, 0},
    {kMain, kLogOff, Kind::SuperButton, 299, 85, 40, 23, true, false, false, "注销", std::nullopt, 0, 0},
    {kMain, kAboutButton, Kind::SuperButton, 338, 85, 40, 23, true, false, false, "关于", std::nullopt, 0, 0},
    {kMain, kCountdownSecondLabel, Kind::Label, 306, -1, 32, 15, false, false, false, "标签1", std::nullopt, 0, 0},
    {kMain, kCountdownMinuteLabel, Kind::Label, 306, 10, 32, 15, false, false, false, "标签2", std::nullopt, 0, 0},
    {kMain, kTimerClock, Kind::Timer, 0, 0, 0, 0, false, false, false, "", std::nullopt, 0, 1000},
    {kMain, kTimerShutdownWatcher, Kind::Timer, 0, 0, 0, 0, false, false, false, "", std::nullopt, 0, 0},
    {kMain, kTimerAbsoluteCountdown, Kind::Timer, 0, 0, 0, 0, false, false, false, "", std::nullopt, 0, 0},
    {kMain, kTimerDelayCountdown, Kind::Timer, 0, 0, 0, 0, false, false, false, "", std::nullopt, 0, 0},
    {kMain, kTimerHibernateWatcher, Kind::Timer, 0, 0, 0, 0, false, false, false, "", std::nullopt, 0, 0},
    {kMain, kTimerHibernateNotice, Kind::Timer, 0, 0, 0, 0, false, false, false, "", std::nullopt, 0, 0},
    {kMain, kTimerRestartWatcher, Kind::Timer, 0, 0, 0, 0, false, false, false, "", std::nullopt, 0, 0},

    {kAbout, kAboutCanvas, Kind::Canvas, 32, 16, 456, 232, true, false, false, "", Rgb{0, 0, 0}, 0, 0},
    {kAbout, kAboutLogo, Kind::PictureBox, 424, 255, 64, 56, true, false, false, "", std::nullopt, 0, 0},
    {kAbout, kAboutCredit, Kind::TransparentLabel, 336, 293, 80, 16, true, false, false, "作者：赵安心", Rgb{0, 0, 0}, 0, 0},
    {kAbout, kAboutLink1, Kind::HyperlinkBox, 32, 272, 118, 12, true, false, false, "http://lanvo.example", Rgb{0, 0, 255}, 0, 0},
    {kAbout, kAboutLink2, Kind::HyperlinkBox, 32, 294, 124, 12, true, false, false, "http://xgj.example", Rgb{0, 0, 255}, 0, 0},
    {kAbout, kAboutLink3, Kind::HyperlinkBox, 334, 271, 84, 12, true, false, false, "ax@zax.example", Rgb{0, 0, 255}, 0, 0},
    {kAbout, kAboutLink4, Kind::HyperlinkBox, 176, 294, 124, 12, true, false, false, "http://rjz.example", Rgb{0, 0, 255}, 0, 0},

    {kCountdown, kCountdownLabel, Kind::TransparentLabel, 134, 45, 98, 80, true, false, false, "10", Rgb{255, 0, 0}, 0, 0},
    {kCountdown, kCountdownCancel, Kind::SuperButton, 107, 128, 60, 23, true, false, false, "取消关机", std::nullopt, 0, 0},
    {kCountdown, kCountdownNow, Kind::SuperButton, 203, 128, 60, 23, true, false, false, "立即关机", std::nullopt, 0, 0},
    {kCountdown, kCountdownTimer, Kind::Timer, 0, 0, 0, 0, false, false, false, "", std::nullopt, 0, 0},

    {kHibernateNotice, kNoticeLine1, Kind::TransparentLabel, 68, 16, 313, 36, true, false, false, "请注意使用电脑时间！",
     Rgb{255, 255, 255}, 0, 0},
    {kHibernateNotice, kNoticeLine2, Kind::TransparentLabel, 20, 70, 409, 36, true, false, false,
     "为了您的健康，休息一下吧！", Rgb{255, 255, 255}, 0, 0},
    {kHibernateNotice, kNoticeLine3, Kind::TransparentLabel, 120, 120, 210, 36, true, false, false,
     "正在进入休眠状态，请稍后......", Rgb{255, 255, 255}, 0, 0},
};
// clang-format on

} // namespace zax::test
