// What the engine is doing, as the tray's hint tells it: paused, kept quiet,
// waiting for the next splash, or with nothing to splash.
#pragma once

#include "Uquietsources.h"
#include "Usysutils.h"

struct TSplashState {
    TDateTime pausedUntil = 0.0;  // 0: not paused
    bool splashing = true;        // a period is chosen ("Do not splash" is none)
    bool listEmpty = false;
    // No entries, yet lines kept for pictures whose folder is away (a disk not
    // mounted): the list is not empty, only out of reach.
    bool listUnreachable = false;
    TQuietReason quiet = TQuietReason::None;
    TDateTime nextSplash = 0.0;  // when the next splash falls due
    // A picture is on its way to the screen: its splash changes the state soon.
    bool decodePending = false;
};
