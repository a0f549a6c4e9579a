// The desktop's own style, except for the arrows of a tool bar's extension
// button, which it draws instead of reading them from picture files. Qt reads
// those pictures when a tool bar is made, and reading any picture makes Qt load
// every image-format plugin it has: 5 ms and a megabyte at each start, for an
// arrow that shows only when the tool bar is too narrow for its buttons.
#pragma once

#include <QProxyStyle>

//
// A combo's text also runs on up to the margin of its arrow, so the window's
// longest entries fit its fixed 201-pixel combos.
class TLightStyle : public QProxyStyle {
public:
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};
