#include "Ruvoborder.h"

#include <QPainter>
#include <QPen>

TRuvoBorder::TRuvoBorder(QWidget *owner) : QWidget(owner) {}

TRuvoBorder::~TRuvoBorder() = default;

void TRuvoBorder::setTransparent(bool value) { Change(FTransparent, value); }
void TRuvoBorder::setRounded(bool value) { Change(FRounded, value); }
void TRuvoBorder::setColorBorder(TColor value) { Change(FColorBorder, value); }
void TRuvoBorder::setColor(TColor value) { Change(FColor, value); }
void TRuvoBorder::setBorderWidth(int value) { Change(FBorderWidth, value); }
void TRuvoBorder::setRoundRadius(int value) { Change(FRoundRadius, value); }
void TRuvoBorder::setVerInset(int value) { Change(FVerInset, value); }
void TRuvoBorder::setHorInset(int value) { Change(FHorInset, value); }

void TRuvoBorder::paintEvent(QPaintEvent *) {
    QPainter canvas(this);
    Paint(canvas);
}

void TRuvoBorder::Paint(QPainter &canvas) {
    if (!getTransparent())
        canvas.fillRect(QRect(0, 0, width(), height()), TColorConverter::toQColor(TColorConverter::convertSysColor(getColor())));
    QPen pen(TColorConverter::toQColor(TColorConverter::convertSysColor(getColorBorder())));
    pen.setWidth(getBorderWidth());
    pen.setJoinStyle(Qt::MiterJoin);
    canvas.setPen(pen);
    canvas.setBrush(Qt::NoBrush);
    // The frame's right and bottom edges are exclusive, as the program's frames
    // have always been drawn: a one-pixel line runs along columns left and right - 1.
    // The line is centred on the pixel centres, so wider pens grow to both sides.
    const int left = getHorInset(), top = getVerInset();
    const int right = width() - getHorInset(), bottom = height() - getVerInset();
    const QRectF frame(QPointF(left + 0.5, top + 0.5), QPointF(right - 0.5, bottom - 0.5));
    if (getRounded()) {
        // The corner ellipse is RoundRadius wide and high.
        const double r = getRoundRadius() / 2.0;
        canvas.drawRoundedRect(frame, r, r);
    } else {
        canvas.drawRect(frame);
    }
}
