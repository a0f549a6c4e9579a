/*
 * Changes to either colour, through the callback given to the colour pair, and changes of
 * orientation meet in onUpdate, which redraws the gradient from the current values.
 */
#include "Ruvogradientpanel.h"

#include <QPainter>

TRuvoGradientPanel::TRuvoGradientPanel(QWidget *owner)
    : QWidget(owner), FGradient(true, [this](TColorInfo *sender) { onUpdate(sender); }) {
    // Every pixel is painted, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TRuvoGradientPanel::~TRuvoGradientPanel() = default;

void TRuvoGradientPanel::setOrientation(TTrackBarOrientation orientation) {
    if (orientation == FOrientation) return;
    FOrientation = orientation;
    // No colour is the sender here; onUpdate ignores its argument.
    onUpdate(nullptr);
}

void TRuvoGradientPanel::onUpdate(TColorInfo *) { repaint(); }

void TRuvoGradientPanel::paintEvent(QPaintEvent *) {
    QPainter canvas(this);
    Paint(canvas);
}

void TRuvoGradientPanel::Paint(QPainter &canvas) {
    // Has to cover the whole client area, since under WA_OpaquePaintEvent Qt clears nothing
    // beneath it.
    TColorConverter::spectrumFill(canvas, QRect(0, 0, width(), height()), FGradient.ColorFrom(),
                                  FGradient.ColorTo(), FOrientation == trHorizontal);
}
