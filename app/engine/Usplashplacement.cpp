/*
 * Works out a splash's rectangle from a position code and screen rectangles: one step picks the
 * area, the next shrinks the picture to it and chooses the corner.
 */
#include "Usplashplacement.h"

#include <QScreen>

#include "Ugraphics.h"
#include "Urandom.h"

QRect SplashArea(int8_t code, const QRect &screen, const std::optional<QRect> &foreground,
                 const QRect &pointerScreen, const std::vector<QRect> &screens) {
    if (IsScreenPosition(code)) return screen;
    QRect area;
    if (foreground) {
        for (const QRect &each : screens) {
            const QRect part = *foreground & each;
            // The products are 64-bit so that large sides cannot overflow int; on a tie the
            // earlier screen stays.
            if (int64_t(part.width()) * part.height() > int64_t(area.width()) * area.height()) area = part;
        }
    }
    // With no foreground, or one on none of the screens, area is still null, 0 x 0, and ends here
    // too.
    if (area.width() < 2 || area.height() < 2) return pointerScreen;
    return area;
}

QPoint PlaceInArea(const QRect &area, QSize picture, int8_t code) {
    const int dW = area.width() - picture.width();
    const int dH = area.height() - picture.height();
    if (IsCentredPosition(code)) return area.topLeft() + QPoint(dW / 2, dH / 2);
    // Drawing x first would give other places for the same generator state.
    const int y = Random(dH);
    const int x = Random(dW);
    return area.topLeft() + QPoint(x, y);
}

QRect PlaceSplash(const QRect &area, QSize picture, int8_t code) {
    const QSize shown = area.isEmpty() ? picture : FittedSize(picture, area.size());
    return QRect(PlaceInArea(area, shown, code), shown);
}

QSize SplashBox(const QRect &area) { return area.isEmpty() ? QSize() : area.size(); }

QRect ScreenPixels(const QScreen &screen) {
    const QRect g = screen.geometry();
    const qreal ratio = screen.devicePixelRatio();
    // At ratio 1.5, 1280 x 720 logical becomes 1920 x 1080.
    return QRect(qRound(g.x() * ratio), qRound(g.y() * ratio), qRound(g.width() * ratio),
                 qRound(g.height() * ratio));
}

QRect VisiblePart(const QRect &splash, const std::vector<QRect> &screens) {
    QRect visible;
    // A screen the splash misses adds a null rectangle, which leaves the union unchanged.
    for (const QRect &screen : screens) visible |= splash & screen;
    return visible;
}
