#include "qt/QtTray.h"

#include "forms/Forms.h"
#include "qt/GbkCodec.h"
#include "qt/KeptIcon.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMenu>

#include <map>
#include <utility>

namespace zax {

std::unique_ptr<QMenu> makeSubMenu(forms::MenuId topLevel, std::function<void(forms::MenuId item)> choose) {
    const std::vector<const forms::MenuItemDef *> items = forms::shownSubItems(topLevel);
    if (items.empty())
        return nullptr;
    auto menu = std::make_unique<QMenu>();
    for (const forms::MenuItemDef *item : items) {
        QAction *action = menu->addAction(utf8ToQString(item->caption));
        QObject::connect(action, &QAction::triggered, menu.get(), [choose, id = item->id] { choose(id); });
    }
    return menu;
}

QtTray::QtTray(std::function<void(TrayClick click)> onEvent, std::function<void(forms::MenuId item)> onMenuChoice,
               std::optional<bool> statusNotifierHost, bool waitForReady)
    : onEvent_(std::move(onEvent)), onMenuChoice_(std::move(onMenuChoice)), statusNotifierHost_(statusNotifierHost),
      ready_(!waitForReady) {}

QtTray::~QtTray() {
    // The icon refers to the menu: it goes first.
    icon_.reset();
    menu_.reset();
}

std::optional<TrayClick> QtTray::eventKind(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger: return TrayClick::Left;
    case QSystemTrayIcon::DoubleClick: return TrayClick::Double;
    case QSystemTrayIcon::Context: return TrayClick::Right;
    case QSystemTrayIcon::MiddleClick: return TrayClick::Middle;
    case QSystemTrayIcon::Unknown: break;
    }
    return std::nullopt;
}

bool QtTray::statusNotifierHostRegistered() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value();
}

// Made on first use, so a run that never shows an icon asks the bus nothing.
void QtTray::create() {
    icon_ = std::make_unique<QSystemTrayIcon>();
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (const std::optional<TrayClick> kind = eventKind(reason); kind && onEvent_)
            onEvent_(*kind);
    });
    if (statusNotifierHost_ ? *statusNotifierHost_ : statusNotifierHostRegistered()) {
        menu_ = makeSubMenu(forms::MenuId::TrayMenu, [this](forms::MenuId item) {
            if (onMenuChoice_)
                onMenuChoice_(item);
        });
        icon_->setContextMenu(menu_.get());
    }
}

void QtTray::show(const QString &iconFile, const QString &tooltip) {
    wanted_ = Wanted{true, iconFile, tooltip};
    apply();
}

void QtTray::remove() {
    wanted_.shown = false;
    apply();
}

void QtTray::setReady() {
    if (std::exchange(ready_, true))
        return;
    apply();
}

namespace {

// Each picture decoded once, when first shown.
const QIcon &trayPicture(const QString &file) {
    static auto *pictures = new std::map<QString, QIcon>;
    auto it = pictures->find(file);
    if (it == pictures->end())
        it = pictures->emplace(file, keptIcon(file)).first;
    return it->second;
}

} // namespace

QIcon QtTray::icon() const { return wanted_.shown ? trayPicture(wanted_.iconFile) : QIcon(); }

void QtTray::apply() {
    if (!ready_)
        return;
    if (!wanted_.shown) {
        if (icon_)
            icon_->hide();
        return;
    }
    if (!icon_)
        create();
    icon_->setIcon(trayPicture(wanted_.iconFile));
    icon_->setToolTip(wanted_.tooltip);
    icon_->show();
}

QMenu *QtTray::attachedMenu() const { return menu_.get(); }

} // namespace zax
