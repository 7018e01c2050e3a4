#pragma once
#include "sim/PosixZone.h"
#include "ui_runtime/Inspect.h"
#include "ui_runtime/WindowRuntime.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace zax {

// A deterministic runtime for the tests: the windows of the form tables as
// property stores, a virtual clock, the window and timer rules of every
// runtime (WindowRuntime, Heartbeat), modal loads as nested loops, and a
// record of every operation.
// Setting the clock or waking the machine re-arms the heartbeat for the new
// clock at once.
//
// The program runs on its own thread, and the test thread and the program
// take turns: every driving call hands one action over and returns once the
// program waits for the next one, also when the action left it waiting inside
// a modal window. Between driving calls the test may read anything. A driving
// call made from a handler (on the program's turn) happens at once.
class SimRuntime : public WindowRuntime, public Inspectable {
public:
    using Program = std::function<int(UiRuntime &)>;
    using Ms = std::chrono::milliseconds;

    // The clock starts at this local moment (its first occurrence), at
    // millisecond 0, and keeps local time in `zone`.
    explicit SimRuntime(DateTime start, PosixZone zone = PosixZone::utc());
    ~SimRuntime() override;
    SimRuntime(const SimRuntime &) = delete;
    SimRuntime &operator=(const SimRuntime &) = delete;

    // Starts the program (runProgram for the real one, or a test's own
    // bindings) and returns once it is idle.
    void start(Program program);

    // ---- Driving, as a user and as the world would -------------------------
    // Each returns whether the platform let it happen: a hidden, disabled or
    // covered control (a modal window is open) cannot be clicked.
    bool click(Name window, Name control);
    // Types characters one by one at the end of an edit box; refused ones
    // (not digits, beyond the length limit) change nothing.
    bool type(Name window, Name control, std::string_view utf8);
    // Selects all and types: the first character replaces the content.
    bool retype(Name window, Name control, std::string_view utf8);
    bool press(Name window, Name control); // left mouse button down
    void trayEvent(TrayClick click);       // any value the platform may report
    bool selectMenuItem(MenuId item);      // in the menu popped up last
    void dismissMenu();
    void redraw(Name window, Name control); // the platform asks for a repaint
    void advance(Ms d);                     // time passes with the program running
    void advanceTo(DateTime moment);        // ... up to that local moment
    void sleep(Ms d);                       // the machine sleeps: time passes, nothing runs
    void jumpClock(DateTime moment);        // the wall clock is set
    void shiftClock(Ms by);                 // ... forward or back by `by` (the millisecond stays)
    void setZone(PosixZone zone);           // the machine's time zone is changed
    void restoreFromTaskbar();              // the user restores the minimised start-up window
    // The user closes a window from its title bar; refused for a window
    // without one, or while another window or a message box takes the input.
    bool closeWindow(Name window);
    // The system closes a window (a session that ends), whatever takes the input.
    void closeBySystem(Name window);
    // Runs `action` on the program's thread, as an event the platform brings.
    void runOnProgram(std::function<void()> action);
    // ... as one the user brings from outside (a command from a terminal):
    // put off while the user's events wait for a power answer, as a click is.
    void runAsUser(std::function<void()> action);
    // A heartbeat comes now, armed or not (one already under way when the
    // timers stopped).
    void strayHeartbeat();

    // Message boxes are dismissed at once unless held; a held one stays open
    // (a nested loop, ticks keep coming) until dismissed, the one opened last
    // first (one opened inside another's loop covers it).
    void holdMessageBoxes(bool hold);
    bool dismissMessageBox();
    // What the platform answers to power requests of this kind (default: ok).
    void scriptPower(PowerAction action, PowerResult result);
    // Held requests wait for their answer (as one waits for the user at an
    // authorisation prompt) until answered, the latest first; time passes and
    // ticks come meanwhile, while the user's input is put off.
    void holdPowerRequests(bool hold);
    bool answerPowerRequest();
    bool powerRequestWaiting() const { return !waitingPower_.empty(); }
    // What the platform answers to power checks of this kind (default: yes,
    // no lock); none: no answer comes, and each check waits out
    // kPowerCheckWait, with time passing and ticks coming meanwhile. An answer
    // `after` a while comes then, as a slow one does (none past the wait).
    void scriptPowerCheck(PowerAction action, std::optional<PowerCheck> answer, Ms after = Ms{0});
    bool powerCheckWaiting() const { return checksWaiting_ > 0; }
    void setTrayAvailable(bool available);
    // A modal window's first paint takes this long from now on; no handler
    // runs meanwhile, and beats that fall in it tick once it is done.
    void setFirstPaintDuration(Ms d) { firstPaintMs_ = d.count(); }
    // Whether the heartbeat rests while no window is shown (on by default,
    // as in the real program).
    void setQuietBeats(bool on) { beats().setResting(on); }

