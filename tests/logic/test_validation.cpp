// Entry fields refuse a value above what they hold, at once, while typing.
#include "SimFixture.h"

#include "scheduling/Scheduling.h"

namespace zax::test {
namespace {

// The status line hint expected after every refusal in this file.
const char *const kRefusedHint = "定时关机有以上两种方式请选其一后按下定时关机键";

class Validation : public Program {
protected:
    // 7 May: the current month and day differ from every fixed replacement.
    void SetUp() override { startAt(at(2024, 5, 7, 10, 0, 0)); }
    // Clicks the radio button of the mode that owns the field: Delay for the two delay fields,
    // Absolute for every other field, the year included.
    void enableFieldOf(Name field) {
        const bool delayField = field == kEditDelayHours || field == kEditDelayMinutes;
        ASSERT_TRUE(sim->click(kMain, delayField ? kRadioDelay : kRadioAbsolute));
    }
};

// One refusal: the field, the text typed into it, the message expected and the text the field
// holds afterwards.
struct Refusal {
    Name field;
    const char *typed;
    const char *message;
    const char *replacement;
};

// A refused month or day falls back to the current month 5 or day 7. A refused hour becomes "23",
// and either minute field becomes "01". In every case the replacement is selected with length 2,
// the refusal hint appears in blue, and the window stays visible with no power request.
TEST_F(Validation, AValueAboveTheRangeIsReplacedSelectedAndExplained) {
    const Refusal cases[] = {
        {kEditMonth, "13", "一年才有十二个月哦！", "5"},
        {kEditMonth, "99", "一年才有十二个月哦！", "5"},
        {kEditDay, "32", "每月的天数最多是31天哦！", "7"},
        {kEditHour, "24", "一天只有24小时哦！请设定在24小时的范围之内,0点也就是24点", "23"},
        {kEditMinute, "60", "每小时只有60分钟哦！请设定在60分钟的范围之内", "01"},
        {kEditDelayMinutes, "60", "请设定在60分钟的范围之内", "01"},
        {kEditDelayMinutes, "75", "请设定在60分钟的范围之内", "01"},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " typed " + c.typed);
        enableFieldOf(c.field);
        // Counting from the size before each case lets several cases share one fixture run without
        // clearing the message list.
        const std::size_t before = sim->messages().size();
        EXPECT_TRUE(sim->retype(kMain, c.field, c.typed));
        ASSERT_EQ(sim->messages().size(), before + 1); // the replacement itself is accepted silently
        EXPECT_EQ(u8(sim->messages().back().text), c.message);
        EXPECT_EQ(mainText(c.field), c.replacement);
        EXPECT_EQ(sim->selectionLength(kMain, c.field), 2);
        EXPECT_EQ(mainText(kStatusLine), kRefusedHint);
        EXPECT_EQ(sim->textColor(kMain, kStatusLine), kStatusBlue);
        EXPECT_TRUE(sim->visible(kMain));
        EXPECT_TRUE(sim->powerRequests().empty());
    }
}

// Holding the message box shows the order of events. While the box is open the field still reads
// "13" with nothing selected, and only after dismissal does it become "5", selected.
TEST_F(Validation, TheMessageComesBeforeTheReplacement) {
    enableFieldOf(kEditMonth);
    sim->holdMessageBoxes(true);
    sim->retype(kMain, kEditMonth, "13");
    ASSERT_TRUE(sim->messageBoxOpen());
    EXPECT_EQ(mainText(kEditMonth), "13");
    EXPECT_EQ(sim->selectionLength(kMain, kEditMonth), 0);
    EXPECT_TRUE(sim->dismissMessageBox());
    EXPECT_EQ(mainText(kEditMonth), "5");
    EXPECT_EQ(sim->selectionLength(kMain, kEditMonth), 2);
    // Exactly one message in total, so writing the replacement after dismissal raised no second
    // one.
    EXPECT_EQ(sim->messages().size(), 1u);
}

// There is no month or day 0. A lone "0" may still become "05", so only a
// full field is refused while typing; arming refuses the rest.
TEST_F(Validation, AMonthOrDayOfZeroIsRefusedOnceTheFieldIsFull) {
    // A lone "0" passes silently; typing a second "0" fills the field with "00", and that is
    // refused.
    const Refusal cases[] = {
        {kEditMonth, "00", "月份最小是1月哦！", "5"},
        {kEditDay, "00", "日期最小是1日哦！", "7"},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.field);
        enableFieldOf(c.field);
        EXPECT_TRUE(sim->retype(kMain, c.field, "0"));
        EXPECT_TRUE(sim->messages().empty());
        EXPECT_TRUE(sim->type(kMain, c.field, "0"));
        ASSERT_EQ(sim->messages().size(), 1u);
        EXPECT_EQ(u8(sim->messages().back().text), c.message);
        EXPECT_EQ(mainText(c.field), c.replacement);
        EXPECT_EQ(sim->selectionLength(kMain, c.field), 2);
        EXPECT_EQ(mainText(kStatusLine), kRefusedHint);
        // Restarting the program clears the recorded messages, so the next case's check for
        // exactly one message holds.
        startAt(at(2024, 5, 7, 10, 0, 0));
    }
}

