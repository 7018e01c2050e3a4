#pragma once
#include "forms/Names.h"
#include "ui_runtime/Inspect.h"
#include "ui_runtime/UiRuntime.h"
#include "values/DateTime.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace zax::test {

// Every driver's clock starts here, at millisecond 0 of the second, in UTC.
inline constexpr DateTime kContractStart{2026, 12, 13, 9, 0, 0};

// One runtime under test, driven from the test's thread as the user, the
// platform and time would drive it. The program runs on the runtime's own
// thread; every driving call returns once the program waits for the next
// event, also when it waits inside a modal window or a message box.
//
// Calls marked "program thread" are for handlers and actions; the others are
// for the test (closeBySystem may be called from both).
class Driver {
public:
    using Program = std::function<int(UiRuntime &)>;
    using Action = std::function<void(UiRuntime &)>;
    using Ms = std::chrono::milliseconds;

    virtual ~Driver() = default;

    // Starts the program and returns once it is idle.
    virtual void start(Program program) = 0;
    // Runs `action` on the program's thread, as an event the platform brings
    // (a queued call); it may open modal windows and stay there.
    virtual void run(Action action) = 0;
    // Time passes with the program running: every heartbeat due comes.
    virtual void advance(Ms d) = 0;
    // Time passes up to the armed heartbeat, which comes (nothing when none
    // is armed).
    virtual void beat() = 0;
    // A heartbeat comes now, armed or not.
    virtual void strayBeat() = 0;
    // The user clicks a control; false when the platform would not let it
    // (hidden, disabled, or another window takes the input).
    virtual bool click(Name window, Name control) = 0;
    // The user closes a window from its title bar; false where it has none or
    // another window takes the input.
    virtual bool closeFromTitleBar(Name window) = 0;
    // The system closes a window, whatever takes the input.
    virtual void closeBySystem(Name window) = 0;
    // A click on the tray icon, if one is shown.
    virtual void trayClick(TrayClick click) = 0;
    virtual void setTrayAvailable(bool available) = 0;
    // From now on a modal window's first paint takes this long: time passes
    // in the wait before its created event, in which no handler runs.
    virtual void slowFirstPaints(Ms d) = 0;
    virtual bool messageBoxOpen() = 0;
    virtual bool dismissMessageBox() = 0;
    // Held power requests wait for answerPower(), as one waits for the user at
    // an authorisation prompt; answerPower() answers the latest with success.
    virtual void holdPowerAnswers(bool hold) = 0;
    virtual bool answerPower() = 0;
    // Power checks get no answer at all (a platform service that hangs).
    virtual void silencePowerChecks() = 0;

    // Program thread: whether the window takes the user's input.
    virtual bool takesInput(Name window) = 0;
    // Program thread: the runtime's own view of its windows and controls.
    virtual Inspectable &inspector() = 0;
    // Program thread or test: milliseconds since the epoch on its clock.
    virtual std::int64_t nowMs() = 0;

    virtual bool minimized(Name window) = 0;
    // Shown on the screen (a minimised window is shown in the task bar).
    virtual bool shown(Name window) = 0;
    virtual std::vector<std::string> messageTexts() = 0;
    virtual std::size_t powerRequestCount() = 0;
    virtual bool ended() = 0;
    virtual bool finished() = 0; // the program has returned
    virtual int exitCode() = 0;

    std::int64_t startMs() const { return civilSeconds(kContractStart) * 1000; }

    // Reads the runtime on the program's thread.
    template <typename F>
    auto query(F read) {
        std::invoke_result_t<F, UiRuntime &> value{};
        run([&](UiRuntime &rt) { value = read(rt); });
        return value;
    }
};

// A program of only the bindings a test makes, around `startup`.
inline Driver::Program bareProgram(std::function<void(UiRuntime &)> bindings, Name startup = names::kMain) {
    return [bindings = std::move(bindings), startup](UiRuntime &rt) {
        if (bindings)
            bindings(rt);
        rt.registerExitRoutine([] {});
        rt.loadStartupWindow(startup);
        return rt.runEventLoop();
    };
}

} // namespace zax::test
