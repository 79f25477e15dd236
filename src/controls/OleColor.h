#pragma once

#include <QtGlobal>

class QColor;
class QPalette;

// Colours of the two controls, as their stored data holds them: 0x00BBGGRR with red in
// the low byte. A value with the top bit set names a system colour, its low bits being
// the index into the system colour table (0x8000000D is the highlight colour,
// 0x80000012 the button text); TranslateColor turns such a value into the colour it
// stands for now.
using OleColor = quint32;

constexpr OleColor kSystemColorFlag = 0x80000000u;

constexpr OleColor RgbValue(int red, int green, int blue) {
    return OleColor(red & 0xFF) | (OleColor(green & 0xFF) << 8) | (OleColor(blue & 0xFF) << 16);
}
constexpr int RedOf(OleColor c) {
    return int(c & 0xFF);
}
constexpr int GreenOf(OleColor c) {
    return int((c >> 8) & 0xFF);
}
constexpr int BlueOf(OleColor c) {
    return int((c >> 16) & 0xFF);
}
constexpr bool IsSystemColor(OleColor c) {
    return (c & kSystemColorFlag) != 0;
}

// The RGB value of `c` now: a system colour is looked up in `palette` (the role that
// plays the same part on this desktop); any other value comes back unchanged.
OleColor TranslateColor(OleColor c, const QPalette& palette);

// An RGB value (system colour bits ignored) as a Qt colour, and back.
QColor ToQColor(OleColor c);
OleColor FromQColor(const QColor& c);

// Rounds to the nearest integer with halves going to the even neighbour (the rounding
// both controls use wherever they turn a fraction into a position or a level),
// saturated to the 32-bit range: a value beyond it, or not a number, would otherwise be
// undefined to convert.
int RoundToInt(double x);
