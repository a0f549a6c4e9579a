// Colours as the program stores them, and the functions that work on them.
#pragma once

#include <cstdint>

class QPainter;
class QColor;
class QRect;

// A colour in 32 bits: red in the low byte, then green, then blue, top byte 0.
// A system colour of the user's colour scheme has the top bit set and its index
// in the low byte.
using TColor = uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clBtnFace = 0x8000000F;
constexpr TColor clGradientActiveCaption = 0x8000001B;

class TColorConverter {
public:
    TColorConverter() = delete;

    // The low three bytes; the top byte is ignored.
    static void unpackColor(TColor color, int &red, int &green, int &blue);
    // Each channel taken modulo 256.
    static TColor compileColor(int red, int green, int blue);
    // The colour at position (0 = from, 1 = to, clamped) between two colours, each
    // channel truncated toward zero. System colours are resolved first.
    static TColor calculateColor(TColor from, TColor to, double position);
    // Fills rect one pixel line at a time: the first line is `from`, the last one
    // step short of `to`. Columns when horizontal, rows otherwise.
    static void spectrumFill(QPainter &canvas, const QRect &rect, TColor from, TColor to, bool horizontal);
    // A system colour resolved to RGB through HKEY_CURRENT_USER\Control Panel\Colors;
    // any other value, and a system colour that does not resolve, unchanged.
    static TColor convertSysColor(TColor color);

    // A resolved colour as Qt takes it.
    static QColor toQColor(TColor color);

    // Forgets the resolved colours and whether the colour scheme could be opened,
    // so a test can start from a fresh process's state.
    static void resetSysColorCache();
};
