// Program-wide constants.
#pragma once

#include <cstdint>

// Left and top given to the settings window while it hides in the tray.
constexpr int32_t HiddenWindowPos = -60000;
// Splashing time in milliseconds when none is stored or typed.
constexpr int32_t DefaultSplashTime = 100;
// Splashing period in seconds when none is stored or selected.
constexpr int32_t DefaultSplashPeriod = 10;
// Splash position and opacity when none is stored: random on the screen, opaque.
constexpr int32_t DefaultPosition = 1;
constexpr int32_t DefaultAlpha = 255;
// The random sorting order: the catalogue starts in it and it is the stored default.
constexpr int32_t soRandom = 0;
