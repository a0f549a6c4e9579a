// A pair of colours that reports its changes to its owner.
#pragma once

#include <functional>

#include "Ucolorconverter.h"

class TColorInfo {
public:
    using TChangeHandler = std::function<void(TColorInfo *sender)>;

    // grayToSilver: gray to silver when true, silver to gray otherwise. The handler
    // is not called here.
    TColorInfo(bool grayToSilver, TChangeHandler onChange);
    virtual ~TColorInfo() = default;

    TColor ColorFrom() const { return FColorFrom; }
    TColor ColorTo() const { return FColorTo; }
    // A new value is stored and reported; an equal one does nothing.
    void setColorFrom(TColor color);
    void setColorTo(TColor color);
    // Takes both colours from another pair through the setters; none changes nothing.
    virtual void Assign(const TColorInfo *source);

private:
    TColor FColorFrom;
    TColor FColorTo;
    TChangeHandler FOnChange;
};
