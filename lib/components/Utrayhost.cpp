/*
 * Finds out over the session bus whether a StatusNotifier host is registered and keeps the answer
 * for later calls; a build without HALVORIX_HAVE_DBUS answers false.
 */
#include "Utrayhost.h"

#ifdef HALVORIX_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QVariant>
#endif

namespace {

// Qt's own test for its StatusNotifier tray: a watcher on the session bus that
// has a host registered.
bool AskSessionBus() {
#ifdef HALVORIX_HAVE_DBUS
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    if (!bus.interface()->isServiceRegistered(watcher)) return false;
    QDBusInterface host(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher, bus);
    // A property that cannot be read comes back as an invalid QVariant, which toBool turns into
    // false.
    return host.isValid() && host.property("IsStatusNotifierHostRegistered").toBool();
#else
    return false;
#endif
}

std::optional<bool> &Answer() {
    static std::optional<bool> answer;
    return answer;
}

}  // namespace

bool TrayHostDrawsMenu() {
    // The test is whether an answer is stored, not what it says, so a stored false is not asked
    // again.
    if (!Answer()) Answer() = AskSessionBus();
    return *Answer();
}

void SetTrayHostDrawsMenu(std::optional<bool> drawsMenu) { Answer() = drawsMenu; }
