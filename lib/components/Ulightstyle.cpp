#include "Ulightstyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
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
        if (down) painter.translate(size, 0), painter.rotate(90);
        const qreal s = size / 16.0;
        QPainterPath path;
        for (qreal x : {4.0, 8.5}) {
            path.moveTo(x * s, 4 * s);
            path.lineTo((x + 3.5) * s, 8 * s);
            path.lineTo(x * s, 12 * s);
        }
        painter.setPen(QPen(colour, 1.5 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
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
