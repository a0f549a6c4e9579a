/*
 * Turns what four session bus services say into held or not held quiet sources, using both their
 * signals and asynchronous questions. The constructor subscribes to the signals, watches the
 * services' owners and then asks each service once; later questions come from an owner change, an
 * invalidated property or an inhibitor signal. Questions go out through one function, which
 * numbers them per source. Signals that carry a value, and the loss of a service, raise the same
 * number, so an answer that was overtaken is dropped when it arrives.
 */
#include "Ubusquietwatch.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariant>

namespace {
const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kScreenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kNotificationsInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kBannersNamespace = QStringLiteral("org.gnome.desktop.notifications");
const QString kBannersKey = QStringLiteral("show-banners");
const QString kSessionService = QStringLiteral("org.gnome.SessionManager");
const QString kSessionPath = QStringLiteral("/org/gnome/SessionManager");
const QString kSessionInterface = QStringLiteral("org.gnome.SessionManager");
const QString kInhibitedActions = QStringLiteral("InhibitedActions");
// The session manager's inhibitor flag for the session going idle.
constexpr uint kInhibitIdle = 8;

// The portal's Read wraps the value in one variant more than it says.
QVariant Unwrapped(QVariant value) {
    // Peels one layer a round: a variant holding a variant holding false takes two rounds and
    // gives false, while a plain value passes through untouched. A value still wrapped after four
    // rounds fails the type checks below and so counts as no answer.
    for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>(); ++depth)
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

// Only a real boolean counts; anything else is no answer.
bool IsTrue(const QVariant &value) { return value.typeId() == QMetaType::Bool && value.toBool(); }
// Not the opposite of IsTrue: an invalid value, as a failed call gives, makes both return false.
bool IsFalse(const QVariant &value) { return value.typeId() == QMetaType::Bool && !value.toBool(); }
// The idle's bit of a real flag set.
bool InhibitsIdle(const QVariant &value) {
    // Flags 12 (8 + 4) hold the idle bit and count; flags 7 do not. A value of another type, even
    // a signed integer, is refused.
    return value.typeId() == QMetaType::UInt && (value.toUInt() & kInhibitIdle);
}
}  // namespace

TBusQuietWatch::TBusQuietWatch(TQuietSources &sources, QDBusConnection bus, QObject *parent)
    : QObject(parent), FSources(sources), FBus(std::move(bus)) {
    // Without a bus nothing is subscribed or asked, the service watcher stays null and the sources
    // are left as they were.
    if (!FBus.isConnected()) return;
    // Signals from whoever owns the name now or later.
    FBus.connect(QString(), kScreenSaverPath, kScreenSaverInterface, QStringLiteral("ActiveChanged"), this,
                 SLOT(ScreenSaverActiveChanged(bool)));
    FBus.connect(QString(), kNotificationsPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                 SLOT(PropertiesChanged(QString, QVariantMap, QStringList)));
    FBus.connect(QString(), kPortalPath, kPortalInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(PortalSettingChanged(QString, QString, QDBusVariant)));
    FBus.connect(QString(), kSessionPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                 SLOT(PropertiesChanged(QString, QVariantMap, QStringList)));
    // Also said when an inhibitor comes or goes; the flags are asked then.
    for (const char *signal : {"InhibitorAdded", "InhibitorRemoved"})
        FBus.connect(QString(), kSessionPath, kSessionInterface, QLatin1String(signal), this,
                     SLOT(InhibitorsChanged()));
    FWatcher = std::make_unique<QDBusServiceWatcher>(kScreenSaverService, FBus);
    FWatcher->addWatchedService(kNotificationsService);
    FWatcher->addWatchedService(kPortalService);
    FWatcher->addWatchedService(kSessionService);
    connect(FWatcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &service, const QString &, const QString &owner) {
                ServiceOwnerChanged(service, owner);
            });
    // Asked only after the signals and the service watcher are in place, so a change that follows
    // an answer is still heard.
    AskScreenSaver();
    AskNotifications();
    AskPortal();
    AskSessionManager();
}

// Defined here because the header only declares QDBusServiceWatcher, and the unique_ptr needs the
// whole type to delete it.
TBusQuietWatch::~TBusQuietWatch() = default;

void TBusQuietWatch::ServiceOwnerChanged(const QString &service, const QString &owner) {
    const struct {
        const QString &service;
        TQuietSource source;
        void (TBusQuietWatch::*ask)();
    } services[] = {{kScreenSaverService, TQuietSource::ScreenSaver, &TBusQuietWatch::AskScreenSaver},
                    {kNotificationsService, TQuietSource::NotificationsInhibited, &TBusQuietWatch::AskNotifications},
                    {kPortalService, TQuietSource::BannersOff, &TBusQuietWatch::AskPortal},
                    {kSessionService, TQuietSource::IdleInhibited, &TBusQuietWatch::AskSessionManager}};
    // A service replaced by another arrives with a non-empty owner: the source keeps its old state
    // until the new owner's answer comes.
    for (const auto &s : services) {
        if (service != s.service) continue;
        // Come (or replaced): asked anew. Gone: its answers no longer hold, also
        // one still on its way.
        if (!owner.isEmpty()) {
            (this->*s.ask)();
        } else {
            // With question 3 still open the number becomes 4, so a late answer to 3 cannot set
            // the source again after it is released below.
            ++FGeneration[size_t(s.source)];
            FSources.SetHeld(s.source, false);
        }
    }
}

