// Field checks while typing: values above what a field holds, and a full
// month or day field of 0.
#include "scheduling/Internal.h"

namespace zax {

using namespace names;
using namespace scheduling;

namespace {

enum class Replacement { CurrentMonth, CurrentDay, Fixed };

struct FieldRule {
    Name field;
    double bound;
    bool inclusive; // the bound itself is still accepted
    const char *message;
    Replacement replacement;
    const char *fixed;
    // There is no month or day 0: once the field is full ("00"), nothing
    // typed can make it valid.
    const char *zeroMessage = nullptr;
};

// Linear search over the six rules. A field with no rule gets nullptr, which both public functions
// treat as having no check.
const FieldRule *ruleFor(Name field) {
    static const std::array<FieldRule, 6> rules{{
        {kEditMonth, 13, false, "一年才有十二个月哦！", Replacement::CurrentMonth, "", kNoMonthZero},
        {kEditDay, 32, false, "每月的天数最多是31天哦！", Replacement::CurrentDay, "", kNoDayZero},
        {kEditHour, 24, false, "一天只有24小时哦！请设定在24小时的范围之内,0点也就是24点", Replacement::Fixed, "23"},
        {kEditMinute, 60, false, "每小时只有60分钟哦！请设定在60分钟的范围之内", Replacement::Fixed, "01"},
        {kEditDelayHours, 99, true, "请在99小时的范围之内", Replacement::Fixed, "01"},
        {kEditDelayMinutes, 60, false, "请设定在60分钟的范围之内", Replacement::Fixed, "01"},
    }};
    for (const FieldRule &r : rules)
        if (r.field == field)
            return &r;
    return nullptr;
}

} // namespace

Text fieldRangeMessage(Name field) {
    const FieldRule *rule = ruleFor(field);
    return rule ? Text::fromUtf8(rule->message) : Text{};
}

void onFieldTextChanged(UiRuntime &rt, Name field) {
    const FieldRule *rule = ruleFor(field);
    if (!rule)
        return;
    const Text typed = rt.text(kMain, field);
    const double v = toNumber(typed);
    // Exclusive bounds refuse the bound itself: with 13, a month of 13 is refused and 12 passes.
    // The inclusive delay-hours bound 99 lets 99 pass and refuses 100 or more.
    const bool tooLarge = rule->inclusive ? gt(v, rule->bound) : ge(v, rule->bound);
    // Only month and day have a zero message. The check waits for two characters, so a lone "0"
    // can still become "05", while "00" is refused.
    const bool zero = rule->zeroMessage && length(typed) >= 2 && lt(v, 1);
    if (!tooLarge && !zero)
        return;
    rt.messageBox(Text::fromUtf8(tooLarge ? rule->message : rule->zeroMessage));
    // Month and day fall back to today's value, read from the runtime; the other fields get their
    // fixed text.
    switch (rule->replacement) {
    case Replacement::CurrentMonth: rt.setText(kMain, field, toText(current(rt, DatePart::Month))); break;
    case Replacement::CurrentDay: rt.setText(kMain, field, toText(current(rt, DatePart::Day))); break;
    case Replacement::Fixed: rt.setText(kMain, field, Text::fromUtf8(rule->fixed)); break;
    }
    // Any refused value also stops the shutdown watcher and puts the status line back to the
    // prompt to choose a mode.
    rt.stopTimer(kMain, kTimerShutdownWatcher);
    rt.setText(kMain, kStatusLine, ZAX_TEXT("定时关机有以上两种方式请选其一后按下定时关机键"));
    // Selects two characters of the field after the replacement is written, so the next keystrokes
    // can type over it.
    rt.setSelectionLength(kMain, field, 2);
}

} // namespace zax