struct Accepted {
    Name field;
    const char *typed;
};

// The upper bounds are accepted: month 12, day 31, hour 23, minute 59, delay hours 99 and delay
// minutes 59. A lone "0" and "00" are accepted too. The text stays as typed, with no selection and
// the idle hint.
TEST_F(Validation, ValuesUpToTheBoundPassSilently) {
    // clang-format off
    const Accepted cases[] = {
        {kEditMonth, "12"},       {kEditMonth, "0"},        {kEditDay, "31"},    {kEditHour, "23"},
        {kEditHour, "0"},         {kEditMinute, "59"},      {kEditMinute, "00"}, {kEditDelayHours, "99"},
        {kEditDelayMinutes, "59"}, {kEditDelayHours, "0"},
    };
    // clang-format on
    for (const Accepted &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " typed " + c.typed);
        enableFieldOf(c.field);
        EXPECT_TRUE(sim->retype(kMain, c.field, c.typed));
        EXPECT_EQ(mainText(c.field), c.typed);
        EXPECT_EQ(sim->selectionLength(kMain, c.field), 0);
        EXPECT_EQ(mainText(kStatusLine), kIdleHint);
    }
    EXPECT_TRUE(sim->messages().empty());
}

// Empty text is never refused in any of the six checked fields.
TEST_F(Validation, ClearingAFieldShowsNothing) {
    for (Name field : {kEditMonth, kEditDay, kEditHour, kEditMinute, kEditDelayHours, kEditDelayMinutes}) {
        SCOPED_TRACE(field);
        enableFieldOf(field);
        EXPECT_TRUE(sim->retype(kMain, field, ""));
        EXPECT_EQ(mainText(field), "");
    }
    EXPECT_TRUE(sim->messages().empty());
    EXPECT_EQ(mainText(kStatusLine), kIdleHint);
}

// The year has no upper check, so even "9999" stays as typed.
TEST_F(Validation, TheYearFieldIsNotChecked) {
    enableFieldOf(kEditYear);
    EXPECT_TRUE(sim->retype(kMain, kEditYear, "9999"));
    EXPECT_EQ(mainText(kEditYear), "9999");
    EXPECT_TRUE(sim->messages().empty());
}

// Two digits cannot exceed 99 by typing; a value written into the field (as a
// paste would) is still refused, and the refusal stops a running shutdown
// watcher and leaves whatever colour the status line has.
using ValidationBare = Program;

TEST_F(ValidationBare, DelayHoursAbove99AreRefusedAndTheWatcherStops) {
    // The bare program has only two handlers: the delay-hours text check, and an about-button
    // click. That click starts the shutdown watcher, turns the status line green and writes "100",
    // a value that typing two digits cannot reach.
    startBare(at(2024, 5, 7, 10, 0, 0), [](UiRuntime &rt, Shared &) {
        rt.bind(kMain, kEditDelayHours, Event::TextChanged, [&rt](int) { onFieldTextChanged(rt, kEditDelayHours); });
        rt.bind(kMain, kAboutButton, Event::Clicked, [&rt](int) {
            rt.startTimer(kMain, kTimerShutdownWatcher);
            rt.setTextColor(kMain, kStatusLine, kGreen);
            rt.setText(kMain, kEditDelayHours, Text::fromUtf8("100"));
        });
    });
    ASSERT_TRUE(sim->click(kMain, kAboutButton));
    ASSERT_EQ(sim->messages().size(), 1u);
    EXPECT_EQ(u8(sim->messages()[0].text), "请在99小时的范围之内");
    // The refused delay hours become "01", selected, and the refusal stops the watcher timer.
    EXPECT_EQ(mainText(kEditDelayHours), "01");
    EXPECT_EQ(sim->selectionLength(kMain, kEditDelayHours), 2);
    EXPECT_FALSE(running(kTimerShutdownWatcher));
    EXPECT_EQ(mainText(kStatusLine), kRefusedHint);
    // The refusal sets only the hint text, so the green set by the click remains, unlike the blue
    // seen in the typed refusals.
    EXPECT_EQ(sim->textColor(kMain, kStatusLine), kGreen);
}

} // namespace
} // namespace zax::test
