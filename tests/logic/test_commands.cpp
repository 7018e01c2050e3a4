// Commands from the command line, carried out in the window as its user
// would: the same window afterwards, the window's messages as the answer.
#include "SimFixture.h"
#include "app/Commands.h"

#include <map>

namespace zax::test {
namespace {

using cli::Answer;
using cli::Command;
using cli::Verb;

// Fixture whose sessions can be restarted at will, so one test can build the same window twice,
// once by hand and once by command, and compare the two.
class Commands : public Program {
protected:
    // Each call discards the previous SimRuntime and its program, and the start callback stores
    // the new program's Shared in shared. Any value read from shared must therefore be copied
    // before the next restart.
    void startWithState(DateTime moment) {
        sim = std::make_unique<SimRuntime>(moment);
        sim->start([this](UiRuntime &rt) { return runProgram(rt, [this](Shared &s) { shared = &s; }); });
    }
    // The empty default suits Cancel and Status, which carry no time text.
    Answer command(Verb verb, std::string when = {}) { return request(Command{verb, std::move(when)}); }
    Answer request(const Command &c) {
        Answer answer;
        // The command is performed inside runOnProgram, as a click would be. The lambda fills
        // answer by reference before request returns it.
        sim->runOnProgram([&] { answer = performCommand(*sim, *shared, c); });
        return answer;
    }
    Answer requestLine(std::string_view line) {
        Answer answer;
        // Unlike request, the raw text goes to answerRequest, which must also parse it. This is
        // how the malformed-line test reaches the parser.
        sim->runOnProgram([&] { answer = answerRequest(*sim, *shared, line); });
        return answer;
    }
    // Armed is judged by what the user sees, the main window's Cancel button being visible, not by
    // the timers or shared state.
    bool armed() { return sim->visible(kMain, kCancelButton); }

    // What the window shows and runs, for comparing two ways of arming.
    std::map<std::string, std::string> face() {
        // Every entry is a string keyed by control name plus a suffix such as " checked" or "
        // visible". A whole session then compares with one map equality, and a mismatch names the
        // key that differs.
        std::map<std::string, std::string> f;
        for (Name c : {kStatusLine, kEditYear, kEditMonth, kEditDay, kEditHour, kEditMinute, kEditDelayHours,
                       kEditDelayMinutes, kCountdownSecondLabel, kCountdownMinuteLabel})
            f[std::string(c)] = mainText(c);
        for (Name c : {kRadioAbsolute, kRadioDelay})
            f[std::string(c) + " checked"] = sim->checked(kMain, c) ? "1" : "0";
        for (Name c : {kRadioAbsolute, kRadioDelay, kEditYear, kEditDelayHours, kArmShutdown, kArmHibernate})
            f[std::string(c) + " disabled"] = sim->disabled(kMain, c) ? "1" : "0";
        for (Name c : {kCancelButton, kLinkButton})
            f[std::string(c) + " visible"] = sim->visible(kMain, c) ? "1" : "0";
        for (Name t : kScheduleTimers)
            f[std::string(t)] = running(t) ? "running" : "stopped";
        f["window shown"] = sim->visible(kMain) ? "1" : "0";
        const auto tray = sim->trayNow();
        // The icon's numeric value and the tooltip are joined in one entry, or "none" when trayNow
        // has nothing, so an absent tray and a changed tooltip both count as differences.
        f["tray"] = tray ? std::to_string(static_cast<int>(tray->icon)) + " " + u8(tray->tooltip) : "none";
        // Only red is told apart; every other colour collapses to "other".
        f["status colour"] = sim->textColor(kMain, kStatusLine) == kRed ? "red" : "other";
        return f;
    }

