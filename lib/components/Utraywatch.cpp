#include "Utraywatch.h"

#include <QGuiApplication>
#include <QMetaMethod>
#include <qpa/qplatformnativeinterface.h>

#ifdef HALVORIX_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#endif

TTrayWatch::TTrayWatch(QObject *parent) : QObject(parent) {
    // The xcb platform's native interface carries the signal; elsewhere (the
    // offscreen or wayland platforms) there is none to follow.
    if (QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface()) {
        const QMetaObject *meta = native->metaObject();
        const int index = meta->indexOfSignal("systemTrayWindowChanged(QScreen*)");
        if (index >= 0)
            connect(native, meta->method(index), this,
                    metaObject()->method(metaObject()->indexOfSignal("changed()")));
    }
#ifdef HALVORIX_HAVE_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    const QString service = QStringLiteral("org.kde.StatusNotifierWatcher");
    auto *names = new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(names, &QDBusServiceWatcher::serviceOwnerChanged, this, &TTrayWatch::changed);
    // A watcher without a host shows nothing: the host's arrival and departure count too.
    for (const char *signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        bus.connect(service, QStringLiteral("/StatusNotifierWatcher"), service, QString::fromLatin1(signal), this,
                    SIGNAL(changed()));
#endif
}