    // ---- Observing ----------------------------------------------------------
    struct MessageRecord {
        Text text;
        std::int64_t atMs;
    };
    struct TrayRecord {
        TrayIcon icon;
        Text tooltip;
    };
    struct PowerRecord {
        PowerAction action;
        bool flag;
        DateTime at;
        std::int64_t atMs;
    };
    struct CheckRecord {
        PowerAction action;
        std::int64_t atMs;
    };
    // What a user can see (or hear) happen, with the moment: windows opened
    // and closed, tray changes, message boxes, power requests, addresses
    // opened, what a screen reader was told.
    struct Happening {
        std::int64_t atMs;
        std::string what;
        bool operator==(const Happening &) const = default;
        friend void PrintTo(const Happening &h, std::ostream *os) { *os << h.atMs << " " << h.what; }
    };
    // What a screen reader was told, of which window.
    struct AnnouncementRecord {
        std::string window;
        Text text;
        std::int64_t atMs;
    };
    struct DrawRecord {
        std::string window, canvas;
        Text text;
    };

    const std::vector<MessageRecord> &messages() const { return messages_; }
    const std::vector<AnnouncementRecord> &announcements() const { return announcements_; }
    const std::vector<Happening> &journal() const { return journal_; }
    const std::vector<TrayRecord> &trayHistory() const { return tray_; }
    std::optional<TrayRecord> trayNow() const;
    const std::vector<PowerRecord> &powerRequests() const { return power_; }
    const std::vector<CheckRecord> &powerChecks() const { return checks_; }
    const std::vector<std::string> &openedUrls() const { return urls_; }
    const std::vector<DrawRecord> &draws() const { return draws_; }
    const std::vector<std::string> &loads() const { return loadLog_; }
    const std::vector<MenuId> &popups() const { return popupLog_; }
    std::optional<MenuId> openMenu() const { return openMenu_; }
    int eventSteps() const { return eventSteps_; }
    const std::vector<std::string> &fatalErrors() const { return fatal_; }
    bool ended() const { return WindowRuntime::ended(); }
    bool finished() const { return finished_; }
    bool minimized(Name window) const;
    // On the screen, minimised to the task bar included.
    bool shown(Name window) const;
    // Whether the window takes the user's input: shown, and no modal window
    // or message box above it. (While a power request or check waits for
    // its answer, what the user does there is put off until the answer.)
    bool acceptsInput(Name window) const;
    // The user's events are being put off (a power request or check waits).
    bool inputHeld() const { return userHeld(); }
    // When the armed heartbeat comes (milliseconds since the epoch); none
    // while no timer runs.
    std::optional<std::int64_t> nextBeatMs() const;
    // What a handler running now would see of the counts: those the resting
    // heartbeat skipped so far are made up for.
    void settleBeats();
    // Beats that came (the platform's timer fired), held or resting ones included.
    int beatsCome() const { return beatsCome_; }
    int selectionLength(Name window, Name control) const;
    Text tooltip(Name window, Name control) const;
    Text drawn(Name window, Name control) const;
    // Milliseconds since the epoch (UTC) on the virtual clock.
    std::int64_t nowMs() const { return nowMs_; }
    // Local moment of a millisecond on the virtual clock, and the first
    // millisecond of a local moment (its first occurrence).
    DateTime momentOf(std::int64_t ms);
    std::int64_t msOf(DateTime moment);

    // ---- UiRuntime ----------------------------------------------------------
    std::int64_t instantNow() override;
    int utcOffsetAt(std::int64_t instant) override;
    Text text(Name window, Name control) override;
    void setText(Name window, Name control, const Text &value) override;
    Rgb textColor(Name window, Name control) override;
    void setTextColor(Name window, Name control, Rgb color) override;
    void setSelectionLength(Name window, Name control, int length) override;
    void setTrayIcon(TrayIcon icon, const Text &tooltip) override;
    void popupMenu(MenuId topLevel) override;
    void attachTooltip(Name window, Name control, const Text &tip, bool, bool) override;
    void openUrl(const Text &address) override;
    void drawText(Name window, Name canvas, const Text &text) override;
    void eventStep() override;
    void fatalError(std::string_view what) override;

