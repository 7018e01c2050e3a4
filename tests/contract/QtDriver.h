#pragma once
#include "Driver.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace zax::test {

class TestRuntime;

// The real runtime on Qt's offscreen platform, with its clock and its
// heartbeat in the driver's hands.
//
// Qt keeps the main thread (see main.cpp); the tests run on another, like
// the simulated runtime's test thread, and every call is carried over to Qt.
// A call returns once Qt has settled: no event was delivered for two rounds
// of a short timer, no wait in which no handler runs is under way, and the
// clock has reached the time asked for. Time moves only when the driver moves
// it: the heartbeat comes when the clock reaches the beat the runtime armed.
class QtDriver final : public Driver {
public:
    static constexpr const char *kName = "Qt";

    QtDriver();
    ~QtDriver() override;
    QtDriver(const QtDriver &) = delete;
    QtDriver &operator=(const QtDriver &) = delete;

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

private:
    class Settle;

    // Runs `step` on Qt's thread; from another thread, returns once Qt has
    // settled (the step itself may still wait in a nested loop).
    void onQt(std::function<void()> step);
    // Runs `read` on Qt's thread and waits for it, without settling.
    void readQt(const std::function<void()> &read);
    // Qt's thread: moves the clock to the next armed beat within the target
    // and brings it, again and again, in whatever loop is running.
    void pumpTime();
    void settled();

    std::unique_ptr<TestRuntime> rt_; // lives on Qt's thread
    Settle *settle_ = nullptr;        // lives on Qt's thread
    std::int64_t targetMs_ = 0;       // Qt's thread
    bool timeCaughtUp_ = true;        // Qt's thread
    std::atomic<bool> started_{false}, finished_{false};

    std::mutex mutex_;
    std::condition_variable settledSignal_;
    bool busy_ = false;
};

} // namespace zax::test
