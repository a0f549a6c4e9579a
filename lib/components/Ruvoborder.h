// A frame, plain or with rounded corners, optionally on a filled background,
// drawn over the control's bounds. The settings window puts its option groups
// on these; a group's caption is a label laid over the frame's top edge.
#pragma once

#include <QWidget>

#include "Ucolorconverter.h"

class TRuvoBorder : public QWidget {
    Q_OBJECT
public:
    explicit TRuvoBorder(QWidget *owner = nullptr);
    ~TRuvoBorder() override;

    // Each setter repaints only when the value changes.
    virtual bool getTransparent() const { return FTransparent; }
    virtual void setTransparent(bool value);
    virtual bool getRounded() const { return FRounded; }
    virtual void setRounded(bool value);
    virtual TColor getColorBorder() const { return FColorBorder; }
    virtual void setColorBorder(TColor value);
    virtual TColor getColor() const { return FColor; }
    virtual void setColor(TColor value);
    virtual int getBorderWidth() const { return FBorderWidth; }
    virtual void setBorderWidth(int value);
    virtual int getRoundRadius() const { return FRoundRadius; }
    virtual void setRoundRadius(int value);
    virtual int getVerInset() const { return FVerInset; }
    virtual void setVerInset(int value);
    virtual int getHorInset() const { return FHorInset; }
    virtual void setHorInset(int value);

protected:
    void paintEvent(QPaintEvent *event) override;
    virtual void Paint(QPainter &canvas);

private:
    template <class T>
    void Change(T &field, const T &value) {
        if (field == value) return;
        field = value;
        update();
    }

    bool FTransparent = true;
    bool FRounded = true;
    TColor FColor = clBtnFace;
    TColor FColorBorder = clGradientActiveCaption;
    int FBorderWidth = 1;
    int FRoundRadius = 5;
    int FVerInset = 0;
    int FHorInset = 0;
};
