/*
 * Turns a position code into a rectangle, then into the picture's top-left corner within it.
 */
#include "Usplashplacement.h"

#include "Urandom.h"

QRect SplashArea(int8_t code, const QRect &screen, const std::optional<QRect> &foreground,
                 bool foregroundMayBeHidden) {
    if (IsScreenPosition(code)) return screen;
    if (foreground) return *foreground;
    return foregroundMayBeHidden ? screen : QRect(0, 0, 0, 0);
}

QPoint PlaceInArea(const QRect &area, QSize picture, int8_t code) {
    const int dW = area.width() - picture.width();
    const int dH = area.height() - picture.height();
    // An oversized picture gets a negative offset: 300 wide in 201 gives -99 / 2 = -49.
    if (IsCentredPosition(code)) return area.topLeft() + QPoint(dW / 2, dH / 2);
    // Separate statements fix the draw order, which arguments of one call would leave unspecified.
    const int y = Random(dH);
    const int x = Random(dW);
    return area.topLeft() + QPoint(x, y);
}
