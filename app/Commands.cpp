#include "app/Commands.h"

#include "forms/Forms.h"
#include "forms/Names.h"
#include "scheduling/Scheduling.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace zax {

namespace {

using namespace names;
using cli::Answer;

const char *const kNothingArmed = "没有设定定时任务。Nothing is armed.";
const char *const kBoxOpen = "窗口中有一个提示框还没有关闭，请先关闭它。A message box is open in the window: close it "
                             "first.";

// The window says a schedule is armed: inputs locked, 取消 offered.
bool armed(UiRuntime &rt) { return rt.visible(kMain, kCancelButton); }

std::string stamp(const DateTime &t) {
    char text[32];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

Answer armedAnswer(UiRuntime &rt, const Shared &s) {
    return Answer{
        0, {rt.text(kMain, kStatusLine).toUtf8(), "目标时间 Target: " + stamp(rt.localOf(s.targetInstant))}, {}};
}

Answer refused(std::string message) { return Answer{2, {}, {std::move(message)}}; }

// Message boxes opened meanwhile are kept, not shown.
class Capture {
public:
    Capture(UiRuntime &rt, std::vector<Text> &into) : rt_(rt), previous_(rt.captureMessageBoxes(&into)) {}
    ~Capture() { rt_.captureMessageBoxes(previous_); }
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

private:
    UiRuntime &rt_;
    std::vector<Text> *previous_;
};

Name buttonFor(cli::Verb verb) {
    switch (verb) {
    case cli::Verb::Restart: return kArmRestart;
    case cli::Verb::Hibernate: return kArmHibernate;
    default: break;
    }
    return kArmShutdown;
}

// How many characters the field takes: what a user cannot type there, the
// command does not write (the field would cut it).
std::size_t fieldLength(Name field) {
    for (const forms::ControlDef &c : forms::findWindow(kMain)->controls)
        if (c.name == field)
            return static_cast<std::size_t>(c.maxLength);
    return 0;
}

Answer arm(UiRuntime &rt, Shared &s, const cli::Command &c) {
    const Name button = buttonFor(c.verb);
    if (armed(rt) || rt.disabled(kMain, button))
        return refused("已有设定的定时任务，请先取消（zax --cancel）。Something is armed already: cancel it first "
                       "(zax --cancel).");
    if (rt.isLoaded(kAbout))
        return refused("请先关闭“关于”窗口。Close the About window first.");
    const std::optional<cli::WhenFields> when = cli::parseWhen(c.when, rt.now());
    if (!when)
        return refused("无法理解的时间 '" + cli::echoed(c.when) + "'。Not a WHEN: '" + cli::echoed(c.when) + "'.");
    const bool delay = when->delay;
    std::vector<std::pair<Name, std::string>> typed;
    if (delay)
        typed = {{kEditDelayHours, when->delayHours}, {kEditDelayMinutes, when->delayMinutes}};
    else
        typed = {{kEditYear, when->year},
                 {kEditMonth, when->month},
                 {kEditDay, when->day},
                 {kEditHour, when->hour},
                 {kEditMinute, when->minute}};

    std::vector<Text> boxes;
    {
        Capture capture(rt, boxes);
        const Name radio = delay ? kRadioDelay : kRadioAbsolute;
        if (!rt.checked(kMain, radio)) {
            rt.setChecked(kMain, kRadioAbsolute, !delay);
            rt.setChecked(kMain, kRadioDelay, delay);
            rt.userInput(kMain, radio, Event::Clicked);
        }
        // A field's check that refuses what was typed ends the command, as
        // its message box would stop the user.
        for (const auto &[field, text] : typed) {
            if (!boxes.empty())
                break;
            if (text.size() > fieldLength(field)) {
                boxes.push_back(fieldRangeMessage(field));
                break;
            }
            rt.setText(kMain, field, Text::fromUtf8(text));
        }
        if (boxes.empty())
            rt.userInput(kMain, button, Event::Clicked);
    }
    Answer answer = armed(rt) ? armedAnswer(rt, s) : Answer{2, {}, {}};
    for (const Text &box : boxes)
        answer.err.push_back(box.toUtf8());
    if (answer.status != 0 && answer.err.empty())
        answer.err.push_back("未能设定定时任务。Nothing was armed.");
    return answer;
}

Answer cancel(UiRuntime &rt) {
    std::vector<Text> boxes;
    {
        Capture capture(rt, boxes);
        if (rt.isLoaded(kCountdown))
            rt.userInput(kCountdown, kCountdownCancel, Event::Clicked);
        else if (armed(rt))
            rt.userInput(kMain, kCancelButton, Event::Clicked);
        else
            return Answer{0, {kNothingArmed}, {}};
    }
    Answer answer{armed(rt) ? 2 : 0, {rt.text(kMain, kStatusLine).toUtf8()}, {}};
    for (const Text &box : boxes)
        answer.err.push_back(box.toUtf8());
    return answer;
}

} // namespace

Answer performCommand(UiRuntime &rt, Shared &s, const cli::Command &c) {
    if (!rt.isLoaded(kMain))
        return Answer{1, {}, {"zax: 程序正在结束。The program is ending."}};
    // A box stands open in the window: its user can press nothing until it is
    // dismissed, and the handler that opened it still has steps to take
    // (a refusal refills its field once the box is gone). A command must not
    // slip in between.
    if (c.verb != cli::Verb::Status && rt.messageBoxOpen())
        return refused(kBoxOpen);
    switch (c.verb) {
    case cli::Verb::Status: return armed(rt) ? armedAnswer(rt, s) : Answer{0, {kNothingArmed}, {}};
    case cli::Verb::Cancel: return cancel(rt);
    default: break;
    }
    return arm(rt, s, c);
}

Answer answerRequest(UiRuntime &rt, Shared &s, std::string_view line) {
    const std::optional<cli::Command> c = cli::parseRequest(line);
    if (!c)
        return cli::malformedRequest();
    return performCommand(rt, s, *c);
}

} // namespace zax
