// The heartbeat's rhythm, which both runtimes take from Heartbeat. Its
// ticking rules are held to both runtimes in the RuntimeContract suite.
#include "ui_runtime/Heartbeat.h"
#include "values/DateTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace zax::test {
namespace {

// One window with one timer, a settable clock, and the delays armed.
class OneTimerHost : public BeatHost {
public:
    std::vector<std::uint64_t> beatWindows() const override { return {1}; }
    bool isStartupWindow(std::uint64_t) const override { return true; }
    std::size_t controlCount(std::uint64_t) const override { return 1; }
    const TimerState *timerAt(std::uint64_t, std::size_t) const override { return &timer; }
    void tickTimer(std::uint64_t, std::size_t) override { ++ticks; }
    bool processEnded() const override { return false; }
    std::int64_t beatClockMs() const override { return clockMs; }
    void armBeatTimer(int delayMs) override { armed.push_back(delayMs); }
    bool beforeTicks() override { return true; }
    bool mayRest() const override { return hidden; }
    const QuietRule *quietRule(std::uint64_t, std::size_t) const override { return rule ? &*rule : nullptr; }

    TimerState timer;
    bool hidden = false;
    std::optional<QuietRule> rule;
    std::int64_t clockMs = civilSeconds(DateTime{2026, 12, 13, 15, 0, 0}) * 1000;
    std::vector<int> armed;
    int ticks = 0;
};

TEST(Heartbeat, ArmsAFewMillisecondsAfterEachSecondAndRealignsAfterClockChanges) {
    OneTimerHost host;
    Heartbeat beats(host);
    const std::int64_t s = host.clockMs; // a whole second
    struct Beat {
        const char *what;
        std::int64_t at;
        int delay;
    };
    // One heartbeat, in this order: each row depends on the one before.
    const Beat rows[] = {
        {"within a second", s + 123, 1000 - 123 + kBeatAfterBoundaryMs},
        {"a hair early for the next second", s + 1000 + kBeatAfterBoundaryMs - 1, 1000 + 1},
        {"on time", s + 2000 + kBeatAfterBoundaryMs, 1000},
        {"late after a long tick", s + 3000 + 300, 1000 - 300 + kBeatAfterBoundaryMs},
        {"clock set back an hour", s - 3600 * 1000 + 999, 1000 - 999 + kBeatAfterBoundaryMs},
        {"clock set forward a day", s + 86400 * 1000 + kBeatAfterBoundaryMs, 1000},
    };
    for (const Beat &b : rows)
        EXPECT_EQ(beats.nextDelayMs(b.at), b.delay) << b.what;
}

// A runtime told of a clock change arms for the new clock, even for the very
// second it had armed before the change; one not told keeps its beat.
TEST(Heartbeat, AClockChangeReArmsForTheNewClockAtOnce) {
    OneTimerHost host;
    Heartbeat beats(host);
    const std::int64_t s = host.clockMs;
    host.clockMs = s + 500;
    beats.setInterval(host.timer, 1000);
    const int firstDelay = static_cast<int>(500 + kBeatAfterBoundaryMs);
    ASSERT_EQ(host.armed, std::vector<int>{firstDelay}); // for the second s + 1
    host.clockMs = s + 1000 + kBeatAfterBoundaryMs - 3;  // set forward by about half a second
    beats.clockChanged();
    EXPECT_EQ(host.armed, (std::vector<int>{firstDelay, 3})) << "still the beat for the second s + 1";
    beats.setInterval(host.timer, 0);
    beats.beat();
    EXPECT_FALSE(beats.armed()) << "no timer runs: no beat is armed";
    beats.clockChanged();
    EXPECT_EQ(host.armed.size(), 2u);
    EXPECT_EQ(host.ticks, 0);
}

// A platform timer that fires a little before its second has begun would
// tick with the old second on every clock: the beat waits for its second.
// Much earlier is a clock set back, and the beat goes ahead.
TEST(Heartbeat, ABeatThatComesEarlyWaitsForItsSecond) {
    struct Case {
        const char *what;
        std::int64_t firedAt; // after the beat was armed for the second s + 1
        int ticks;
        int rearmedDelay; // -1: re-armed for the next second as usual
    };
    const std::int64_t s = OneTimerHost().clockMs;
    const Case cases[] = {
        {"on time", s + 1000 + kBeatAfterBoundaryMs, 1, -1},
        {"a millisecond early", s + 999, 1, static_cast<int>(1 + kBeatAfterBoundaryMs)},
        {"the clock set back a minute", s + 1000 - 60 * 1000, 1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OneTimerHost host;
        Heartbeat beats(host);
        host.clockMs = s + 500;
        beats.setInterval(host.timer, 1000);
        host.clockMs = c.firedAt;
        beats.beat();
        if (c.rearmedDelay > 0) {
            EXPECT_EQ(host.ticks, 0);
            EXPECT_EQ(host.armed.back(), c.rearmedDelay);
            host.clockMs = s + 1000 + kBeatAfterBoundaryMs;
            beats.beat();
        }
        EXPECT_EQ(host.ticks, c.ticks);
        EXPECT_TRUE(beats.armed());
    }
}

// A beat aimed on a clock that was set forward meanwhile may fire on the very
// first millisecond of a second, and the next one a millisecond later: the
// second's ticks come once.
TEST(Heartbeat, TicksASecondOnceWhateverTheBeatsThatFallInIt) {
    OneTimerHost host;
    Heartbeat beats(host);
    const std::int64_t s = host.clockMs;
    host.clockMs = s + 500;
    beats.setInterval(host.timer, 1000);
    host.clockMs = s + 48 * 1000; // the clock was set forward 47 s; the timer fires on time
    beats.beat();
    EXPECT_EQ(host.ticks, 1);
    EXPECT_EQ(host.armed.back(), kBeatAfterBoundaryMs) << "armed for the beat of this second";
    host.clockMs += kBeatAfterBoundaryMs;
    beats.beat();
    EXPECT_EQ(host.ticks, 1) << "second 48 ticked already";
    host.clockMs = s + 49 * 1000 + kBeatAfterBoundaryMs;
    beats.beat();
    EXPECT_EQ(host.ticks, 2);
}

// Hidden, the heartbeat sleeps up to the first second a timer can act in, no
// later; it keeps beating every second for a timer that says nothing or
// leaves part of its rule out, and while the window is shown.
TEST(Heartbeat, RestsWhileHiddenUntilTheFirstSecondATimerCanAct) {
    enum class Rule { None, Whole, NoActsAt, NoSkipped };
    struct Case {
        const char *what;
        bool hidden;
        Rule rule;
        std::optional<std::int64_t> actsIn; // seconds after the timer starts
        std::int64_t delayMs;               // to the first beat
    };
    const Case cases[] = {
        {"shown", false, Rule::Whole, 100, 1000},
        {"hidden, no rule", true, Rule::None, std::nullopt, 1000},
        {"hidden, a rule that leaves out when it acts", true, Rule::NoActsAt, std::nullopt, 1000},
        {"hidden, a rule that leaves out what it counts", true, Rule::NoSkipped, 100, 1000},
        {"hidden, acts in 100 s", true, Rule::Whole, 100, 100 * 1000},
        {"hidden, acts on the next second", true, Rule::Whole, 1, 1000},
        {"hidden, due already", true, Rule::Whole, -5, 1000},
        {"hidden, nothing ahead", true, Rule::Whole, std::nullopt, kLongestRestSeconds * 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OneTimerHost host;
        Heartbeat beats(host);
        const std::int64_t s = host.clockMs / 1000;
        host.hidden = c.hidden;
        std::int64_t skipped = 0;
        auto actsAt = [&] { return c.actsIn ? std::optional<std::int64_t>(s + *c.actsIn) : std::nullopt; };
        auto count = [&](std::int64_t n) { skipped += n; };
        switch (c.rule) {
        case Rule::None: break;
        case Rule::Whole: host.rule = QuietRule{.actsAt = actsAt, .skipped = count, .showsOnly = false}; break;
        case Rule::NoActsAt: host.rule = QuietRule{.actsAt = nullptr, .skipped = count, .showsOnly = false}; break;
        case Rule::NoSkipped: host.rule = QuietRule{.actsAt = actsAt, .skipped = nullptr, .showsOnly = false}; break;
        }
        host.clockMs = s * 1000 + kBeatAfterBoundaryMs;
        beats.setInterval(host.timer, 1000);
        EXPECT_EQ(host.armed.back(), c.delayMs);
        host.clockMs += c.delayMs;
        beats.beat();
        EXPECT_EQ(host.ticks, 1);
        EXPECT_EQ(skipped, c.rule == Rule::Whole ? c.delayMs / 1000 - 1 : 0) << "the beats skipped are counted";
    }
}

// A handler may start a timer before it writes the moment the timer's rule
// reads (a target set after its watcher starts): once the handler has run,
// the rest is aimed at the moment as it is then, sooner or later.
TEST(Heartbeat, ARestIsAimedAgainFromTheStateAHandlerLeaves) {
    for (const std::int64_t moved : {-80, 0, 200}) {
        SCOPED_TRACE(moved);
        OneTimerHost host;
        Heartbeat beats(host);
        const std::int64_t s = host.clockMs / 1000;
        host.hidden = true;
        std::int64_t target = s + 100;
        host.rule = QuietRule{.actsAt = [&] { return std::optional<std::int64_t>(target); },
                              .skipped = QuietRule::countsNothing,
                              .showsOnly = false};
        host.clockMs = s * 1000 + 300;
        beats.setInterval(host.timer, 1000);
        ASSERT_TRUE(beats.resting());
        target += moved; // written by the handler after the timer started
        beats.reaim();
        EXPECT_TRUE(beats.resting());
        EXPECT_EQ(host.armed.back(), (target - s) * 1000 + kBeatAfterBoundaryMs - 300);
    }
}

// A timer stopped or started while the heartbeat rests (in a handler, after
// a wait in which time passed) is counted for the beats it ran, none more.
TEST(Heartbeat, ARestCountsATimerForTheBeatsItRanAndNoneWhileStopped) {
    OneTimerHost host;
    Heartbeat beats(host);
    const std::int64_t s = host.clockMs / 1000;
    host.hidden = true;
    std::int64_t skipped = 0;
    host.rule = QuietRule{.actsAt = [&] { return std::optional<std::int64_t>(s + 100); },
                          .skipped = [&](std::int64_t n) { skipped += n; },
                          .showsOnly = false};
    host.clockMs = s * 1000 + 300;
    beats.setInterval(host.timer, 1000);
    ASSERT_TRUE(beats.resting());
    host.clockMs = (s + 10) * 1000 + 300;
    beats.setInterval(host.timer, 0);
    EXPECT_EQ(skipped, 10) << "counted up to its stop";
    host.clockMs = (s + 20) * 1000 + 300;
    beats.setInterval(host.timer, 1000);
    EXPECT_EQ(skipped, 10) << "nothing while it was stopped";
    host.clockMs = (s + 25) * 1000 + 300;
    beats.settle();
    EXPECT_EQ(skipped, 15);
}

// Any event settles first: the beats of the seconds gone by are counted, up
// to the last whose moment has passed; a window shown ends the rest.
TEST(Heartbeat, ARestIsCountedUpToNowAndEndsWhenAWindowIsShown) {
    OneTimerHost host;
    Heartbeat beats(host);
    const std::int64_t s = host.clockMs / 1000;
    host.hidden = true;
    std::int64_t skipped = 0;
    host.rule = QuietRule{.actsAt = [&] { return std::optional<std::int64_t>(s + 60); },
                          .skipped = [&](std::int64_t n) { skipped += n; },
                          .showsOnly = true};
    beats.setInterval(host.timer, 1000);
    host.clockMs = s * 1000 + kBeatAfterBoundaryMs;
    beats.beat();
    ASSERT_TRUE(beats.resting());
    host.clockMs = (s + 10) * 1000; // the beat of s + 10 would come a millisecond later
    beats.settle();
    EXPECT_EQ(skipped, 9);
    host.clockMs = (s + 10) * 1000 + 500;
    host.hidden = false;
    beats.windowShown();
    EXPECT_EQ(skipped, 10);
    EXPECT_FALSE(beats.resting());
    EXPECT_EQ(host.ticks, 2) << "a clock shows the current second at once";
    EXPECT_EQ(host.armed.back(), 500 + kBeatAfterBoundaryMs);
}

} // namespace
} // namespace zax::test
