/*
 * Builds the shared state, binds every window, timer, tray and menu event to its handler, then
 * runs the event loop. wire() is where all these bindings are made. Each callback captures the
 * runtime, and for stateful handlers the Shared object, by reference, so both must outlive the
 * loop; runProgram keeps Shared on its own stack frame for that. The steps run in a fixed order:
 * shared state, the optional test hook, the exit routine, the bindings, the start-up window and
 * finally the loop.
 */
#include "app/App.h"

#include "actions/PowerActions.h"
#include "clock/ClockCalendar.h"
#include "forms/Names.h"
#include "popups/AboutWindow.h"
#include "popups/CountdownWindows.h"
#include "scheduling/Scheduling.h"
#include "scheduling/SharedState.h"
#include "tray/StartupPresentation.h"
#include "tray/TrayChrome.h"

namespace zax {

namespace {

using namespace names;

// The one place where events meet their handlers.
void wire(UiRuntime &rt, Shared &s) {
    // Adapts a handler of (runtime, shared state) to the runtime's callback, whose int argument
    // these handlers ignore; the captured references stay valid because runProgram's Shared lives
    // until the loop returns.
    auto on = [&](Name w, Name c, Event e, void (*f)(UiRuntime &, Shared &)) {
        rt.bind(w, c, e, [&rt, &s, f](int) { f(rt, s); });
    };
    // Handlers that keep no state of their own take the runtime only.
    auto plain = [&](Name w, Name c, Event e, void (*f)(UiRuntime &)) { rt.bind(w, c, e, [&rt, f](int) { f(rt); }); };

    // Main window
    plain(kMain, {}, Event::Created, onMainCreated);
    // Here the callback's int carries which tray click happened, so it is cast to TrayClick
    // instead of being dropped.
    rt.bind(kMain, {}, Event::TrayEvent, [&rt](int kind) { onTrayEvent(rt, static_cast<TrayClick>(kind)); });
    plain(kMain, kClose, Event::Clicked, onRemoveAndEnd);
    plain(kMain, kMinimizeToTray, Event::Clicked, onMinimizeToTrayClicked);
    plain(kMain, kCalendarHotspot, Event::LeftButtonDown, onCalendarPressed);
    on(kMain, kRadioAbsolute, Event::Clicked, onAbsoluteSelected);
    on(kMain, kRadioDelay, Event::Clicked, onDelaySelected);
    // One handler serves these six text fields; the field's name is captured by value so the
    // handler can tell them apart.
    for (Name field : {kEditMonth, kEditDay, kEditHour, kEditMinute, kEditDelayHours, kEditDelayMinutes})
        rt.bind(kMain, field, Event::TextChanged, [&rt, field](int) { onFieldTextChanged(rt, field); });
    on(kMain, kCancelButton, Event::Clicked, cancelRoutine);
    plain(kMain, kLinkButton, Event::Clicked, onLinkButtonClicked);
    // The three arm buttons share onArm and differ only by the ScheduledAction captured with each
    // binding.
    for (auto [button, action] :
         {std::pair{kArmShutdown, ScheduledAction::Shutdown}, std::pair{kArmRestart, ScheduledAction::Restart},
          std::pair{kArmHibernate, ScheduledAction::Hibernate}})
        rt.bind(kMain, button, Event::Clicked, [&rt, &s, action](int) { onArm(rt, s, action); });
    plain(kMain, kQuickShutdown, Event::Clicked, onQuickShutdownClicked);
    plain(kMain, kQuickRestart, Event::Clicked, onQuickRestartClicked);
    plain(kMain, kLogOff, Event::Clicked, onLogOffClicked);
    plain(kMain, kAboutButton, Event::Clicked, onAboutClicked);
    plain(kMain, kTimerClock, Event::Tick, onClockTick);
    on(kMain, kTimerShutdownWatcher, Event::Tick, onShutdownWatcherTick);
    on(kMain, kTimerAbsoluteCountdown, Event::Tick, onAbsoluteCountdownTick);
    on(kMain, kTimerDelayCountdown, Event::Tick, onDelayCountdownTick);
    on(kMain, kTimerHibernateWatcher, Event::Tick, onHibernateWatcherTick);
    on(kMain, kTimerHibernateNotice, Event::Tick, onHibernateNoticeTick);
    on(kMain, kTimerRestartWatcher, Event::Tick, onRestartWatcherTick);

    // What the timers' ticks do while nothing is on the screen: the
    // heartbeat rests until the first tick that can act.
    rt.bindQuiet(kMain, kTimerClock,
                 QuietRule{.actsAt = QuietRule::nothingAhead, .skipped = QuietRule::countsNothing, .showsOnly = true});
    // The three watcher timers get the same quiet rule, built from the shared state.
    for (Name watcher : {kTimerShutdownWatcher, kTimerHibernateWatcher, kTimerRestartWatcher})
        rt.bindQuiet(kMain, watcher, watcherQuietRule(s));
    // The two countdown timers share one rule builder; the flag tells the delay countdown (true)
    // from the absolute one (false).
    rt.bindQuiet(kMain, kTimerAbsoluteCountdown, countdownTriggerQuietRule(s, false));
    rt.bindQuiet(kMain, kTimerDelayCountdown, countdownTriggerQuietRule(s, true));
    rt.bindQuiet(kMain, kTimerHibernateNotice, noticeTriggerQuietRule(s));

    // Tray menu
    auto menu = [&](MenuId item, void (*f)(UiRuntime &)) { rt.bindMenu(item, [&rt, f](int) { f(rt); }); };
    menu(MenuId::ShowForShutdown, onMenuShowMain);
    menu(MenuId::ShowForHibernate, onMenuShowMain);
    // All four power items, LogOff included, go to onMenuPowerItem, which sends LogOff straight to
    // its request and checks the others first.
    for (auto [item, action] :
         {std::pair{MenuId::ShutdownNow, PowerAction::Shutdown}, std::pair{MenuId::RestartNow, PowerAction::Restart},
          std::pair{MenuId::LogOff, PowerAction::LogOff}, std::pair{MenuId::HibernateNow, PowerAction::Hibernate}})
        rt.bindMenu(item, [&rt, action](int) { onMenuPowerItem(rt, action); });
    menu(MenuId::Cancel, onMenuCancel);
    // Exit from the tray menu shares onRemoveAndEnd with the main window's close button.
    menu(MenuId::Exit, onRemoveAndEnd);

    // Secondary windows
    plain(kAbout, kAboutCanvas, Event::Drawing, onAboutCanvasDrawing);
    on(kCountdown, {}, Event::Created, onCountdownCreated);
    on(kCountdown, kCountdownTimer, Event::Tick, onCountdownTick);
    on(kCountdown, kCountdownCancel, Event::Clicked, onCountdownCancelClicked);
    on(kCountdown, kCountdownNow, Event::Clicked, onCountdownNowClicked);
    on(kHibernateNotice, {}, Event::Created, onHibernateNoticeCreated);
}

} // namespace

int runProgram(UiRuntime &rt) { return runProgram(rt, {}); }

int runProgram(UiRuntime &rt, const std::function<void(Shared &)> &reach) {
    // Lives on this frame for the whole event loop; every binding and the exit routine refer to it
    // by reference.
    Shared shared(rt);
    // Runs before any binding or window exists, so a test sees the state before the first event
    // touches it.
    if (reach)
        reach(shared);
    // Whenever the runtime runs its exit routines, the target record held in the shared state is
    // released.
    rt.registerExitRoutine([&shared] { shared.targetRecord.release(); });
    wire(rt, shared);
    rt.loadStartupWindow(kMain);
    rt.runEventLoop();
    // The loop's end gives no status of its own; the exit code is always 0.
    return 0;
}

} // namespace zax
