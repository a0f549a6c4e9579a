// The tray icon's hint: what the program is doing, in one line. It names the
// moment of the next splash rather than counting down to it, so it stays true
// until the next splash or change of state and needs no timer.
#pragma once

#include <QString>

#include "Uquietsources.h"
#include "Usysutils.h"

struct TTrayState {
    bool windowShown = false;      // splashing waits while the settings window is open
    TDateTime pausedUntil = 0.0;   // 0: not paused
    bool splashing = true;         // a period is chosen ("Do not splash" is none)
    bool listEmpty = false;
    TQuietReason quiet = TQuietReason::None;
    TDateTime nextSplash = 0.0;    // when the next splash falls due
};

QString TrayHintText(const TTrayState &state);
