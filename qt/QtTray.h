#pragma once
#include "ui_runtime/UiRuntime.h"

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace zax {

// A menu of the shown sub-items of a top-level menu item, in their order,
// or nullptr when it has none. Choosing an item calls `choose` with its order.
std::unique_ptr<QMenu> makeSubMenu(forms::MenuId topLevel, std::function<void(forms::MenuId item)> choose);

// The one tray icon of the program.
//
// On an XEmbed tray (trayer, most plain X11 panels) every click reaches us:
// the icon has no menu of its own and reports the clicks as tray event kinds,
// so the program decides what a click does. A StatusNotifier host (KDE,
// GNOME's AppIndicator extension, XFCE) may show the menu itself and never
// report a right click, so there the tray menu is attached to the icon as
// well and every command stays reachable.
class QtTray : public QObject {
    Q_OBJECT
public:
    // `onEvent` receives the tray event kinds; `onMenuChoice` the item chosen
    // from the attached menu. `statusNotifierHost` overrides the look-up on
    // the session bus (for the tests). With `waitForReady`, what show() and
    // remove() ask for reaches the platform only from setReady() on.
    QtTray(std::function<void(TrayClick click)> onEvent, std::function<void(forms::MenuId item)> onMenuChoice,
           std::optional<bool> statusNotifierHost = std::nullopt, bool waitForReady = false);
    ~QtTray() override;

    // The icon (a picture file) and tooltip to show; replaces what was shown.
    void show(const QString &iconFile, const QString &tooltip);
    void remove();
    // Setting up the platform's tray takes a while (a session bus, a tray
    // window): the program lets its window paint first.
    void setReady();
    // What the program asked for, whether or not it has reached the platform.
    bool shown() const { return wanted_.shown; }
    QString tooltip() const { return wanted_.tooltip; }
    QIcon icon() const;
    // The menu attached to the icon; nullptr on an XEmbed tray.
    QMenu *attachedMenu() const;

    // Called (from the event loop) when the tray host may have come or gone:
    // its tray window was destroyed or the StatusNotifier watcher left the bus.
    void onHostChanged(std::function<void()> changed);

    // The platform's activation as a tray event kind; nullopt for none.
    static std::optional<TrayClick> eventKind(QSystemTrayIcon::ActivationReason reason);
    static bool statusNotifierHostRegistered();

private:
    struct Wanted {
        bool shown = false;
        QString iconFile;
        QString tooltip;
    };

    class HostWatch;

    void create();
    void apply();
    void hostMayHaveChanged();

    std::function<void(TrayClick)> onEvent_;
    std::function<void(forms::MenuId)> onMenuChoice_;
    std::optional<bool> statusNotifierHost_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::function<void()> hostChanged_;
    std::unique_ptr<HostWatch> hostWatch_;
    bool ready_;
    Wanted wanted_;
};

} // namespace zax
