// Windows that a Wayland compositor places where the program says: surfaces of
// the layer-shell protocol (zwlr_layer_shell_v1, offered by KWin and the wlroots
// compositors), through LayerShellQt where the program is built with it.
#pragma once

#include <QPoint>

class QScreen;
class QWindow;

// The program runs on Qt's wayland platform, is built with layer-shell, and the
// compositor offers it; asked once.
bool LayerSurfacesAvailable();

// Makes window, before it is first shown, a surface on the overlay layer of
// screen (above every window, panels and full-screen ones too), its top-left
// corner margin logical pixels right of and below the output's; it never takes
// the keyboard and reserves no room beside it. Its size is the window's.
void MakeOverlaySurface(QWindow &window, QScreen &screen, QPoint margin);
