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
// window's outer rectangle. Without a foreground window the area is the empty
// rectangle at (0, 0), unless the foreground may be a window the desktop
// queries cannot see (a native window in a Wayland session): then the screen,
// since a splash at (-w/2, -h/2) would be mostly off screen.
QRect SplashArea(int8_t code, const QRect &screen, const std::optional<QRect> &foreground,
                 bool foregroundMayBeHidden);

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