    // ---- Inspectable --------------------------------------------------------
    std::optional<ControlSnapshot> inspectControl(std::string_view window, std::string_view control) override;
    std::optional<WindowSnapshot> inspectWindow(std::string_view window) override;

private:
    // What the runtime keeps of a control: its properties as last written.
    struct Store {
        const forms::ControlDef *def;
        bool visible, disabled, checked;
        Text text;
        std::optional<Rgb> color;
        int selection = 0;
        Text tooltip;
        Text drawn;
    };
    struct SimWindow : Window {
        bool visible = true;
        bool minimized = false;
        std::vector<Store> stores; // one per control
    };

    SimWindow *window(Name name) const { return static_cast<SimWindow *>(find(name)); }
    Store *control(Name window, Name control) const;
    Store &require(Name window, Name control);
    bool stopping() const override { return ended() || shutdown_; }

    // Program side. Time passes no further than `untilMs`, when given.
    void pump(const std::function<bool()> &done, std::optional<std::int64_t> untilMs = std::nullopt);

    // ---- WindowRuntime ----
    std::unique_ptr<Window> buildWindow(const forms::WindowDef &def, std::uint64_t instance, bool startup) override;
    void presentModal(Window &w) override;
    void runUntilGone(std::uint64_t instance) override;
    void windowRemoved(std::unique_ptr<Window> w) override;
    void showWindow(Window &w) override;
    void showMessageBox(const Text &message) override;
    void announceIn(Window &w, const Text &message) override;
    void hideWindow(Window &w) override;
    void keepInTaskbar(Window &w) override;
    bool windowHidden(const Window &w) const override;
    bool windowShown(const Window &w) const override;
    bool trayAvailable() const override { return trayAvailable_; }
    void removeTrayIcon() override;
    int getProperty(Window &w, std::size_t control, Prop p) override;
    void setProperty(Window &w, std::size_t control, Prop p, int value) override;
    void unknownWindow(Name window) override;
    void missingControl(Name window, Name control) const override;
    void processEnding() override;
    void runMainLoop() override { pump({}); }
    bool ticksAllowed() override { return !painting_; }
    void askPowerRequest(PowerAction action, bool interactive, std::function<void(PowerResult)> done) override;
    void askPowerCheck(PowerAction action, std::function<void(PowerCheck)> done) override;
    void waitForAnswer(const std::function<bool()> &answered, std::optional<std::int64_t> deadlineMs) override;
    void postToLoop(std::function<void()> step) override { posted_.push_back(std::move(step)); }
    std::int64_t beatClockMs() const override { return nowMs_; }
    void armBeatTimer(int delayMs) override { nextHeartbeatMs_ = nowMs_ + delayMs; }

    // Test side: runs `action` on the program's turn, returns on the next idle.
    void post(std::function<void()> action);
    void runUserAction(const std::function<void()> &action);

    PosixZone zone_;
    std::int64_t nowMs_;
    std::int64_t targetMs_;
    std::int64_t nextHeartbeatMs_ = 0; // when armed
    int beatsCome_ = 0;

    bool trayAvailable_ = true;
    std::int64_t firstPaintMs_ = 0;
    bool painting_ = false;
    bool holdBoxes_ = false;
    std::vector<std::shared_ptr<bool>> heldBoxes_; // dismissed flags, the box opened first first
    bool holdPower_ = false;
    std::vector<std::function<void()>> waitingPower_; // each answers one held request, oldest first
    std::map<PowerAction, PowerResult> scripted_;
    struct ScriptedCheck {
        std::optional<PowerCheck> answer;
        std::int64_t afterMs = 0;
    };
    std::map<PowerAction, ScriptedCheck> scriptedChecks_;
    struct SlowAnswer {
        std::int64_t atMs;
        std::function<void()> give;
    };
    std::optional<SlowAnswer> slowAnswer_; // for the check asked last
    int checksWaiting_ = 0;
    std::deque<std::function<void()>> posted_; // steps in turns of their own (postToLoop)
    std::optional<MenuId> openMenu_;

    std::vector<MessageRecord> messages_;
    std::vector<AnnouncementRecord> announcements_;
    std::vector<Happening> journal_;
    void note(std::string what) { journal_.push_back({nowMs_, std::move(what)}); }
    std::vector<TrayRecord> tray_;
    std::vector<PowerRecord> power_;
    std::vector<CheckRecord> checks_;
    std::vector<std::string> urls_;
    std::vector<DrawRecord> draws_;
    std::vector<std::string> loadLog_;
    std::vector<MenuId> popupLog_;
    std::vector<std::string> fatal_;
    int eventSteps_ = 0;

    // Turn-taking between the test thread and the program thread.
    std::mutex mutex_;
    std::condition_variable turn_;
    bool programTurn_ = false;
    bool finished_ = false;
    bool shutdown_ = false;
    std::deque<std::function<void()>> actions_;
    std::thread thread_;
    std::thread::id programThread_;
};

} // namespace zax