    // Null until startWithState runs, and pointed at the new program's state on every restart.
    Shared *shared = nullptr;
};

// Every session starts at 10:00:00 on 2026-05-01. So "23:30" falls later that day, while "09:15"
// has already passed and lands on May 2, which is why that by-hand case types day 2.
const DateTime kStart = at(2026, 5, 1, 10, 0, 0);

// One comparison: the command's verb and time text, and the button and typed fields that should
// give the same window by hand.
struct SameCase {
    Verb verb;
    Name button;
    const char *when;
    bool delay;
    std::vector<const char *> typed; // delay: hours, minutes; absolute: year .. minute
};

// A bare number after "+" counts minutes: "+90" matches typing 1 hour 30. "+0:01" is 0 hours 1
// minute, and a full date matches typing all five absolute fields.
TEST_F(Commands, ArmingLeavesTheWindowAsTypingTheValuesAndPressingTheButtonWould) {
    // clang-format off
    const std::vector<SameCase> cases{
        {Verb::Shutdown,  kArmShutdown,  "+0:01",            true,  {"0", "1"}},
        {Verb::Restart,   kArmRestart,   "+90",              true,  {"1", "30"}},
        {Verb::Hibernate, kArmHibernate, "+2:05",            true,  {"2", "5"}},
        {Verb::Shutdown,  kArmShutdown,  "23:30",            false, {"2026", "5", "1", "23", "30"}},
        {Verb::Restart,   kArmRestart,   "09:15",            false, {"2026", "5", "2", "09", "15"}},
        {Verb::Hibernate, kArmHibernate, "2027-01-02 08:00", false, {"2027", "01", "02", "08", "00"}},
    };
    // clang-format on
    for (const SameCase &c : cases) {
        // All cases share one loop, so each failure is tagged with its time text.
        SCOPED_TRACE(c.when);
        startWithState(kStart);
        if (c.delay)
            chooseDelay(c.typed[0], c.typed[1]);
        else
            chooseAbsolute(c.typed[0], c.typed[1], c.typed[2], c.typed[3], c.typed[4]);
        ASSERT_TRUE(sim->click(kMain, c.button));
        const auto byHand = face();
        // Saved now, because the second startWithState points shared at a new program.
        const std::int64_t targetByHand = shared->targetInstant;
        ASSERT_TRUE(armed());

        startWithState(kStart);
        const Answer answer = command(c.verb, c.when);
        EXPECT_EQ(answer.status, 0) << testing::PrintToString(answer.err);
        EXPECT_EQ(face(), byHand);
        EXPECT_EQ(shared->targetInstant, targetByHand);
        // The answer carries two lines, and only the first is held to the status line's text.
        ASSERT_EQ(answer.out.size(), 2u);
        EXPECT_EQ(answer.out[0], mainText(kStatusLine));
        // A command reports through its answer; no box may be left standing for a user who is not
        // at the window.
        EXPECT_TRUE(sim->messages().empty()) << "no message box on the screen";
    }
}

struct RefusalCase {
    const char *when;
    const char *message;
};

// Hour 24 is refused like 25. "2026-04-30" precedes kStart, so its month is past, and "2026-05-01
// 10:00" is the start minute itself, refused as a past minute. "+1:60" carries the 60 minutes into
// an hour and arms for 2:00. "+6000" is 6000 minutes, 100 hours, over the 99-hour limit.
TEST_F(Commands, ARefusalAnswersTheWindowsMessageShowsNoBoxAndArmsNothing) {
    // clang-format off
    const std::vector<RefusalCase> cases{
        {"25:00",            "一天只有24小时哦！请设定在24小时的范围之内,0点也就是24点"},
        {"24:00",            "一天只有24小时哦！请设定在24小时的范围之内,0点也就是24点"},
        {"23:60",            "每小时只有60分钟哦！请设定在60分钟的范围之内"},
        {"2027-00-05 08:00", "月份最小是1月哦！"},
        {"2027-0-5 08:00",   "月份最小是1月哦！"},
        {"2027-13-05 08:00", "一年才有十二个月哦！"},
        {"2027-02-29 08:00", "2027年2月只有28天哦！"},
        {"2026-04-30 08:00", "您设定的（月份）已过，请重新设定！"},
        {"2026-05-01 10:00", "您设定的（分钟）已过，请重新设定！"},
        {"+1:60",            nullptr}, // carried: 2:00 arms
        {"+6000",            "请在99小时的范围之内"},
    };
    // clang-format on
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.when);
        startWithState(kStart);
        const Answer answer = command(Verb::Shutdown, c.when);
        EXPECT_TRUE(sim->messages().empty()) << "no message box on the screen";
        // A null message marks text that is accepted, checked only for arming.
        if (!c.message) {
            EXPECT_EQ(answer.status, 0);
            EXPECT_TRUE(armed());
            continue;
        }
        EXPECT_EQ(answer.status, 2);
        // The refusal is exactly the window's own message, one line, with status 2.
        EXPECT_EQ(answer.err, std::vector<std::string>{c.message});
        EXPECT_FALSE(armed());
        for (Name t : kScheduleTimers)
            EXPECT_FALSE(running(t)) << t;
        EXPECT_EQ(sim->trayNow()->icon, TrayIcon::Idle);
    }
}

