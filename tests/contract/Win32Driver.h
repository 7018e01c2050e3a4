#pragma once
#include "Driver.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace zax::test {

class Win32TestRuntime;

// The Win32 runtime (under Wine in the tests), with its clock and its
// heartbeat in the driver's hands.
//
// The runtime lives on a thread of its own, its windows too; every call is
// carried over to it as a posted call, which any message loop there delivers
// (a modal window's, a message box's). A call returns once that thread has
// settled: it retrieved no message for two rounds of a short timer, no wait in
// which no handler runs is under way, and the clock has reached the time asked
// for. Time moves only when the driver moves it.
class Win32Driver final : public Driver {
public:
    static constexpr const char *kName = "Win32";

    Win32Driver();
    ~Win32Driver() override;
    Win32Driver(const Win32Driver &) = delete;
    Win32Driver &operator=(const Win32Driver &) = delete;

    void start(Program program) override;
    void run(Action action) override;
    void advance(Ms d) override;
    void beat() override;
    void strayBeat() override;
    bool click(Name window, Name control) override;
    bool closeFromTitleBar(Name window) override;
    void closeBySystem(Name window) override;
    void trayClick(TrayClick click) override;
    void setTrayAvailable(bool available) override;
    void slowFirstPaints(Ms d) override;
    bool messageBoxOpen() override;
    bool dismissMessageBox() override;
    void holdPowerAnswers(bool hold) override;
    bool answerPower() override;
    void silencePowerChecks() override;

    bool takesInput(Name window) override;
    Inspectable &inspector() override;
    std::int64_t nowMs() override;

    bool minimized(Name window) override;
    bool shown(Name window) override;
    std::vector<std::string> messageTexts() override;
    std::size_t powerRequestCount() override;
    bool ended() override;
    bool finished() override { return finished_; }
    int exitCode() override;

    // The program's thread: counts what it retrieves, rounds of its timer.
    void retrieved();
    void round();

private:
    bool onProgramThread() const;
    // Runs `step` on the program's thread; from another thread, returns once
    // it has settled (the step itself may still wait in a nested loop).
    void onProgram(std::function<void()> step);
    // Runs `read` on the program's thread and waits for it, without settling.
    void readProgram(const std::function<void()> &read);
    void pumpTime();
    void settled();

    std::thread thread_;
    unsigned long threadId_ = 0;
    std::unique_ptr<Win32TestRuntime> rt_; // lives on the program's thread
    std::int64_t targetMs_ = 0;
    bool timeCaughtUp_ = true;
    long activity_ = 0;
    int quietRounds_ = 0;
    std::atomic<bool> started_{false}, finished_{false}, quit_{false};

    std::mutex mutex_;
    std::condition_variable signal_;
    bool busy_ = false;
    bool ready_ = false;
};

} // namespace zax::test
