/*
 * String constants naming each window and control as drawn in its design, grouped by window. A
 * handler passes a window name and a control name together to the runtime, as in
 * `rt.setText(kCountdown, kCountdownLabel, ...)`. A control is therefore found only through the
 * pair. A string must match its design exactly, or the lookup reaches nothing.
 */
#pragma once
#include <string_view>

// Design names of the windows and controls: the only way the logic addresses
// them. Each name is unique within its window.
namespace zax::names {

using N = std::string_view;

// Windows
inline constexpr N kMain = "启动窗口";
inline constexpr N kAbout = "关于窗口";
inline constexpr N kCountdown = "倒计时窗口";
inline constexpr N kHibernateNotice = "定时休眠弹出窗口";

// Controls of the main window
inline constexpr N kClose = "关闭";
inline constexpr N kMinimizeToTray = "最小化至托盘";
inline constexpr N kClockLine = "透明标签1_现在的时间是";
inline constexpr N kCalendarHotspot = "透明标签0_提示用";
inline constexpr N kCalYearMonth = "透明标签3_日历之年";
inline constexpr N kCalDay = "透明标签4_日历之日";
inline constexpr N kCalWeekdayText = "透明标签6_星期中的文字";
inline constexpr N kCalWeekdayNumber = "透明标签5_星期中的数字";
inline constexpr N kStatusLine = "透明标签2_提示用";
inline constexpr N kRadioAbsolute = "单选框1_定时";
inline constexpr N kRadioDelay = "单选框2_延时";
inline constexpr N kEditYear = "编辑框1_年";
inline constexpr N kEditMonth = "编辑框2_月";
inline constexpr N kEditDay = "编辑框3_日";
inline constexpr N kEditHour = "编辑框4_时";
inline constexpr N kEditMinute = "编辑框5_分";
inline constexpr N kEditDelayHours = "编辑框6_小时";
inline constexpr N kEditDelayMinutes = "编辑框7_分钟";
inline constexpr N kCancelButton = "超级按钮8_取消";
inline constexpr N kLinkButton = "图形按钮_Lanvo";
inline constexpr N kArmShutdown = "超级按钮1_定时关机";
inline constexpr N kArmRestart = "超级按钮2_定时重启";
inline constexpr N kArmHibernate = "超级按钮3_定时休眠";
// This name and the next differ only in the digit, 4 and 5. That digit alone keeps the two buttons
// apart.
inline constexpr N kQuickShutdown = "超级按钮4_快速关机";
inline constexpr N kQuickRestart = "超级按钮5_快速关机"; // caption says restart; the name is historical
inline constexpr N kLogOff = "超级按钮6_注销";
inline constexpr N kAboutButton = "超级按钮7_关于";
inline constexpr N kCountdownSecondLabel = "标签1_用于判断倒计时";
inline constexpr N kCountdownMinuteLabel = "标签2_用于判断倒计时";
inline constexpr N kTimerClock = "时钟1_现在时间是";
inline constexpr N kTimerShutdownWatcher = "时钟2_定时关机";
inline constexpr N kTimerAbsoluteCountdown = "时钟3_定时关机弹出窗口";
inline constexpr N kTimerDelayCountdown = "时钟4_作用于倒计时窗口";
inline constexpr N kTimerHibernateWatcher = "时钟5_休眠";
inline constexpr N kTimerHibernateNotice = "时钟6_定时休眠弹出窗口";
inline constexpr N kTimerRestartWatcher = "时钟7_定时重启";

// Controls of the About window
inline constexpr N kAboutCanvas = "画板1";
inline constexpr N kAboutLogo = "图片框1";
// This is the same string as `kNoticeLine2`. That is allowed because the two belong to different
// windows and each is addressed together with its own window's name.
inline constexpr N kAboutCredit = "透明标签2";
inline constexpr N kAboutLink1 = "超级链接框1";
inline constexpr N kAboutLink2 = "超级链接框2";
inline constexpr N kAboutLink3 = "超级链接框3";
inline constexpr N kAboutLink4 = "超级链接框4";

// Controls of the countdown window
inline constexpr N kCountdownLabel = "倒计时";
inline constexpr N kCountdownCancel = "超级按钮1_倒计时窗口_取消关机";
inline constexpr N kCountdownNow = "超级按钮2_倒计时窗口_立即关机";
// Started together with `kCountdown` when the countdown window is created. It differs from every
// main-window timer name, since each of those carries a suffix after its number.
inline constexpr N kCountdownTimer = "时钟1";

// Controls of the hibernation notice window
inline constexpr N kNoticeLine1 = "透明标签1";
inline constexpr N kNoticeLine2 = "透明标签2";
inline constexpr N kNoticeLine3 = "透明标签3";

} // namespace zax::names