// The command presses the window's button, so the platform is asked first
// as for a click: what it cannot do is refused with the window's message,
// and what will stop the action at the target comes back with the answer.
TEST_F(Commands, TheChecksBeforeArmingAnswerACommandAsTheyAnswerTheButton) {
    // A status of 0 can still come with an err line: on Challenge the timer arms, and the warning
    // about the administrator password goes back with the answer.
    struct CheckCase {
        Verb verb;
        PowerAction action;
        PowerCheck answer;
        int status;
        const char *message;
    };
    // clang-format off
    const std::vector<CheckCase> cases{
        {Verb::Hibernate, PowerAction::Hibernate, PowerCheck{PowerAvailability::NotAvailable}, 2,
         "无法定时休眠：这台电脑不支持休眠！"},
        {Verb::Shutdown,  PowerAction::Shutdown,  PowerCheck{PowerAvailability::Challenge},    0,
         "已定时关机。到时系统会要求输入管理员密码，无人输入时电脑不会关机！"},
        {Verb::Restart,   PowerAction::Restart,   PowerCheck{PowerAvailability::Yes},          0, nullptr},
    };
    // clang-format on
    for (const CheckCase &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        startWithState(kStart);
        // Set before the command, so the check the command makes as the button would gets this
        // reply.
        sim->scriptPowerCheck(c.action, c.answer);
        const Answer answer = command(c.verb, "+5");
        EXPECT_EQ(answer.status, c.status);
        // Arming happens exactly when the status is 0; NotAvailable leaves nothing armed.
        EXPECT_EQ(armed(), c.status == 0);
        EXPECT_TRUE(sim->messages().empty()) << "no message box on the screen";
        if (c.message)
            EXPECT_EQ(answer.err, std::vector<std::string>{c.message});
        else
            EXPECT_TRUE(answer.err.empty());
    }
}

TEST_F(Commands, AfterARefusedHourTheWindowShowsWhatItsOwnRefusalLeaves) {
    startWithState(kStart);
    chooseAbsolute("2026", "5", "1", "25", "30");
    // Typing hour 25 by hand raises one box, and the minute is typed after it.
    ASSERT_EQ(messageTexts().size(), 1u);
    const auto byHand = face();

    startWithState(kStart);
    // The same hour by command is refused with status 2 and no box, leaving the fields as the
    // window's refusal leaves them.
    EXPECT_EQ(command(Verb::Shutdown, "25:30").status, 2);
    auto byCommand = face();
    // The user typed the minute after the refusal; the command stopped at it.
    byCommand[std::string(kEditMinute)] = byHand.at(std::string(kEditMinute));
    EXPECT_EQ(byCommand, byHand);
}

