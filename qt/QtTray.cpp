#include "qt/QtTray.h"

#include "forms/Forms.h"
#include "qt/GbkCodec.h"
#include "qt/KeptIcon.h"

#include <QAbstractNativeEventFilter>
#include <QAction>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QMenu>

#include <cstdint>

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

namespace {

const QString kWatcherName = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

// Qt hides and shows the icon itself when the tray host goes and comes back,
// but says nothing about it. On X11 an XEmbed tray going away shows as the
// destruction of its window, which Qt watches (and so receives); on a
// StatusNotifier host the watcher leaves the session bus. Both are events,
// so a program resting in the tray notices without polling.
class QtTray::HostWatch : public QAbstractNativeEventFilter {
public:
    explicit HostWatch(QtTray &tray) : tray_(tray) { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~HostWatch() override {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }
    HostWatch(const HostWatch &) = delete;
    HostWatch &operator=(const HostWatch &) = delete;

    void watchStatusNotifierHost() {
        watcher_ = std::make_unique<QDBusServiceWatcher>(kWatcherName, QDBusConnection::sessionBus(),
                                                         QDBusServiceWatcher::WatchForRegistration |
                                                             QDBusServiceWatcher::WatchForUnregistration);
        QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, &tray_,
                         [this] { tray_.hostMayHaveChanged(); });
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override {
        // An xcb event starts with its response type; the top bit marks one
        // sent by another client. 17 is DestroyNotify, which only comes for
        // windows whose structure is watched: ours and the tray's.
        constexpr std::uint8_t kDestroyNotify = 17;
        if (message && eventType == "xcb_generic_event_t" &&
            (*static_cast<const std::uint8_t *>(message) & 0x7f) == kDestroyNotify)
            tray_.hostMayHaveChanged();
        return false;
    }

private:
    QtTray &tray_;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
};

QtTray::QtTray(std::function<void(TrayClick click)> onEvent, std::function<void(forms::MenuId item)> onMenuChoice,
               std::optional<bool> statusNotifierHost, bool waitForReady)
    : onEvent_(std::move(onEvent)), onMenuChoice_(std::move(onMenuChoice)), statusNotifierHost_(statusNotifierHost),
      ready_(!waitForReady) {}

QtTray::~QtTray() {
    hostWatch_.reset();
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
    return bus.interface()->isServiceRegistered(kWatcherName).value();
}

void QtTray::onHostChanged(std::function<void()> changed) { hostChanged_ = std::move(changed); }

// Queued: Qt learns of the change from the same event, and only once it has
// handled it does it report the tray's presence afresh.
void QtTray::hostMayHaveChanged() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (hostChanged_)
                hostChanged_();
        },
        Qt::QueuedConnection);
}

// Made on first use, so a run that never shows an icon asks the bus nothing.
void QtTray::create() {
    icon_ = std::make_unique<QSystemTrayIcon>();
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (const std::optional<TrayClick> kind = eventKind(reason); kind && onEvent_)
            onEvent_(*kind);
    });
    hostWatch_ = std::make_unique<HostWatch>(*this);
    if (statusNotifierHost_ ? *statusNotifierHost_ : statusNotifierHostRegistered()) {
        hostWatch_->watchStatusNotifierHost();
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
