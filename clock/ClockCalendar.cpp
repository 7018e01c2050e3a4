#include "clock/ClockCalendar.h"

#include "forms/Names.h"
#include "forms/Palette.h"
#include "values/Values.h"

#include <array>

namespace zax {

namespace {

using namespace names;

using palette::kGreen;
using palette::kRed;

struct WeekdayRow {
    Text number; // as the hidden label holds it
    Text name;
    bool weekend;
};

// Sunday first: the clock numbers the weekdays 1 (Sunday) to 7 (Saturday).
const std::array<WeekdayRow, 7> &weekdayRows() {
    static const std::array<WeekdayRow, 7> rows{{
        {Text::fromUtf8("1"), Text::fromUtf8("星期日"), true},
        {Text::fromUtf8("2"), Text::fromUtf8("星期一"), false},
        {Text::fromUtf8("3"), Text::fromUtf8("星期二"), false},
        {Text::fromUtf8("4"), Text::fromUtf8("星期三"), false},
        {Text::fromUtf8("5"), Text::fromUtf8("星期四"), false},
        {Text::fromUtf8("6"), Text::fromUtf8("星期五"), false},
        {Text::fromUtf8("7"), Text::fromUtf8("星期六"), true},
    }};
    return rows;
}

} // namespace

void onClockTick(UiRuntime &rt) {
    // Every part is read from the clock on its own, as the rest of the
    // program does; nothing is kept between two readings.
    {
        const Text hour = toText(current(rt, DatePart::Hour));
        const Text minute = toText(current(rt, DatePart::Minute));
        const Text second = toText(current(rt, DatePart::Second));
        rt.setText(kMain, kClockLine,
                   concat(ZAX_TEXT("现在的时间是："), hour, ZAX_TEXT(" 时 "), minute, ZAX_TEXT(" 分"), second,
                          ZAX_TEXT("秒")));
    }
    {
        const Text year = toText(current(rt, DatePart::Year));
        const Text month = toText(current(rt, DatePart::Month));
        rt.setText(kMain, kCalYearMonth, concat(year, ZAX_TEXT("年"), month, ZAX_TEXT("月")));
    }
    rt.setText(kMain, kCalDay, toText(current(rt, DatePart::Day)));
    rt.setText(kMain, kCalWeekdayNumber, toText(currentWeekday(rt)));

    // The weekday is decided from what the hidden label holds, not from the
    // number just computed: the label is the one place it is kept.
    const Text number = rt.text(kMain, kCalWeekdayNumber);
    for (const WeekdayRow &row : weekdayRows()) {
        if (compare(number, row.number) != 0)
            continue;
        rt.setText(kMain, kCalWeekdayText, row.name);
        if (row.weekend) {
            rt.setTextColor(kMain, kCalWeekdayText, kRed);
        } else {
            rt.setTextColor(kMain, kCalYearMonth, kGreen);
            rt.setTextColor(kMain, kCalDay, kGreen);
            rt.setTextColor(kMain, kCalWeekdayText, kGreen);
        }
        break;
    }

    const Text shown = rt.text(kMain, kCalWeekdayText);
    if (compare(shown, ZAX_TEXT("星期六")) == 0 || compare(shown, ZAX_TEXT("星期日")) == 0) {
        rt.setTextColor(kMain, kCalYearMonth, kRed);
        rt.setTextColor(kMain, kCalDay, kRed);
    }
}

} // namespace zax
