#include "controls/OleColor.h"

#include <QColor>
#include <QPalette>
#include <cmath>
#include <limits>

namespace {

// The parts the system colour table's entries play, taken from the palette role that
// plays the same part here. Entries without an equivalent (and unknown indexes) are black.
QColor SystemColor(quint32 index, const QPalette& p) {
    switch (index) {
    case 0: // scroll bar
        return p.color(QPalette::Midlight);
    case 1:  // desktop
    case 12: // application work space
        return p.color(QPalette::Dark);
    case 2:  // active caption
    case 13: // highlight
    case 27: // gradient of the active caption
    case 29: // menu highlight
        return p.color(QPalette::Highlight);
    case 3:  // inactive caption
    case 28: // gradient of the inactive caption
        return p.color(QPalette::Inactive, QPalette::Highlight);
    case 4:  // menu
    case 30: // menu bar
    case 10: // active border
    case 11: // inactive border
    case 15: // button face
        return p.color(QPalette::Button);
    case 5: // window
        return p.color(QPalette::Base);
    case 6: // window frame
        return p.color(QPalette::Shadow);
    case 7: // menu text
        return p.color(QPalette::WindowText);
    case 8: // window text
        return p.color(QPalette::Text);
    case 9:  // caption text
    case 14: // highlighted text
        return p.color(QPalette::HighlightedText);
    case 16: // button shadow
        return p.color(QPalette::Dark);
    case 17: // grey text
        return p.color(QPalette::Disabled, QPalette::Text);
    case 18: // button text
        return p.color(QPalette::ButtonText);
    case 19: // inactive caption text
        return p.color(QPalette::Inactive, QPalette::HighlightedText);
    case 20: // button highlight
        return p.color(QPalette::Light);
    case 21: // dark 3-D shadow
        return p.color(QPalette::Shadow);
    case 22: // 3-D light
        return p.color(QPalette::Midlight);
    case 23: // tooltip text
        return p.color(QPalette::ToolTipText);
    case 24: // tooltip background
        return p.color(QPalette::ToolTipBase);
    case 26: // hot-tracked item
        return p.color(QPalette::Link);
    default:
        return QColor(0, 0, 0);
    }
}

} // namespace

OleColor TranslateColor(OleColor c, const QPalette& palette) {
    if (!IsSystemColor(c))
        return c;
    return FromQColor(SystemColor(c & ~kSystemColorFlag, palette));
}

QColor ToQColor(OleColor c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

OleColor FromQColor(const QColor& c) {
    const QColor rgb = c.toRgb();
    return RgbValue(rgb.red(), rgb.green(), rgb.blue());
}

int RoundToInt(double x) {
    const double r = std::nearbyint(x);
    if (std::isnan(r))
        return 0;
    if (r <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (r >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(r);
}
