// Follows, on the session bus, what tells the program to keep quiet: the screen
// saver (org.freedesktop.ScreenSaver, its GetActive and ActiveChanged), the
// notification server's Inhibited property (do not disturb), GNOME's
// show-banners key read through the settings portal, and the idle inhibition in
// the GNOME session manager's InhibitedActions (org.gnome.SessionManager, which
// video players and presentations ask for while they play, directly, through
// the portal, or through the compositor). Nothing waits on the bus:
// each is asked once, asynchronously, again whenever its service comes or goes,
// and followed by its signals. A service that is not there counts as "no".
#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <array>
#include <functional>
#include <memory>

#include "Uquietsources.h"

class QDBusServiceWatcher;

class TBusQuietWatch : public QObject {
    Q_OBJECT
public:
    // Tells sources what the bus says; borrowed.
    TBusQuietWatch(TQuietSources &sources, QDBusConnection bus, QObject *parent = nullptr);
    ~TBusQuietWatch() override;

    // How many answers and signals have arrived (tests wait for them).
    int Heard() const { return FHeard; }

private slots:
    void ScreenSaverActiveChanged(bool active);
    void PropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);
    void PortalSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);
    void InhibitorsChanged();

private:
    void ServiceOwnerChanged(const QString &service, const QString &owner);
    void AskScreenSaver();
    void AskNotifications();
    void AskPortal();
    void AskSessionManager();
    // The answer to a call comes back to done, unless the source has been told
    // something newer meanwhile.
    void Call(TQuietSource source, const QString &service, const QString &path, const QString &interface,
              const QString &method, const QVariantList &arguments,
              const std::function<void(const QVariant &)> &done);

    TQuietSources &FSources;
    QDBusConnection FBus;
    std::unique_ptr<QDBusServiceWatcher> FWatcher;
    // A source's generation: an answer to an older question is dropped.
    std::array<int, size_t(TQuietSource::Count)> FGeneration{};
    int FHeard = 0;
};
