#include "Utrayhost.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <qpa/qplatformnativeinterface.h>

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

// Qt's own test for an X11 tray, which asks the session bus nothing: the
// owner of the screen's tray selection, from the xcb platform (none elsewhere).
[[maybe_unused]] bool XEmbedTrayThere() {
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    QScreen *screen = QGuiApplication::primaryScreen();
    return native && screen && native->nativeResourceForScreen(QByteArrayLiteral("traywindow"), screen);
}

std::optional<bool> &Override() {
    static std::optional<bool> drawsMenu;
    return drawsMenu;
}

}  // namespace

bool TrayAvailable() {
#ifdef HALVORIX_HAVE_DBUS
    if (!AskSessionBus() && !XEmbedTrayThere()) return false;
#endif
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TrayHostDrawsMenu() { return Override() ? *Override() : AskSessionBus(); }

void SetTrayHostDrawsMenu(std::optional<bool> drawsMenu) { Override() = drawsMenu; }