// GetActive returns a bare boolean, so unlike the property reads nothing is unwrapped.
void TBusQuietWatch::AskScreenSaver() {
    Call(TQuietSource::ScreenSaver, kScreenSaverService, kScreenSaverPath, kScreenSaverInterface,
         QStringLiteral("GetActive"), {},
         [this](const QVariant &value) { FSources.SetHeld(TQuietSource::ScreenSaver, IsTrue(value)); });
}

void TBusQuietWatch::AskNotifications() {
    Call(TQuietSource::NotificationsInhibited, kNotificationsService, kNotificationsPath, kPropertiesInterface,
         QStringLiteral("Get"), {kNotificationsInterface, QStringLiteral("Inhibited")},
         [this](const QVariant &value) { FSources.SetHeld(TQuietSource::NotificationsInhibited, IsTrue(Unwrapped(value))); });
}

// The sense is turned round: banners switched off hold the source. A missing key or portal gives
// an invalid value, which is not false, and so releases it.
void TBusQuietWatch::AskPortal() {
    Call(TQuietSource::BannersOff, kPortalService, kPortalPath, kPortalInterface, QStringLiteral("Read"),
         {kBannersNamespace, kBannersKey},
         [this](const QVariant &value) { FSources.SetHeld(TQuietSource::BannersOff, IsFalse(Unwrapped(value))); });
}

void TBusQuietWatch::AskSessionManager() {
    Call(TQuietSource::IdleInhibited, kSessionService, kSessionPath, kPropertiesInterface, QStringLiteral("Get"),
         {kSessionInterface, kInhibitedActions},
         [this](const QVariant &value) {
             FSources.SetHeld(TQuietSource::IdleInhibited, InhibitsIdle(Unwrapped(value)));
         });
}

// Sends one question without blocking and hands its first return value to done. The callback is
// copied into the lambda, as the caller's temporary is gone by the time the answer comes. The
// pending watcher is a child of this object, so answers still open at destruction reach nobody.
void TBusQuietWatch::Call(TQuietSource source, const QString &service, const QString &path,
                          const QString &interface, const QString &method, const QVariantList &arguments,
                          const std::function<void(const QVariant &)> &done) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // Asking must not start a service that is not running.
    message.setAutoStartService(false);
    // Two questions in a row for one source get, say, 5 and 6: the answer to 5 is dropped,
    // whichever arrives first.
    const int generation = ++FGeneration[size_t(source)];
    auto *watcher = new QDBusPendingCallWatcher(FBus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, source, generation, done](QDBusPendingCallWatcher *call) {
                // Freed before the number is checked, so dropped answers do not pile up; deferred
                // because the watcher is still emitting its signal.
                call->deleteLater();
                // A dropped answer is not counted in FHeard either.
                if (generation != FGeneration[size_t(source)]) return;
                ++FHeard;
                const QDBusMessage reply = call->reply();
                // An error (no such service, method or key) counts as "no".
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                    done(QVariant());
                else
                    done(reply.arguments().constFirst());
            });
}

// The signal carries the new state itself, so nothing is asked, and an answer still on its way
// gives way to it.
void TBusQuietWatch::ScreenSaverActiveChanged(bool active) {
    ++FGeneration[size_t(TQuietSource::ScreenSaver)];
    ++FHeard;
    FSources.SetHeld(TQuietSource::ScreenSaver, active);
}

void TBusQuietWatch::PropertiesChanged(const QString &interface, const QVariantMap &changed,
                                       const QStringList &invalidated) {
    // Two subscriptions share this slot, so the interface name tells the session manager's
    // properties from the notification server's.
    if (interface == kSessionInterface) {
        ++FHeard;
        const auto actions = changed.find(kInhibitedActions);
        if (actions != changed.end()) {
            ++FGeneration[size_t(TQuietSource::IdleInhibited)];
            FSources.SetHeld(TQuietSource::IdleInhibited, InhibitsIdle(Unwrapped(*actions)));
        } else if (invalidated.contains(kInhibitedActions)) {
            // An invalidated property comes by name without its value, so it has to be read. The
            // number needs no raising here, as the question raises it.
            AskSessionManager();
        }
        return;
    }
    if (interface != kNotificationsInterface) return;
    ++FHeard;
    const auto inhibited = changed.find(QStringLiteral("Inhibited"));
    if (inhibited != changed.end()) {
        ++FGeneration[size_t(TQuietSource::NotificationsInhibited)];
        FSources.SetHeld(TQuietSource::NotificationsInhibited, IsTrue(Unwrapped(*inhibited)));
    } else if (invalidated.contains(QStringLiteral("Inhibited"))) {
        AskNotifications();
    }
}

// The signal's own argument is left out of the slot, and the whole flag set is read instead, since
// another inhibitor may still hold the idle bit after one goes. In a burst of signals only the
// last question's answer counts.
void TBusQuietWatch::InhibitorsChanged() {
    ++FHeard;
    AskSessionManager();
}

void TBusQuietWatch::PortalSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value) {
    // The portal sends this signal for other settings too; those are neither counted nor allowed
    // to overtake an open question.
    if (nameSpace != kBannersNamespace || key != kBannersKey) return;
    ++FGeneration[size_t(TQuietSource::BannersOff)];
    ++FHeard;
    FSources.SetHeld(TQuietSource::BannersOff, IsFalse(Unwrapped(value.variant())));
}
