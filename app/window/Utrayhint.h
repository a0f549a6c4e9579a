// The tray icon's hint: what the program is doing, in one line. It names the
// moment of the next splash rather than counting down to it, so it stays true
// until the next splash or change of state and needs no timer.
#pragma once

#include <QString>

#include "Usplashstate.h"

struct TTrayState {
    bool windowShown = false;  // splashing waits while the settings window is open
    TSplashState splash;       // what the engine does while it is hidden
};

QString TrayHintText(const TTrayState &state);
