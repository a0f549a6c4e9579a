// The converter's painting half: the only part that needs Qt, so the rest builds
// for Windows without it.
#include <QColor>
#include <QPainter>
#include <QRect>

#include "Ucolorconverter.h"

void TColorConverter::spectrumFill(QPainter &canvas, const QRect &rect, TColor from, TColor to,
                                   bool horizontal) {
    const int left = rect.left(), top = rect.top();
    // QRect::right() is left + width - 1, so the exclusive ends are worked out from width and
    // height instead.
    const int right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
    if (horizontal) {
        const int n = right - left;
        // A width of 4 gives the positions 0, 0.25, 0.5 and 0.75. An empty rect skips the loop, so
        // n is never zero in the division.
        for (int x = left; x < right; ++x)
            canvas.fillRect(QRect(x, top, 1, bottom - top),
                            toQColor(calculateColor(from, to, double(x - left) / n)));
    } else {
        const int n = bottom - top;
        for (int y = top; y < bottom; ++y)
            canvas.fillRect(QRect(left, y, right - left, 1),
                            toQColor(calculateColor(from, to, double(y - top) / n)));
    }
}

QColor TColorConverter::toQColor(TColor color) {
    int r, g, b;
    // The top byte is dropped, so system colours must be resolved beforehand: clBtnFace passed
    // directly would become 15, 0, 0.
    unpackColor(color, r, g, b);
    return QColor(r, g, b);
}
