// The program's icons and the glyphs of the settings window's buttons, each with
// every size it was drawn at, so Qt picks a sharp one for any screen scale. They
// are compiled in as pixels: making them decodes nothing.
#pragma once

#include <QIcon>

// The program's own icon: 16, 22, 24, 32, 48 and 64 pixels. Larger ones would
// only travel to the X server with the window; launchers and menus take the
// installed ones.
QIcon ProgramIcon();
// Leaving the program ("&Exit", "Terminate"); 16 and 32 pixels.
QIcon ExitIcon();
// "Test Splash"; 16 and 32 pixels.
QIcon TestSplashGlyph();
// "Activate"; 16 and 32 pixels.
QIcon ActivateGlyph();