TEST_F(Commands, WhileArmedArmingIsRefusedAndChangesNothingCancelDisarmsAsTheButtonDoes) {
    startWithState(kStart);
    ASSERT_EQ(command(Verb::Shutdown, "+0:30").status, 0);
    const auto armedFace = face();

    // A second arming while armed is refused with status 2, and its one error line points to
    // --cancel; the window stays exactly as armed.
    const Answer again = command(Verb::Restart, "+5");
    EXPECT_EQ(again.status, 2);
    ASSERT_EQ(again.err.size(), 1u);
    EXPECT_NE(again.err[0].find("--cancel"), std::string::npos);
    EXPECT_EQ(face(), armedFace);

    const Answer status = command(Verb::Status);
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(status.out, (std::vector<std::string>{mainText(kStatusLine), "目标时间 Target: 2026-05-01 10:30:00"}));

    const Answer cancelled = command(Verb::Cancel);
    EXPECT_EQ(cancelled.status, 0);
    EXPECT_FALSE(armed());
    EXPECT_EQ(cancelled.out, std::vector<std::string>{"定时关机(或定时休眠)已取消，请重新设定！"});
    for (Name t : kScheduleTimers)
        EXPECT_FALSE(running(t)) << t;

    // With nothing armed, Status and Cancel both succeed (status 0) and give the same single line,
    // so cancelling twice is not an error.
    for (Verb verb : {Verb::Status, Verb::Cancel}) {
        const Answer nothing = command(verb);
        EXPECT_EQ(nothing.status, 0);
        EXPECT_EQ(nothing.out, std::vector<std::string>{"没有设定定时任务。Nothing is armed."});
    }
    // Running past the cancelled 10:30 target shows no power request was left behind.
    runThrough(at(2026, 5, 1, 10, 31, 0));
    EXPECT_TRUE(powerCodes().empty());
}

TEST_F(Commands, ACommandArmedShutdownComesAtTheTargetAfterTheCountdown) {
    startWithState(kStart);
    ASSERT_EQ(command(Verb::Shutdown, "+0:01").status, 0);
    // The paired runTo and runThrough calls pin each event to its second: no countdown before
    // 10:00:50 is reached, one by 10:00:51; no request before 10:01:00, one at it.
    runTo(at(2026, 5, 1, 10, 0, 50));
    EXPECT_EQ(loadsOf(kCountdown), 0);
    runThrough(at(2026, 5, 1, 10, 0, 51));
    EXPECT_EQ(loadsOf(kCountdown), 1);
    runTo(at(2026, 5, 1, 10, 1, 0));
    EXPECT_TRUE(powerCodes().empty());
    runThrough(at(2026, 5, 1, 10, 1, 0));
    EXPECT_EQ(powerCodes(), std::vector<int>{static_cast<int>(PowerAction::Shutdown)});
}

TEST_F(Commands, CancelDuringTheCountdownIsTheCountdownsOwnCancel) {
    startWithState(kStart);
    ASSERT_EQ(command(Verb::Shutdown, "+0:01").status, 0);
    runThrough(at(2026, 5, 1, 10, 0, 55));
    ASSERT_TRUE(sim->isLoaded(kCountdown));
    // Cancel at 10:00:55 closes the loaded countdown itself, and no request follows by 10:02.
    EXPECT_EQ(command(Verb::Cancel).status, 0);
    EXPECT_FALSE(sim->isLoaded(kCountdown));
    EXPECT_FALSE(armed());
    runThrough(at(2026, 5, 1, 10, 2, 0));
    EXPECT_TRUE(powerCodes().empty());
}

