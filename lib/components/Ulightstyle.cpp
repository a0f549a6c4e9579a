/*
 * Adjusts two answers of the wrapped style and passes the rest through. Extension-button icons are
 * painted on the spot from the palette, at two sizes. The text area of a non-editable combo is
 * first taken from the base style, then its right edge is moved according to where the arrow lies.
 */
#include "Ulightstyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyleOptionComboBox>
#include <algorithm>
#include <QWidget>

namespace {

// Two chevrons pointing right (or down), in the palette's text colour.
QIcon Chevrons(bool down, const QColor &colour) {
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Only the right-pointing shape is defined below. Turning by 90 degrees alone would put it
        // at negative x, outside the pixmap, so the origin first moves to the right edge.
        if (down) painter.translate(size, 0), painter.rotate(90);
        // Coordinates are on a 16-unit grid, so s is 1 or 2. The chevrons start at 4 and 8.5 and
        // have their tips at 7.5 and 12.
        const qreal s = size / 16.0;
        QPainterPath path;
        for (qreal x : {4.0, 8.5}) {
            path.moveTo(x * s, 4 * s);
            path.lineTo((x + 3.5) * s, 8 * s);
            path.lineTo(x * s, 12 * s);
        }
        painter.setPen(QPen(colour, 1.5 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
        // Painting must be finished before the icon takes its copy of the pixmap.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QIcon TLightStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option,
                                const QWidget *widget) const {
    if (standardIcon == SP_ToolBarHorizontalExtensionButton ||
        standardIcon == SP_ToolBarVerticalExtensionButton) {
        const QPalette palette = widget ? widget->palette() : standardPalette();
        return Chevrons(standardIcon == SP_ToolBarVerticalExtensionButton,
                        palette.color(QPalette::ButtonText));
    }
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

QRect TLightStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                                  const QWidget *widget) const {
    QRect rect = QProxyStyle::subControlRect(control, option, sub, widget);
    if (control != CC_ComboBox || sub != SC_ComboBoxEditField) return rect;
    const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option);
    if (!combo || combo->editable) return rect;
    // The arrow's glyph sits in the middle of its part; the text may come up to
    // a few pixels before the glyph instead of stopping where the part begins.
    const QRect arrow = QProxyStyle::subControlRect(control, option, SC_ComboBoxArrow, widget);
    constexpr int GlyphHalf = 4, Gap = 2, MostGained = 4;
    // An arrow left of the text, as in a right-to-left layout, leaves the rect alone. With the
    // text ending at 180 and the arrow centred at 192, the limit is 186 and the edge gains the
    // full 4, to 184; centred at 188, it stops at 182.
    if (arrow.left() > rect.right())
        rect.setRight(std::min(rect.right() + MostGained, arrow.center().x() - GlyphHalf - Gap));
    return rect;
}
