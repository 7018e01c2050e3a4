/*
 * Wraps a QSystemTrayIcon that is made on the first show and turns its activation reasons into the
 * integer kinds passed to onEvent_. When a StatusNotifier host is given or found on the session
 * bus, a context menu is attached, built from the shown sub-items of the tray menu; its choices
 * reach onMenuChoice_ by item order. remove only hides the icon. The icon and the menu live until
 * destruction, the icon going first.
 */
#include "ui_runtime/QtTray.h"

#include "forms/Forms.h"
#include "ui_runtime/GbkCodec.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMenu>

#include <utility>

namespace zax {

// Returns nullptr when the top-level item has no shown sub-items, so no menu is attached. Each
// action passes the item's order, not its position in the menu, to choose.
std::unique_ptr<QMenu> makeSubMenu(int topLevelOrder, std::function<void(int order)> choose) {
    const std::vector<const forms::MenuItemDef *> items = forms::shownSubItems(topLevelOrder);
    if (items.empty())
        return nullptr;
    auto menu = std::make_unique<QMenu>();
    for (const forms::MenuItemDef *item : items) {
        QAction *action = menu->addAction(utf8ToQString(item->caption));
        QObject::connect(action, &QAction::triggered, menu.get(), [choose, order = item->order] { choose(order); });
    }
    return menu;
}

QtTray::QtTray(std::function<void(int kind)> onEvent, std::function<void(int order)> onMenuChoice,
               std::optional<bool> statusNotifierHost)
    : onEvent_(std::move(onEvent)), onMenuChoice_(std::move(onMenuChoice)), statusNotifierHost_(statusNotifierHost) {}

QtTray::~QtTray() {
    // The icon refers to the menu: it goes first.
    icon_.reset();
    menu_.reset();
}

// Unknown gives nothing, so the activated handler raises no event for it.
std::optional<int> QtTray::eventKind(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger: return kLeftClick;
    case QSystemTrayIcon::DoubleClick: return kDoubleClick;
    case QSystemTrayIcon::Context: return kRightClick;
    case QSystemTrayIcon::MiddleClick: return kMiddleClick;
    case QSystemTrayIcon::Unknown: break;
    }
    return std::nullopt;
}

bool QtTray::statusNotifierHostRegistered() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus or its interface the answer is false, and create leaves the menu off.
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value();
}

// Made on first use, so a run that never shows an icon asks the bus nothing.
void QtTray::create() {
    icon_ = std::make_unique<QSystemTrayIcon>();
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (const std::optional<int> kind = eventKind(reason); kind && onEvent_)
            onEvent_(*kind);
    });
    // A host value given to the constructor decides; the bus is asked only when none was given.
    if (statusNotifierHost_ ? *statusNotifierHost_ : statusNotifierHostRegistered()) {
        menu_ = makeSubMenu(forms::kTrayMenu, [this](int order) {
            if (onMenuChoice_)
                onMenuChoice_(order);
        });
        icon_->setContextMenu(menu_.get());
    }
}

void QtTray::show(const QIcon &icon, const QString &tooltip) {
    if (!icon_)
        create();
    icon_->setIcon(icon);
    icon_->setToolTip(tooltip);
    icon_->show();
}

void QtTray::remove() {
    if (icon_)
        icon_->hide();
}

// False both before the first show and after remove.
bool QtTray::shown() const { return icon_ && icon_->isVisible(); }

QString QtTray::tooltip() const { return icon_ ? icon_->toolTip() : QString(); }

QIcon QtTray::icon() const { return icon_ ? icon_->icon() : QIcon(); }

QMenu *QtTray::attachedMenu() const { return menu_.get(); }

} // namespace zax
