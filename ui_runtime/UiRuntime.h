#pragma once
#include "forms/Forms.h"
#include "power/PowerAction.h"
#include "ui_runtime/Heartbeat.h"
#include "values/DateTime.h"
#include "values/Text.h"

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zax {

using forms::Event;
using forms::Rgb;
using Name = std::string_view;

// Integer properties; Text, TextColor and SelectionLength have their own calls.
enum class Prop { Visible, Disabled, Checked, Interval };

enum class TrayIcon { None, Idle, Armed };

// What the tray reports of a click on its icon: the tray event's argument.
// Platforms may report other values; the program acts on Left and Right.
enum class TrayClick : int { Left = 1, Double = 2, Right = 3, Middle = 4 };

using forms::MenuId;

// The seam between the program's logic and the platform. Windows and
// controls are addressed by their design names; an empty control name means
// the window itself (only for Visible). Every call is made on the one UI
// thread. Implementations: QtRuntime (the real program) and SimRuntime
// (a virtual clock and a record of every operation, for the tests).
class UiRuntime : public Clock {
public:
    using Handler = std::function<void(int arg)>;

    // Properties
    virtual int get(Name window, Name control, Prop p) = 0;
    virtual void set(Name window, Name control, Prop p, int value) = 0;
    virtual Text text(Name window, Name control) = 0;
    virtual void setText(Name window, Name control, const Text &value) = 0;
    virtual Rgb textColor(Name window, Name control) = 0;
    virtual void setTextColor(Name window, Name control, Rgb color) = 0;
    virtual void setSelectionLength(Name window, Name control, int length) = 0;

    // Operations
    // Creates the window from its definition, raises its created event and
    // returns once the window is destroyed; events keep coming meanwhile.
    virtual void loadWindow(Name window) = 0;
    // Creates the start-up window and raises its created event; not modal.
    virtual void loadStartupWindow(Name window) = 0;
    virtual bool isLoaded(Name window) = 0;
    virtual void destroyWindow(Name window) = 0;
    // Error icon, no title, one confirm button; returns once dismissed.
    virtual void messageBox(const Text &message) = 0;
    // Whether a message box stands open (shown, not captured): the user can
    // press nothing else until it is dismissed, and the handler that opened
    // it has steps still to come.
    virtual bool messageBoxOpen() const = 0;
    // A screen reader says `message` now, as news of `window` (a loaded one):
    // what a sighted user sees change there without looking for it.
    virtual void announce(Name window, const Text &message) = 0;
    // TrayIcon::None with an empty tooltip removes the icon.
    virtual void setTrayIcon(TrayIcon icon, const Text &tooltip) = 0;
    // Shows the shown sub-items of a top-level menu item at the pointer.
    virtual void popupMenu(MenuId topLevel) = 0;
    // `whileInactive`: shown also while the window is not the active one (it
    // sits in the tray most of the time); `balloon`: a balloon look where the
    // platform has one.
    virtual void attachTooltip(Name window, Name control, const Text &tip, bool whileInactive, bool balloon) = 0;
    virtual void openUrl(const Text &address) = 0;
    virtual void drawText(Name window, Name canvas, const Text &text) = 0;
    virtual void eventStep() = 0;
    // Returns once the platform has answered, however long that takes (with
    // `interactive` it may ask the user to authorise the request and wait for
    // them); the reason on failure. Timers keep ticking meanwhile; the user's
    // input waits for the answer.
    PowerResult powerRequest(PowerAction action, bool interactive);
    // Whether a power request (or its check) is waiting for its answer.
    bool powerRequestPending() const { return pendingPower_ > 0; }
    // Asks the platform whether `action` could be done now, without doing it.
    // The answer normally comes at once; it is waited for at most
    // kPowerCheckWait (then Unknown), with timers ticking and the user's input
    // waiting, as for a request.
    PowerCheck powerCheck(PowerAction action);
    static constexpr std::chrono::milliseconds kPowerCheckWait{2000};
    // Ends the program with this exit code: no handler runs afterwards.
    virtual void endProcess(int exitCode) = 0;
    virtual void registerExitRoutine(std::function<void()> routine) = 0;
    virtual int runEventLoop() = 0;
    virtual void fatalError(std::string_view what) = 0;

    // Commands from outside (the command line) act as the user would.
    // An event as the user's own input brings it; false once the process
    // has ended.
    virtual bool userInput(Name window, Name control, Event e) = 0;
    // While `into` is set, message boxes are not shown: their texts are kept
    // there, for the command's answer. Returns the previous target.
    virtual std::vector<Text> *captureMessageBoxes(std::vector<Text> *into) = 0;

    // Event binding, done once by the program's wiring.
    void bind(Name window, Name control, Event e, Handler h);
    void bindMenu(MenuId item, Handler h);
    // What a timer's ticks do while nothing is on the screen (see QuietRule).
    void bindQuiet(Name window, Name timer, QuietRule rule);

    // Conveniences over the properties.
    bool visible(Name w, Name c = {}) { return get(w, c, Prop::Visible) == 1; }
    void setVisible(Name w, Name c, bool v) { set(w, c, Prop::Visible, v ? 1 : 0); }
    void setWindowVisible(Name w, bool v) { set(w, {}, Prop::Visible, v ? 1 : 0); }
    bool disabled(Name w, Name c) { return get(w, c, Prop::Disabled) == 1; }
    void setDisabled(Name w, Name c, bool v) { set(w, c, Prop::Disabled, v ? 1 : 0); }
    bool checked(Name w, Name c) { return get(w, c, Prop::Checked) == 1; }
    void setChecked(Name w, Name c, bool v) { set(w, c, Prop::Checked, v ? 1 : 0); }
    int interval(Name w, Name c) { return get(w, c, Prop::Interval); }
    bool running(Name w, Name c) { return interval(w, c) != 0; }
    void startTimer(Name w, Name c) { set(w, c, Prop::Interval, 1000); }
    void stopTimer(Name w, Name c) { set(w, c, Prop::Interval, 0); }

protected:
    // The platform's part of powerRequest.
    virtual PowerResult sendPowerRequest(PowerAction action, bool interactive) = 0;
    // The platform's part of powerCheck.
    virtual PowerCheck sendPowerCheck(PowerAction action) = 0;

    // Runs the handler bound to this event, if any; returns whether one ran.
    bool dispatch(Name window, Name control, Event e, int arg = 0);
    bool dispatchMenu(MenuId item);
    bool hasHandler(Name window, Name control, Event e) const;
    const QuietRule *quietRuleOf(Name window, Name timer) const;

private:
    std::map<std::tuple<std::string, std::string, Event>, Handler, std::less<>> handlers_;
    std::map<MenuId, Handler> menuHandlers_;
    int pendingPower_ = 0;
    std::map<std::pair<std::string, std::string>, QuietRule, std::less<>> quietRules_;
};

} // namespace zax
