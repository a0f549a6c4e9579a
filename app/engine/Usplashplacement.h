// Where a splash goes, in screen pixels: the area its position code names, the
// size the picture is shown at, and its top-left corner inside that area. A
// picture larger than its area is shown scaled down to fit it, so it is always
// seen whole.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <optional>
#include <vector>

class QScreen;

// Position codes: 0 centred on the screen, 1 random on the screen, 2 centred
// inside the active window, 3 random inside the active window.
inline bool IsScreenPosition(int8_t code) {
    return code == 0 || code == 1;
}
inline bool IsCentredPosition(int8_t code) {
    return code == 0 || code == 2;
}

// The area for code: the screen for codes 0 and 1, otherwise the foreground
// window's outer rectangle cut to the screen that holds most of it, so that no
// splash lands partly off its screen for a window that reaches past it. When
// there is no foreground window, or it is no real one (less than 2 x 2 pixels
// on the screens, as Mutter's 1 x 1 stand-in off the screen), the screen that
// holds the pointer, where the user is.
QRect SplashArea(int8_t code, const QRect &screen, const std::optional<QRect> &foreground,
                 const QRect &pointerScreen, const std::vector<QRect> &screens);

// The top-left corner of a picture of size inside area: centred for codes 0 and
// 2 (halves truncated toward zero), otherwise drawn from the shared generator,
// the vertical offset first.
QPoint PlaceInArea(const QRect &area, QSize picture, int8_t code);

// The splash's rectangle for a picture of size picture: scaled down to the
// largest size that fits inside area with its proportions kept (never up), then
// placed by PlaceInArea. An empty area (no foreground window) has nothing to fit
// into: the picture keeps its size, at PlaceInArea's point.
QRect PlaceSplash(const QRect &area, QSize picture, int8_t code);

// The box a splash's picture is decoded to fit for area: the area's size, or
// an empty size (the whole picture) when the area is empty.
QSize SplashBox(const QRect &area);

// A screen's rectangle in screen pixels. Qt reports logical pixels, which are
// larger on a screen whose device pixel ratio is above 1.
QRect ScreenPixels(const QScreen &screen);

// The part of a splash's rectangle that can be seen: the smallest rectangle
// holding its pieces on each of the screens; empty when it lies on none.
QRect VisiblePart(const QRect &splash, const std::vector<QRect> &screens);
