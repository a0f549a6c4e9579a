// A panel that paints nothing but a linear gradient between two colours, one
// pixel line at a time, over its whole client area.
#pragma once

#include <QWidget>

#include "Ucolorinfo.h"

enum TTrackBarOrientation { trHorizontal, trVertical };

class TRuvoGradientPanel : public QWidget {
    Q_OBJECT
public:
    explicit TRuvoGradientPanel(QWidget *owner = nullptr);
    ~TRuvoGradientPanel() override;

    TTrackBarOrientation Orientation() const { return FOrientation; }
    void setOrientation(TTrackBarOrientation orientation);
    // The panel's own pair: changing either colour repaints at once.
    TColorInfo &Gradient() { return FGradient; }
    const TColorInfo &Gradient() const { return FGradient; }
    // Copies the two colours; the panel keeps its own pair.
    void setGradient(const TColorInfo &gradient) { FGradient.Assign(&gradient); }

protected:
    void paintEvent(QPaintEvent *event) override;
    virtual void Paint(QPainter &canvas);

private:
    void onUpdate(TColorInfo *sender);

    TTrackBarOrientation FOrientation = trHorizontal;
    TColorInfo FGradient;
};
