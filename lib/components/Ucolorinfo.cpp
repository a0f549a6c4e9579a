/*
 * Keeps two colours and calls the handler, if there is one, after a setter has stored a different
 * value.
 */
#include "Ucolorinfo.h"

#include <utility>

TColorInfo::TColorInfo(bool grayToSilver, TChangeHandler onChange)
    : FColorFrom(grayToSilver ? clGray : clSilver),
      FColorTo(grayToSilver ? clSilver : clGray),
      FOnChange(std::move(onChange)) {}

void TColorInfo::setColorFrom(TColor color) {
    if (color == FColorFrom) return;
    FColorFrom = color;
    if (FOnChange) FOnChange(this);
}

void TColorInfo::setColorTo(TColor color) {
    if (color == FColorTo) return;
    FColorTo = color;
    if (FOnChange) FOnChange(this);
}

void TColorInfo::Assign(const TColorInfo *source) {
    if (!source) return;
    // Each differing colour is reported separately, and the first report comes while FColorTo
    // still has its old value.
    setColorFrom(source->ColorFrom());
    setColorTo(source->ColorTo());
}
