"""Where the end-to-end tests click and look: each control's rectangle
(left, top, width, height) in its window's client area, and the point a
click aims at, its centre.

Radio buttons are the exception: the date and delay fields lie over their
captions, so a click aims at the radio circle at their left end instead.
"""


def centre(rect):
    left, top, width, height = rect
    return left + width // 2, top + height // 2


def radio_circle(rect):
    left, top, _, height = rect
    return left + 6, top + height // 2


# -- the main window (frameless, client area 382 x 111) -----------------------

MAIN_SIZE = (382, 111)

CLOSE_RECT = (364, 3, 14, 13)               # 关闭
MINIMIZE_TO_TRAY_RECT = (350, 3, 14, 13)    # 最小化至托盘
RADIO_ABSOLUTE_RECT = (74, 27, 230, 16)     # 单选框1_定时
RADIO_DELAY_RECT = (74, 47, 200, 16)        # 单选框2_延时
YEAR_RECT = (127, 26, 30, 16)               # 编辑框1_年
MONTH_RECT = (170, 26, 18, 16)              # 编辑框2_月
DAY_RECT = (200, 26, 18, 16)                # 编辑框3_日
HOUR_RECT = (232, 26, 18, 16)               # 编辑框4_时
MINUTE_RECT = (268, 26, 18, 16)             # 编辑框5_分
DELAY_HOURS_RECT = (168, 46, 18, 16)        # 编辑框6_小时
DELAY_MINUTES_RECT = (215, 46, 18, 16)      # 编辑框7_分钟
STATUS_LINE_RECT = (69, 66, 310, 16)        # 透明标签2_提示用
CLOCK_LINE_RECT = (116, 3, 184, 16)         # 透明标签1_现在的时间是
CALENDAR_HOTSPOT_RECT = (8, 16, 60, 66)     # 透明标签0_提示用
CANCEL_RECT = (335, 39, 40, 23)             # 超级按钮8_取消
LINK_BANNER_RECT = (308, 22, 68, 41)        # 图形按钮_Lanvo
ARM_SHUTDOWN_RECT = (5, 85, 60, 23)         # 超级按钮1_定时关机
ARM_RESTART_RECT = (64, 85, 60, 23)         # 超级按钮2_定时重启
ARM_HIBERNATE_RECT = (122, 85, 60, 23)      # 超级按钮3_定时休眠
QUICK_SHUTDOWN_RECT = (181, 85, 60, 23)     # 超级按钮4_快速关机
QUICK_RESTART_RECT = (240, 85, 60, 23)      # 超级按钮5_快速关机 (caption 快速重启)
LOG_OFF_RECT = (299, 85, 40, 23)            # 超级按钮6_注销
ABOUT_RECT = (338, 85, 40, 23)              # 超级按钮7_关于

ABSOLUTE_FIELD_RECTS = (YEAR_RECT, MONTH_RECT, DAY_RECT, HOUR_RECT, MINUTE_RECT)
DELAY_FIELD_RECTS = (DELAY_HOURS_RECT, DELAY_MINUTES_RECT)

CLOSE = centre(CLOSE_RECT)
MINIMIZE_TO_TRAY = centre(MINIMIZE_TO_TRAY_RECT)
RADIO_ABSOLUTE = radio_circle(RADIO_ABSOLUTE_RECT)
RADIO_DELAY = radio_circle(RADIO_DELAY_RECT)
ABSOLUTE_YEAR = centre(YEAR_RECT)
ABSOLUTE_MONTH = centre(MONTH_RECT)
ABSOLUTE_DAY = centre(DAY_RECT)
ABSOLUTE_HOUR = centre(HOUR_RECT)
ABSOLUTE_MINUTE = centre(MINUTE_RECT)
DELAY_HOURS = centre(DELAY_HOURS_RECT)
DELAY_MINUTES = centre(DELAY_MINUTES_RECT)
CANCEL = centre(CANCEL_RECT)
ARM_SHUTDOWN = centre(ARM_SHUTDOWN_RECT)
ARM_RESTART = centre(ARM_RESTART_RECT)
ARM_HIBERNATE = centre(ARM_HIBERNATE_RECT)
QUICK_SHUTDOWN = centre(QUICK_SHUTDOWN_RECT)
QUICK_RESTART = centre(QUICK_RESTART_RECT)
LOG_OFF = centre(LOG_OFF_RECT)
ABOUT = centre(ABOUT_RECT)

# -- the countdown window (frameless, 366 x 166) ------------------------------

COUNTDOWN_SIZE = (366, 166)
COUNTDOWN_NUMBER_RECT = (134, 45, 98, 80)       # 倒计时, the red number
COUNTDOWN_CANCEL_RECT = (107, 128, 60, 23)      # 超级按钮1_倒计时窗口_取消关机
COUNTDOWN_NOW_RECT = (203, 128, 60, 23)         # 超级按钮2_倒计时窗口_立即关机

COUNTDOWN_CANCEL = centre(COUNTDOWN_CANCEL_RECT)
COUNTDOWN_NOW = centre(COUNTDOWN_NOW_RECT)

# -- the hibernation notice (frameless, 450 x 166) ----------------------------

NOTICE_SIZE = (450, 166)

# -- the About window (framed; the client area holds these) -------------------

ABOUT_TITLE = '关于《ZAX定时关机3.0》'
ABOUT_CANVAS_RECT = (32, 16, 456, 232)          # 画板1, the About text
ABOUT_LOGO_RECT = (424, 255, 64, 56)            # 图片框1
ABOUT_CREDIT_RECT = (336, 293, 80, 16)          # 透明标签2, 作者：…
ABOUT_LINK_RECTS = (
    (32, 272, 118, 12),                         # 超级链接框1
    (32, 294, 124, 12),                         # 超级链接框2
    (334, 271, 84, 12),                         # 超级链接框3
    (176, 294, 124, 12),                        # 超级链接框4
)