// A box the window opened stands open (the user has not dismissed it yet):
// its handler still has steps to take once it is gone. A command is refused
// as the user's click would be, the state query answers, and the box's steps
// leave the window as they leave it without the command; then a command
// arms, and the shutdown comes.
TEST_F(Commands, WhileAMessageBoxStandsOpenACommandIsRefusedAndTheBoxsStepsStillRun) {
    struct BoxCase {
        const char *what;
        std::function<void()> open;
    };
    const std::vector<BoxCase> cases{
        {"a month out of range",
         [this] {
             ASSERT_TRUE(sim->click(kMain, kRadioAbsolute));
             sim->retype(kMain, kEditMonth, "13");
         }},
        {"delay minutes out of range",
         [this] {
             ASSERT_TRUE(sim->click(kMain, kRadioDelay));
             sim->retype(kMain, kEditDelayMinutes, "75");
         }},
        {"a moment already past",
         [this] {
             chooseAbsolute("2026", "5", "1", "9", "30");
             ASSERT_TRUE(sim->click(kMain, kArmShutdown));
         }},
    };
    for (const BoxCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The box dismissed with no command meanwhile.
        startWithState(kStart);
        // Held boxes stay open until dismissMessageBox, so commands can arrive while one stands.
        sim->holdMessageBoxes(true);
        c.open();
        ASSERT_TRUE(sim->messageBoxOpen());
        ASSERT_TRUE(sim->dismissMessageBox());
        // The face after the box is dismissed with no command in between, the reference for the
        // second session.
        const auto alone = face();

        startWithState(kStart);
        sim->holdMessageBoxes(true);
        c.open();
        ASSERT_TRUE(sim->messageBoxOpen());
        // Both an arming and a cancel are refused with "close it first", since either would act
        // while the box's handler is unfinished.
        for (Verb verb : {Verb::Shutdown, Verb::Cancel}) {
            const Answer answer = command(verb, "+0:01");
            EXPECT_EQ(answer.status, 2);
            ASSERT_EQ(answer.err.size(), 1u);
            EXPECT_NE(answer.err[0].find("close it first"), std::string::npos) << answer.err[0];
        }
        EXPECT_EQ(command(Verb::Status).status, 0);
        EXPECT_FALSE(armed());
        EXPECT_TRUE(sim->messageBoxOpen());
        ASSERT_TRUE(sim->dismissMessageBox());
        // Dismissing the box after the refused commands leaves the same face as dismissing it
        // alone, so the refusals did not disturb the handler's remaining steps.
        EXPECT_EQ(face(), alone);

        // With boxes no longer held, the same command now arms and the shutdown arrives.
        sim->holdMessageBoxes(false);
        ASSERT_EQ(command(Verb::Shutdown, "+0:01").status, 0);
        runThrough(at(2026, 5, 1, 10, 1, 0));
        EXPECT_EQ(powerCodes(), std::vector<int>{static_cast<int>(PowerAction::Shutdown)});
    }
}

TEST_F(Commands, AMalformedRequestIsAnsweredWithAnErrorAndChangesNothing) {
    startWithState(kStart);
    const auto before = face();
    for (const std::string &line : std::vector<std::string>{
             "command shutdown 25", "command reboot +5", "command shutdown", "command cancel now", "hello",
             "command  status", std::string("command shutdown +5") + std::string(300, ' ')}) {
        const Answer answer = requestLine(line);
        EXPECT_EQ(answer.status, 2) << line;
        EXPECT_EQ(answer.err.size(), 1u) << line;
    }
    // After all seven refusals the face is unchanged, and a well-formed line still arms, so the
    // rejected lines left no state behind.
    EXPECT_EQ(face(), before);
    EXPECT_EQ(requestLine("command shutdown +5").status, 0);
    EXPECT_TRUE(armed());
}

TEST(CommandChannel, RequestsAndAnswersSurviveTheirWayThroughTheChannel) {
    for (const Command &c : {Command{Verb::Shutdown, "2027-01-02 08:00"}, Command{Verb::Restart, "+5"},
                             Command{Verb::Hibernate, "23:30"}, Command{Verb::Cancel, ""}, Command{Verb::Status, ""}})
        EXPECT_EQ(cli::parseRequest(cli::requestLine(c)), c) << cli::requestLine(c);
    const Answer answer{2, {"第一行", "second"}, {"一天只有24小时哦！\nline"}};
    const std::optional<Answer> back = cli::decodeAnswer(cli::encodeAnswer(answer));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->status, 2);
    EXPECT_EQ(back->out, answer.out);
    // The newline inside the err entry comes back as a space, so one entry stays one line on the
    // channel.
    EXPECT_EQ(back->err, std::vector<std::string>{"一天只有24小时哦！ line"});
    // Each malformed text decodes to nothing, including "status 0" without its final newline and a
    // status followed by an unknown line.
    for (const char *bad : {"", "status\n", "status x\n", "status 0\nsomething\n", "status 0"})
        EXPECT_FALSE(cli::decodeAnswer(bad)) << bad;
}

} // namespace
} // namespace zax::test
