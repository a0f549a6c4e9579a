// Where a splash goes, in screen pixels: the area its position code names, and
// the picture's top-left corner inside that area. Nothing is clipped: a picture
// larger than its area overhangs it.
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

// A screen's rectangle in screen pixels. Qt reports logical pixels, which are
// larger on a screen whose device pixel ratio is above 1.
QRect ScreenPixels(const QScreen &screen);

// The part of a splash's rectangle that can be seen: the smallest rectangle
// holding its pieces on each of the screens; empty when it lies on none.
QRect VisiblePart(const QRect &splash, const std::vector<QRect> &screens);
