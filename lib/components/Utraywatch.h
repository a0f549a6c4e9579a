// Tells when a notification area may have come or gone, without polling: on
// X11 Qt's own tracker of the tray selection reports a new tray (its MANAGER
// message) and the end of the old one; on the session bus the StatusNotifier
// watcher's name and its host registrations are followed. The owner then asks
// QSystemTrayIcon::isSystemTrayAvailable() again.
#pragma once

#include <QObject>

class TTrayWatch : public QObject {
    Q_OBJECT
public:
    explicit TTrayWatch(QObject *parent = nullptr);

signals:
    // A tray may have appeared or gone; several may come for one change.
    void changed();
};
