#include "app/App.h"

#include "app/SharedState.h"
#include "clock/ClockCalendar.h"
#include "forms/Names.h"
#include "power/PowerActions.h"
#include "scheduling/Scheduling.h"
#include "tray/StartupPresentation.h"
#include "tray/TrayChrome.h"
#include "windows/AboutWindow.h"
#include "windows/CountdownWindows.h"

namespace zax {

namespace {

using namespace names;

// The one place where events meet their handlers.
void wire(UiRuntime &rt, Shared &s) {
    auto on = [&](Name w, Name c, Event e, void (*f)(UiRuntime &, Shared &)) {
        rt.bind(w, c, e, [&rt, &s, f](int) { f(rt, s); });
    };

    // Main window
    on(kMain, {}, Event::Created, onMainCreated);
    rt.bind(kMain, {}, Event::TrayEvent, [&rt, &s](int kind) { onTrayEvent(rt, s, kind); });
    on(kMain, kClose, Event::Clicked, onRemoveAndEnd);
    on(kMain, kMinimizeToTray, Event::Clicked, onMinimizeToTrayClicked);
    on(kMain, kCalendarHotspot, Event::LeftButtonDown, onCalendarPressed);
    on(kMain, kRadioAbsolute, Event::Clicked, onAbsoluteSelected);
    on(kMain, kRadioDelay, Event::Clicked, onDelaySelected);
    for (Name field : {kEditMonth, kEditDay, kEditHour, kEditMinute, kEditDelayHours, kEditDelayMinutes})
        rt.bind(kMain, field, Event::TextChanged, [&rt, &s, field](int) { onFieldTextChanged(rt, s, field); });
    on(kMain, kCancelButton, Event::Clicked, cancelRoutine);
    on(kMain, kLinkButton, Event::Clicked, onLinkButtonClicked);
    for (auto [button, action] : {std::pair{kArmShutdown, ScheduledAction::Shutdown},
                                  std::pair{kArmRestart, ScheduledAction::Restart},
                                  std::pair{kArmHibernate, ScheduledAction::Hibernate}})
        rt.bind(kMain, button, Event::Clicked, [&rt, &s, action](int) { onArm(rt, s, action); });
    on(kMain, kQuickShutdown, Event::Clicked, onQuickShutdownClicked);
    on(kMain, kQuickRestart, Event::Clicked, onQuickRestartClicked);
    on(kMain, kLogOff, Event::Clicked, onLogOffClicked);
    on(kMain, kAboutButton, Event::Clicked, onAboutClicked);
    on(kMain, kTimerClock, Event::Tick, onClockTick);
    on(kMain, kTimerShutdownWatcher, Event::Tick, onShutdownWatcherTick);
    on(kMain, kTimerAbsoluteCountdown, Event::Tick, onAbsoluteCountdownTick);
    on(kMain, kTimerDelayCountdown, Event::Tick, onDelayCountdownTick);
    on(kMain, kTimerHibernateWatcher, Event::Tick, onHibernateWatcherTick);
    on(kMain, kTimerHibernateNotice, Event::Tick, onHibernateNoticeTick);
    on(kMain, kTimerRestartWatcher, Event::Tick, onRestartWatcherTick);

    // Tray menu
    auto menu = [&](int order, void (*f)(UiRuntime &, Shared &)) {
        rt.bindMenu(order, [&rt, &s, f](int) { f(rt, s); });
    };
    menu(forms::kMenuShowForShutdown, onMenuShowMain);
    menu(forms::kMenuShowForHibernate, onMenuShowMain);
    for (auto [order, action] : {std::pair{forms::kMenuShutdownNow, PowerAction::Shutdown},
                                 std::pair{forms::kMenuRestartNow, PowerAction::Restart},
                                 std::pair{forms::kMenuLogOff, PowerAction::LogOff},
                                 std::pair{forms::kMenuHibernateNow, PowerAction::Hibernate}})
        rt.bindMenu(order, [&rt, &s, action](int) { onMenuPowerItem(rt, s, action); });
    menu(forms::kMenuCancel, onMenuCancel);
    menu(forms::kMenuExit, onRemoveAndEnd);

    // Secondary windows
    on(kAbout, kAboutCanvas, Event::Drawing, onAboutCanvasDrawing);
    on(kCountdown, {}, Event::Created, onCountdownCreated);
    on(kCountdown, kCountdownTimer, Event::Tick, onCountdownTick);
    on(kCountdown, kCountdownCancel, Event::Clicked, onCountdownCancelClicked);
    on(kCountdown, kCountdownNow, Event::Clicked, onCountdownNowClicked);
    on(kHibernateNotice, {}, Event::Created, onHibernateNoticeCreated);
}

} // namespace

int runProgram(UiRuntime &rt) {
    Shared shared(rt);
    rt.registerExitRoutine([&shared] { shared.targetRecord.release(); });
    wire(rt, shared);
    rt.loadStartupWindow(kMain);
    rt.runEventLoop();
    return 0;
}

} // namespace zax
