// Which kind of notification area the desktop offers, and whether one is there.
#pragma once

#include <optional>

// Whether a notification area is there now to show the program's icon: a
// StatusNotifier watcher with a host on the session bus, or an X11 system tray
// (XEmbed); then Qt says whether its icons can go there. Qt settles the kind
// of an icon as it makes it, Qt 6.4 even once for the whole process at the
// first icon it makes or is asked about, and an icon keeps its kind: so Qt is
// not asked before a tray is there, and the program's icon is made once one
// is. Without the session bus (Windows), Qt alone answers.
bool TrayAvailable();

// True when a StatusNotifier host (KDE Plasma, GNOME with its AppIndicator
// extension) shows the tray icons: it draws an icon's menu itself and may send
// no activation for the click that opens it, and it reports a click and a
// double click alike as one activation. False for an XEmbed tray (icewm,
// Xfce, MATE) and on Windows, where the program opens its menu itself. Asked
// as an icon is made, when Qt chooses its kind too.
bool TrayHostDrawsMenu();

// Tests stand in for a StatusNotifier host, which cannot run here; nullopt asks
// the desktop again.
void SetTrayHostDrawsMenu(std::optional<bool> drawsMenu);
