// Which kind of notification area the desktop offers.
#pragma once

#include <optional>

// True when a StatusNotifier host (KDE Plasma, GNOME with its AppIndicator
// extension) shows the tray icons: it draws an icon's menu itself and may send
// no activation for the click that opens it, and it reports a click and a
// double click alike as one activation. False for an XEmbed tray (icewm,
// Xfce, MATE) and on Windows, where the program opens its menu itself. Asked
// once per process, as Qt itself decides once which tray to use.
bool TrayHostDrawsMenu();

// Tests stand in for a StatusNotifier host, which cannot run here; nullopt asks
// the desktop again.
void SetTrayHostDrawsMenu(std::optional<bool> drawsMenu);
