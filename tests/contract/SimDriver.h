/*
 * Adapts the simulated runtime to the driver interface, forwarding each call to one member of a
 * SimRuntime whose clock starts at kContractStart and whose message boxes stay open until
 * dismissed. Calls run on the test's own thread. run hands its action to the program's turn
 * through runOnProgram, except once the program has returned, when it calls the action directly.
 * The query methods read the runtime's records as they stand.
 */
#pragma once
#include "Driver.h"
#include "sim/SimRuntime.h"

#include <optional>

namespace zax::test {

// The simulated runtime. Its message boxes stay open until dismissed, as the
// real ones do.
class SimDriver final : public Driver {
public:
    static constexpr const char *kName = "Sim";

    SimDriver() : sim_(kContractStart) { sim_.holdMessageBoxes(true); }

    void start(Program program) override { sim_.start(std::move(program)); }
    void run(Action action) override {
        // Once the program has returned there is no turn to wait for.
        if (sim_.finished())
            action(sim_);
        else
            sim_.runOnProgram([this, action] { action(sim_); });
    }
    void advance(Ms d) override { sim_.advance(d); }
    // Moves the clock exactly to the next armed beat. For example, at 1400 ms with a beat armed
    // for 2000 ms, it advances 600 ms. With no beat armed, time does not move.
    void beat() override {
        if (const std::optional<std::int64_t> at = sim_.nextBeatMs())
            sim_.advance(Ms(*at - sim_.nowMs()));
    }
    void strayBeat() override { sim_.strayHeartbeat(); }
    bool click(Name window, Name control) override { return sim_.click(window, control); }
    bool closeFromTitleBar(Name window) override { return sim_.closeWindow(window); }
    void closeBySystem(Name window) override { sim_.closeBySystem(window); }
    void trayClick(TrayClick click) override { sim_.trayEvent(click); }
    void setTrayAvailable(bool available) override { sim_.setTrayAvailable(available); }
    void slowFirstPaints(Ms d) override { sim_.setFirstPaintDuration(d); }
    bool messageBoxOpen() override { return sim_.messageBoxOpen(); }
    bool dismissMessageBox() override { return sim_.dismissMessageBox(); }
    void holdPowerAnswers(bool hold) override { sim_.holdPowerRequests(hold); }
    bool answerPower() override { return sim_.answerPowerRequest(); }
    // Scripts an empty answer for each of the four power actions, so a power check is not answered
    // and runs on to its own limit.
    void silencePowerChecks() override {
        for (PowerAction a : {PowerAction::Shutdown, PowerAction::Restart, PowerAction::LogOff, PowerAction::Hibernate})
            sim_.scriptPowerCheck(a, std::nullopt);
    }

    bool takesInput(Name window) override { return sim_.acceptsInput(window); }
    Inspectable &inspector() override { return sim_; }
    std::int64_t nowMs() override { return sim_.nowMs(); }

    bool minimized(Name window) override { return sim_.minimized(window); }
    bool shown(Name window) override { return sim_.shown(window); }
    // Converts each recorded message's text to UTF-8, so the tests compare plain strings on every
    // driver.
    std::vector<std::string> messageTexts() override {
        std::vector<std::string> texts;
        for (const SimRuntime::MessageRecord &m : sim_.messages())
            texts.push_back(m.text.toUtf8());
        return texts;
    }
    std::size_t powerRequestCount() override { return sim_.powerRequests().size(); }
    bool ended() override { return sim_.ended(); }
    bool finished() override { return sim_.finished(); }
    int exitCode() override { return sim_.exitCode(); }

private:
    SimRuntime sim_;
};

} // namespace zax::test
