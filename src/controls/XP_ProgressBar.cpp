/*
 * Draws a progress bar in one of ten styles and can keep an off-screen QImage copy of it. Setters
 * store a value and call update(). paintEvent and Buffer both go through renderTo, which builds a
 * Layout from the state and the drawing area's size, clears the area, hands off to one routine per
 * style and draws the caption last. chooseTarget makes the picture on construction and on resize.
 * Buffer redraws the picture only when currentState differs from the BufferState recorded at its
 * last redraw. ReadProperties and WriteProperties move the properties through a PropertyBag.
 */
#include "controls/XP_ProgressBar.h"

#include "controls/PropertyBag.h"

#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace {

constexpr OleColor kWhite = RgbValue(255, 255, 255);
constexpr OleColor kBlack = RgbValue(0, 0, 0);
constexpr OleColor kSilver = RgbValue(192, 192, 192);
constexpr OleColor kGrey104 = RgbValue(104, 104, 104);
constexpr OleColor kGrey119 = RgbValue(119, 119, 119);
constexpr OleColor kGrey190 = RgbValue(190, 190, 190);
constexpr OleColor kGrey239 = RgbValue(239, 239, 239);
constexpr OleColor kWarmGreyA = RgbValue(172, 171, 166);
constexpr OleColor kWarmGreyB = RgbValue(172, 171, 167);
constexpr OleColor kDarkWarmGrey = RgbValue(127, 126, 125);

// System colour indexes of the three-dimensional edges.
constexpr int kButtonShadow = 16;
constexpr int kButtonHighlight = 20;
constexpr int kDarkShadow = 21;
constexpr int kLight = 22;
constexpr int kNoEdge = -1;

// ReadProperties falls back to this when the bag has no BrushStyle, and WriteProperties passes it
// as the default. The member itself starts at 0, so a bar loaded without the key draws a cross
// hatch, since HatchPattern maps 4 to CrossPattern.
constexpr qint32 kDefaultBrushStyleWhenLoading = 4;

// Rounds a channel computed in floating point, then clamps it to 0..255, so gradients and blends
// that overshoot still give a valid byte; 255.6 rounds to 256 and becomes 255.
int Channel(double v) {
    return std::clamp(RoundToInt(v), 0, 255);
}

QColor Q(OleColor c) {
    return ToQColor(c);
}

// Fills the half-open pixel rectangle from left to right and from top to bottom. An empty or
// inverted rectangle draws nothing, so callers can pass sizes that go negative on a very small
// bar.
void FillPixels(QPainter& p, int left, int top, int right, int bottom, OleColor c) {
    if (right > left && bottom > top)
        p.fillRect(QRect(left, top, right - left, bottom - top), Q(c));
}

// A line as the drawing routines draw it: one pixel wide, from its start point up to but
// not including its end point.
void LineOn(QPainter& p, int x1, int y1, int x2, int y2, OleColor c) {
    // Horizontal and vertical lines become one fillRect each. A line drawn backwards shifts its
    // range by one so that the start point is still covered and the end point is not: from x1 = 10
    // to x2 = 5 fills columns 6 to 10. A zero-length line draws nothing.
    if (y1 == y2) {
        if (x2 > x1)
            FillPixels(p, x1, y1, x2, y1 + 1, c);
        else if (x2 < x1)
            FillPixels(p, x2 + 1, y1, x1 + 1, y1 + 1, c);
        return;
    }
    if (x1 == x2) {
        if (y2 > y1)
            FillPixels(p, x1, y1, x1 + 1, y2, c);
        else
            FillPixels(p, x1, y2 + 1, x1 + 1, y1 + 1, c);
        return;
    }
    // Any other slope: Bresenham's steps, the last point left out.
    const int dx = std::abs(x2 - x1);
    const int dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1;
    const int sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    int x = x1;
    int y = y1;
    const QColor colour = Q(c);
    // The loop stops on reaching the end point before drawing it, so the end is left out as in the
    // straight cases. Each step moves x, y or both by one, and err tracks the distance from the
    // ideal line.
    while (x != x2 || y != y2) {
        p.fillRect(QRect(x, y, 1, 1), colour);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// The lines of a gradient; both colours already translated.
void GradientOn(QPainter& p, OleColor end, OleColor start, qint32 X, qint32 Y, qint32 X2, qint32 Y2,
                bool bH) {
    // n is the number of steps, not a coordinate. With bH there are X2 + 1 vertical lines, and Y2
    // is where each line ends. Without bH there are Y2 + 1 horizontal lines ending at X2.
    const qint32 n = bH ? X2 : Y2;
    // With n = 0 there is no step: the one line is drawn in the end colour.
    float stepR = 0;
    float stepG = 0;
    float stepB = 0;
    if (n != 0) {
        // Each step is the per-line change from the end colour (i = 0) toward the start colour (i
        // = n). With end red 100, start red 200 and n = 4, the step is 25 and the lines get 100,
        // 125, 150, 175 and 200.
        stepR = float(double(RedOf(start) - RedOf(end)) / n);
        stepG = float(double(GreenOf(start) - GreenOf(end)) / n);
        stepB = float(double(BlueOf(start) - BlueOf(end)) / n);
    }
    // i runs from 0 to n inclusive, so n + 1 lines are drawn; a negative n draws none.
    for (qint32 i = 0; i <= n; ++i) {
        const OleColor c =
            RgbValue(Channel(RedOf(end) + double(stepR) * i), Channel(GreenOf(end) + double(stepG) * i),
                     Channel(BlueOf(end) + double(stepB) * i));
        if (bH)
            LineOn(p, X + i, Y, X + i, Y2, c);
        else
            LineOn(p, X, Y + i, X2, Y + i, c);
    }
}

// Maps BrushStyle 0 to 5 onto Qt's hatch patterns. Any other value gives NoBrush, and drawHatch
// then leaves the fill out.
Qt::BrushStyle HatchPattern(qint16 style) {
    switch (style) {
    case 0:
        return Qt::HorPattern;
    case 1:
        return Qt::VerPattern;
    case 2:
        return Qt::FDiagPattern; // down from left to right
    case 3:
        return Qt::BDiagPattern; // up from left to right
    case 4:
        return Qt::CrossPattern;
    case 5:
        return Qt::DiagCrossPattern;
    default:
        return Qt::NoBrush;
    }
}

// Reads the variant as a 64-bit integer and truncates it to 32 bits; a variant that does not
// convert reads as 0.
qint32 ToInt32(const QVariant& v) {
    return qint32(v.toLongLong());
}

} // namespace

// Opaque painting stops Qt from clearing the background first; renderTo fills the whole client
// area itself. kHighlight is translated through the palette set just above, so Color starts as
// that palette's highlight RGB.
XP_ProgressBar::XP_ProgressBar(QWidget* parent) : QWidget(parent) {
    // Every paint draws the whole bar.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    chooseTarget();
    m_hwnd = this;
    m_max = 100;
    m_min = 0;
    m_percent = 0;
    m_orientation = 0;
    m_scrolling = 0;
    m_color = TranslateColor(kHighlight);
}

XP_ProgressBar::~XP_ProgressBar() {
    FreeBuffer();
}

// Integer division gives 535 x 21 pixels.
QSize XP_ProgressBar::sizeHint() const {
    return {8025 / 15, 315 / 15};
}

OleColor XP_ProgressBar::TranslateColor(OleColor c) const {
    return ::TranslateColor(c, palette());
}

// Example with a = 150: a channel of 131 becomes 150 + 105 * 131 / 255 = 150 + 53 = 203. a = 0
// keeps the colour and a = 255 gives white. The 64-bit product is clamped before it narrows to
// int.
OleColor XP_ProgressBar::LightenColor(OleColor c, qint32 a) {
    auto lighten = [a](int x) { return int(std::clamp<qint64>(a + (qint64(255 - a) * x) / 255, 0, 255)); };
    return RgbValue(lighten(RedOf(c)), lighten(GreenOf(c)), lighten(BlueOf(c)));
}

// w is c1's weight out of 255: w = 255 gives c1 and w = 0 gives c2. drawDark's w = 200 against
// black keeps 200/255 of each channel, so 131 becomes round(102.75) = 103.
OleColor XP_ProgressBar::BlendColors(OleColor c1, OleColor c2, qint32 w) const {
    c1 = TranslateColor(c1);
    c2 = TranslateColor(c2);
    auto blend = [w](int x1, int x2) { return Channel(double(255 - w) * x2 / 255 + double(w) * x1 / 255); };
    return RgbValue(blend(RedOf(c1), RedOf(c2)), blend(GreenOf(c1), GreenOf(c2)),
                    blend(BlueOf(c1), BlueOf(c2)));
}

// ---- Properties

void XP_ProgressBar::setBrushStyle(qint32 Style) {
    m_brushStyle = Style;
    update();
}

// The colour is stored already translated. A system colour therefore keeps the RGB it had at this
// moment, and later palette changes do not alter m_color.
void XP_ProgressBar::setColor(OleColor lColor) {
    m_color = TranslateColor(lColor);
    update();
}

void XP_ProgressBar::setHwnd(QWidget* chWnd) {
    m_hwnd = chWnd;
    update();
}

// The argument is not used. The target is chosen again: the picture if one can be made, else the
// bar itself.
void XP_ProgressBar::setHdc(QPaintDevice*) {
    chooseTarget();
}

void XP_ProgressBar::setImage(const QImage& handle) {
    m_image = handle;
    update();
}

// Min and Max only store their value. m_percent is not recomputed and no repaint is asked for, so
// a new range takes effect at the next setValue.
void XP_ProgressBar::setMin(qint32 cMin) {
    m_min = cMin;
}

void XP_ProgressBar::setMax(qint32 cMax) {
    m_max = cMax;
}

void XP_ProgressBar::setOrientation(qint32 cOrientation) {
    m_orientation = cOrientation;
    update();
}

void XP_ProgressBar::setScrolling(qint32 lScrolling) {
    m_scrolling = lScrolling;
    update();
}

// Turning the caption on sets the transparent flag. Turning it off leaves the flag set; only
// CreateBuffer clears it.
void XP_ProgressBar::setShowText(bool bShowText) {
    m_showText = bShowText;
    if (bShowText)
        m_transparentBackground = true;
    update();
}

// The level counts from Min; with Min 0 (the program's only case) it is
// round(Value * 100 / Max) and reads back as round(Percent / 100 * Max).
void XP_ProgressBar::setValue(qint32 cValue) {
    // The 64-bit subtraction and product keep large values from overflowing before the narrowing.
    // Example with Min 0 and Max 300: Value 100 gives 10000 / 300 = 33.3, stored as 33, and
    // Value() then reads 0.33 * 300 = 99.
    const qint32 hundredfold = qint32((qint64(cValue) - m_min) * 100);
    m_percent = RoundToInt(double(hundredfold) / (double(m_max) - m_min));
    update();
}

// Percent is capped at 100, so a Value above Max reads back as Max.
qint32 XP_ProgressBar::Value() const {
    return RoundToInt(Percent() / 100.0 * (double(m_max) - m_min) + m_min);
}

// ---- The off-screen picture

void XP_ProgressBar::chooseTarget() {
    // m_useBuffer is set only here and never cleared. When no picture can be made (zero size or no
    // memory), hdc falls back to the widget, and the drawing calls on it become repaint requests.
    if (QPaintDevice* dc = EnsureBuffer(width(), height())) {
        m_hdc = dc;
        m_useBuffer = true;
    } else {
        m_hdc = this;
    }
}

QPaintDevice* XP_ProgressBar::EnsureBuffer(int w, int h) {
    // The first picture is made once both sides are positive. After that it is replaced by one of
    // exactly the new size whenever either side grows: 535 x 21 resized to 400 x 30 gives a 400 x
    // 30 picture, while 400 x 21 keeps the old one.
    if (m_buffer.isNull()) {
        if (w > 0 && h > 0)
            CreateBuffer(w, h);
    } else if (w > m_bufferWidth || h > m_bufferHeight) {
        CreateBuffer(w, h);
    }
    return m_buffer.isNull() ? nullptr : &m_buffer;
}

// If allocation fails, FreeBuffer has already set both sizes to 0 and the picture stays null. A
// successful allocation clears the transparent flag, so style 7's spaces take the light tint again
// once the caption is off.
void XP_ProgressBar::CreateBuffer(int w, int h) {
    FreeBuffer();
    if (!allocateBuffer(w, h))
        return; // out of memory: the bar has no picture to copy from
    m_bufferWidth = w;
    m_bufferHeight = h;
    m_transparentBackground = false;
}

// This is const so that Buffer can remake the picture; it writes only the mutable m_buffer and
// m_bufferState. The physical size rounds up: 535 x 21 at ratio 1.5 becomes 803 x 32. Resetting
// the state forces the next Buffer call to redraw.
bool XP_ProgressBar::allocateBuffer(int w, int h) const {
    // At the screen's pixel ratio, so that the bar is as sharp as the rest of the window;
    // the drawing itself counts in the widget's own pixels.
    const qreal ratio = devicePixelRatioF();
    QImage buffer(qCeil(w * ratio), qCeil(h * ratio), QImage::Format_RGB32);
    if (buffer.isNull())
        return false;
    buffer.setDevicePixelRatio(ratio);
    buffer.fill(Qt::white);
    m_buffer = std::move(buffer);
    m_bufferState = {};
    return true;
}

void XP_ProgressBar::FreeBuffer() {
    m_buffer = QImage();
    m_bufferWidth = 0;
    m_bufferHeight = 0;
    m_bufferState = {};
}

// Collects the values renderTo's output depends on. The image and the palette are compared by
// cacheKey and the font by key(), so changing any of them, the drawing size or the pixel ratio
// makes Buffer redraw.
XP_ProgressBar::BufferState XP_ProgressBar::currentState() const {
    BufferState s;
    s.size = drawingSize();
    s.ratio = devicePixelRatioF();
    s.percent = Percent();
    s.color = m_color;
    s.brushStyle = m_brushStyle;
    s.image = m_image.cacheKey();
    s.orientation = m_orientation;
    s.scrolling = m_scrolling;
    s.showText = m_showText;
    s.transparentBackground = m_transparentBackground;
    s.font = font().key();
    s.palette = palette().cacheKey();
    return s;
}

// A null picture or an unchanged state returns at once. renderTo draws only the drawing area,
// which may be smaller than the picture; the white fill over the picture's whole logical size
// clears what a larger earlier drawing left behind.
const QImage& XP_ProgressBar::Buffer() const {
    if (m_buffer.isNull())
        return m_buffer;
    const BufferState now = currentState();
    if (now == m_bufferState)
        return m_buffer;
    // Moved to a screen of another pixel ratio: the same size in logical pixels, anew.
    if (m_buffer.devicePixelRatio() != now.ratio && !allocateBuffer(m_bufferWidth, m_bufferHeight))
        return m_buffer;
    {
        // The painter lives in this block so that it ends before the state is recorded and the
        // picture is returned.
        QPainter p(&m_buffer);
        p.fillRect(QRect(0, 0, m_bufferWidth, m_bufferHeight), Qt::white);
        renderTo(p);
    }
    m_bufferState = now;
    return m_buffer;
}

// Lets the picture follow the new size and chooses hdc again.
void XP_ProgressBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    chooseTarget();
}

// Draws straight onto the widget each time; the off-screen picture is not used here.
void XP_ProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    renderTo(p);
}

// ---- Drawing primitives

void XP_ProgressBar::paintOn(QPaintDevice* device, const std::function<void(QPainter&)>& draw) {
    // A null device draws nothing. If the painter cannot begin on the device (isActive is false),
    // draw is skipped as well.
    if (!device)
        return;
    // The widget itself can only be painted in its paint event, which draws everything.
    if (device == this) {
        update();
        return;
    }
    QPainter p(device);
    if (p.isActive())
        draw(p);
}

// Unlike FrameSolid, this translates c, so callers may pass system colours.
void XP_ProgressBar::FillSolid(QPainter& p, const Rect& r, OleColor c) const {
    FillPixels(p, r.left, r.top, r.right, r.bottom, TranslateColor(c));
}

// Draws four one-pixel sides inside r, using c as given. For r = {0, 0, 10, 5} it covers rows 0
// and 4 and columns 0 and 9.
void XP_ProgressBar::FrameSolid(QPainter& p, const Rect& r, OleColor c) const {
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    FillPixels(p, r.left, r.top, r.right, r.top + 1, c);
    FillPixels(p, r.left, r.bottom - 1, r.right, r.bottom, c);
    FillPixels(p, r.left, r.top, r.left + 1, r.bottom, c);
    FillPixels(p, r.right - 1, r.top, r.right, r.bottom, c);
}

// A three-dimensional edge in the desktop's colours: an outer and an inner one-pixel
// border, each lit from the top left (kNoEdge leaves a border out).
void XP_ProgressBar::drawEdge(QPainter& p, const Rect& r, int outerTopLeft, int outerBottomRight,
                              int innerTopLeft, int innerBottomRight) const {
    // Each border needs at least 2 x 2 pixels. The top and left sides stop one pixel short, so the
    // bottom-right colour owns both far corners. Indexes become system colours by adding
    // kSystemColorFlag and are then translated through the palette.
    auto border = [&](Rect b, int topLeft, int bottomRight) {
        if (topLeft == kNoEdge || b.right - b.left < 2 || b.bottom - b.top < 2)
            return;
        const OleColor lt = TranslateColor(kSystemColorFlag | OleColor(topLeft));
        const OleColor rb = TranslateColor(kSystemColorFlag | OleColor(bottomRight));
        FillPixels(p, b.left, b.top, b.right - 1, b.top + 1, lt);
        FillPixels(p, b.left, b.top, b.left + 1, b.bottom - 1, lt);
        FillPixels(p, b.left, b.bottom - 1, b.right, b.bottom, rb);
        FillPixels(p, b.right - 1, b.top, b.right, b.bottom, rb);
    };
    border(r, outerTopLeft, outerBottomRight);
    border({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, innerTopLeft, innerBottomRight);
}

void XP_ProgressBar::gradient(QPainter& p, OleColor lEndColor, OleColor lStartcolor, qint32 X, qint32 Y,
                              qint32 X2, qint32 Y2, bool bH) const {
    GradientOn(p, TranslateColor(lEndColor), TranslateColor(lStartcolor), X, Y, X2, Y2, bH);
}

void XP_ProgressBar::DrawLine(qint32 X, qint32 Y, qint32 Width, qint32 Height, QPaintDevice* cHdc,
                              OleColor Color) {
    const OleColor c = TranslateColor(Color);
    // Width and Height are the end point, not sizes. The colour is translated before any painter
    // is made.
    paintOn(cHdc, [&](QPainter& p) { LineOn(p, X, Y, Width, Height, c); });
}

void XP_ProgressBar::DrawGradient(OleColor& lEndColor, OleColor& lStartcolor, qint32 X, qint32 Y, qint32 X2,
                                  qint32 Y2, QPaintDevice* hdc, bool bH) {
    // Both referenced colours are overwritten with their translations before drawing, even when
    // hdc is the widget and nothing is drawn.
    lEndColor = TranslateColor(lEndColor);
    lStartcolor = TranslateColor(lStartcolor);
    paintOn(hdc, [&](QPainter& p) { GradientOn(p, lEndColor, lStartcolor, X, Y, X2, Y2, bH); });
}

void XP_ProgressBar::pDraw(QPaintDevice* hdc, qint32 xSrc, qint32 ySrc, qint32 WidthSrc, qint32 HeightSrc,
                           qint32 xDst, qint32 yDst) {
    // Reading Buffer first brings the picture up to date. Source composition copies the pixels
    // exactly over whatever hdc held. The source rectangle is scaled by the picture's ratio
    // because drawImage counts the image's own pixels there, while the destination counts logical
    // pixels.
    const QImage& buffer = Buffer();
    if (buffer.isNull())
        return;
    // pDraw(hdc, 0, 0, 0, 0, 0, 0) copies the whole picture.
    const int w = WidthSrc > 0 ? WidthSrc : m_bufferWidth;
    const int h = HeightSrc > 0 ? HeightSrc : m_bufferHeight;
    paintOn(hdc, [&](QPainter& p) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        const qreal ratio = buffer.devicePixelRatio();
        p.drawImage(QRectF(xDst, yDst, w, h), buffer,
                    QRectF(xSrc * ratio, ySrc * ratio, w * ratio, h * ratio));
    });
}

// ---- Geometry

XP_ProgressBar::Style XP_ProgressBar::DrawingStyle() const {
    if (m_scrolling < qint32(Style::Segmented) || m_scrolling > qint32(Style::Glass))
        return Style::Continuous;
    return Style(m_scrolling);
}

QSize XP_ProgressBar::drawingSize() const {
    // If the hwnd widget is destroyed, the QPointer becomes null and the bar's own size is used.
    const QWidget* area = m_hwnd ? m_hwnd.data() : this;
    return area->size();
}

QFont XP_ProgressBar::captionFont() const {
    // Plain pixels, as everything else in the bar: the part over the fill is drawn over
    // the part drawn before it, and smoothed edges would leave a fringe of the first colour.
    QFont f = font();
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

// Example for style 0, horizontal, W = 535 at level 45: the fraction is 45/98 = 0.459, x =
// round(532 * 0.459 + 3) = 247, and (247 - 3) % 8 = 4 brings it to 243. With style 1 the period is
// 2, the remainder is 0, and the edge stays at 247.
XP_ProgressBar::Layout XP_ProgressBar::layoutFor(const QSize& size) const {
    Layout l;
    const qint32 W = size.width();
    const qint32 H = size.height();
    const qint32 percent = Percent();
    const Style style = DrawingStyle();
    l.clientArea = {0, 0, W, H};
    l.fillFraction = std::max(percent / 100.0, 0.0);
    switch (style) {
    case Style::Segmented:
    case Style::Continuous:
    case Style::Searching: {
        l.blockWidth = style == Style::Segmented ? 6 : 0;
        l.gapWidth = 2;
        const qint32 period = l.blockWidth + l.gapWidth;
        // The blocks start 3 px in, past the frame.
        const Rect inner{3, 0, W, H};
        l.barRect = inner;
        // Full at 98 %, so the last block is whole before the frame cuts it off.
        l.fillFraction = std::max(percent / 98.0, 0.0);
        if (m_orientation == 0) {
            qint32 x = RoundToInt((inner.right - inner.left) * l.fillFraction + inner.left);
            x -= (x - inner.left) % period; // the edge falls on a block boundary
            // With W = 535, levels 0 to 2 end at 14 or less, so all three show the 12 px stub;
            // level 3 ends at 19.
            l.barRect.right = std::max(x, inner.left);
            // At least a stub of one block shows.
            if (l.barRect.right <= 14)
                l.barRect.right = 12;
        } else {
            // The fraction becomes the empty share, and top is where the fill starts. The C++
            // remainder of y - bottom is zero or negative, so subtracting it moves y down onto the
            // block grid: H = 21 at level 98 gives y = 0, (0 - 21) % 8 = -5, so top = 5.
            l.fillFraction = 1 - l.fillFraction;
            qint32 y = RoundToInt((inner.bottom - inner.top) * l.fillFraction + inner.top);
            y -= (y - inner.bottom) % period;
            l.barRect.top = std::min(y, inner.bottom);
        }
        break;
    }
    case Style::Flat:
        // Styles 3 to 9 start the fill just inside their frames. In styles 5, 7 and 8 the divisor
        // 101 keeps the full fill short of the width: at level 100 with W = 535 it ends at
        // round(529.7) = 530.
        l.barRect = {1, 1, RoundToInt(percent / 100.0 * W), H - 1};
        break;
    case Style::Etched:
        l.barRect = {2, 2, 3 + RoundToInt(percent / 100.0 * (W - 4)), H - 3};
        break;
    case Style::Shaded:
        l.barRect = {3, 3, RoundToInt(percent / 101.0 * W), H - 2};
        break;
    case Style::Dark:
        l.barRect = {2, 2, 3 + RoundToInt(percent / 100.0 * (W - 5)), H - 2};
        break;
    case Style::Hatch:
    case Style::Pattern:
        // The hatch and the tiles cover BarRect.right columns from x = 2.
        l.barRect = {2, 2, RoundToInt(percent / 101.0 * W), H - 2};
        break;
    case Style::Glass:
        l.barRect = {2, 2, RoundToInt(percent / 100.0 * (W - 4)), H - 2};
        break;
    }

    // The caption is centred by rounding the half-differences. Text wider or taller than the bar
    // gives a rectangle starting left of or above 0.
    if (m_showText) {
        l.caption = style == Style::Searching ? QStringLiteral("Searching..")
                                              : QString::number(percent) + QStringLiteral(" %");
        const QFontMetrics metrics(captionFont(), this);
        const int tw = metrics.horizontalAdvance(l.caption);
        const int th = metrics.height();
        Rect& c = l.captionRect;
        c.left = RoundToInt(W / 2.0 - tw / 2.0);
        c.top = RoundToInt(H / 2.0 - th / 2.0);
        c.right = c.left + tw;
        c.bottom = c.top + th;
        l.textRect = c;
        // Styles 6 and 9 show the part of the text over the fill in a second colour.
        const double x = percent / 100.0 * W;
        // Example with W = 535 at level 40: x = 214, so a caption spanning 200 to 235 gets a
        // TextRect ending at 214. A fill edge left of the caption leaves TextRect whole.
        if ((style == Style::Dark || style == Style::Glass) && x >= c.left)
            l.textRect.right = RoundToInt(x);
    }
    return l;
}

// ---- The bar

void XP_ProgressBar::DrawProgressBar() {
    update();
}

// The painter is saved and restored, so the caller gets its state back. Antialiasing is off so
// each fillRect covers whole pixels. The layout uses area's size, not drawingSize, so any size can
// be drawn. The clear colour comes first (black for style 6, white otherwise), and the style
// routines paint over it.
void XP_ProgressBar::renderTo(QPainter& p, const QRect& area) const {
    p.save();
    p.translate(area.topLeft());
    p.setClipRect(QRect(QPoint(0, 0), area.size()), Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The hatch's lines keep their spacing in logical pixels at every pixel ratio.
    p.setRenderHint(QPainter::NonCosmeticBrushPatterns, true);
    const Layout l = layoutFor(area.size());
    const Style style = DrawingStyle();
    FillSolid(p, l.clientArea, style == Style::Dark ? kBlack : kWhite);
    switch (style) {
    case Style::Flat:
        drawFlat(p, l);
        break;
    case Style::Etched:
        drawEtched(p, l);
        break;
    case Style::Shaded:
        drawShaded(p, l);
        break;
    case Style::Dark:
        drawDark(p, l);
        break;
    case Style::Hatch:
        drawHatch(p, l);
        break;
    case Style::Pattern:
        drawPattern(p, l);
        break;
    case Style::Glass:
        drawGlass(p, l);
        break;
    case Style::Segmented:
    case Style::Continuous:
    case Style::Searching:
        // Styles 0 to 2 share the fill and the frame, and only style 0 cuts gaps. The frame comes
        // after the fill, so its lines and corner pixels lie over the fill's ends.
        DrawBlockFill(p, l);
        if (style == Style::Segmented)
            DrawGaps(p, l);
        DrawFrame(p, l);
        break;
    }
    DrawCaption(p, l);
    p.restore();
}

// Horizontal: a highlight gradient over rows 3 to 9 (Y2 = 6 means seven lines), a solid band from
// row 8 to H - 8, and the reversed gradient over rows H - 10 to H - 4, all from x = 4 to r. When
// the fill comes within 4 px of W, r pulls back 4. Vertical: five shaded columns on each side of a
// solid middle.
void XP_ProgressBar::DrawBlockFill(QPainter& p, const Layout& l) const {
    if (DrawingStyle() == Style::Searching) {
        DrawSearchBlocks(p, l);
        return;
    }
    const qint32 W = l.clientArea.right;
    const qint32 H = l.clientArea.bottom;
    const OleColor light = LightenColor(m_color, 150);
    if (m_orientation == 0) {
        const qint32 r = l.barRect.right + 4 > W ? l.barRect.right - 4 : l.barRect.right;
        gradient(p, light, m_color, 4, 3, r, 6, false);
        FillSolid(p, {4, 8, r, H - 8}, m_color);
        gradient(p, m_color, light, 4, H - 10, r, 6, false);
    } else {
        gradient(p, light, m_color, 4, l.barRect.top, 4, H, true);
        FillSolid(p, {9, l.barRect.top, W - 8, H}, m_color);
        gradient(p, m_color, light, W - 8, l.barRect.top, 4, H, true);
    }
}

// Draws three blocks with start tints 220, 180 and 140, each a ten-line gradient spaced 12 px from
// the last. Horizontally the first block sits 45 px left of barRect.right at level 0 and reaches
// the edge at level 100. Vertically the lines run from W - 2 leftward to x = 2.
void XP_ProgressBar::DrawSearchBlocks(QPainter& p, const Layout& l) const {
    const qint32 W = l.clientArea.right;
    const qint32 H = l.clientArea.bottom;
    for (qint32 k = 0; k <= 2; ++k) {
        const OleColor c1 = LightenColor(m_color, 220 - 40 * k);
        const OleColor c2 = LightenColor(m_color, 200 - 40 * k);
        if (m_orientation == 0) {
            const qint32 left =
                RoundToInt(l.barRect.right + (l.gapWidth + 10) * k - (100 - Percent()) / 100.0 * 45);
            gradient(p, c1, c2, left, 3, 9, H - 2, true);
        } else {
            const qint32 top = l.barRect.top + (l.gapWidth + 10) * k;
            gradient(p, c1, c2, W - 2, top, 2, 9, false);
        }
    }
}

// Horizontal: each white gap starts one column after a block's right end. With left 3, block 6 and
// gap 2 the gaps cover columns 10-11, 18-19 and so on, up to barRect.right. Vertical: gaps step up
// from the bottom edge and cover rows y - 2 and y - 1.
void XP_ProgressBar::DrawGaps(QPainter& p, const Layout& l) const {
    const qint32 period = l.blockWidth + l.gapWidth;
    // The gaps run across the blocks' area, which starts 3 px in.
    Rect gap{3, 0, l.clientArea.right, l.clientArea.bottom};
    if (m_orientation == 0) {
        const qint32 last = l.barRect.right;
        for (qint32 x = l.barRect.left + l.blockWidth; x <= last; x += period) {
            gap.left = x + 1;
            gap.right = x + 1 + l.gapWidth;
            FillSolid(p, gap, kWhite);
        }
    } else {
        const qint32 last = l.barRect.top + l.blockWidth;
        for (qint32 y = l.barRect.bottom; y >= last; y -= period) {
            gap.top = y - 2;
            gap.bottom = y - 2 + l.gapWidth;
            FillSolid(p, gap, kWhite);
        }
    }
}

// The order of drawing matters. The inner bevel lines come first, then the dark outer rectangle
// over the edge, then single corner pixels that overwrite both.
void XP_ProgressBar::DrawFrame(QPainter& p, const Layout& l) const {
    const qint32 W = l.clientArea.right;
    const qint32 H = l.clientArea.bottom;
    LineOn(p, 2, 1, W - 2, 1, kGrey190);
    LineOn(p, 2, H - 2, W - 2, H - 2, kGrey239);
    LineOn(p, 1, 2, 1, H - 2, kGrey190);
    LineOn(p, 2, 2, 2, H - 2, kGrey239);
    LineOn(p, 2, 2, W - 2, 2, kGrey239);
    LineOn(p, W - 2, 2, W - 2, H - 2, kGrey239);
    FrameSolid(p, l.clientArea, kGrey104);
    // The rounded corners, pixel by pixel.
    struct Corner {
        int x, y;
        OleColor c;
    };
    const Corner corners[] = {
        {0, 0, kWhite},
        {0, 1, kWarmGreyA},
        {0, 2, kDarkWarmGrey},
        {1, 0, kWarmGreyB},
        {1, 1, kGrey119},
        {2, 0, kDarkWarmGrey},
        {2, 2, kGrey190},
        {0, H - 1, kWhite},
        {1, H - 1, kWarmGreyA},
        {2, H - 1, kDarkWarmGrey},
        {0, H - 3, kDarkWarmGrey},
        {0, H - 2, kWarmGreyB},
        {1, H - 2, kGrey119},
        {W - 1, 0, kWhite},
        {W - 1, 1, kGrey190},
        {W - 1, 2, kDarkWarmGrey},
        {W - 2, 2, kGrey190},
        {W - 2, 1, kGrey104},
        {W - 1, H - 1, kWhite},
        {W - 1, H - 2, kGrey190},
        {W - 1, H - 3, kDarkWarmGrey},
        {W - 2, H - 2, kGrey119},
        {W - 2, H - 1, kGrey190},
        {W - 3, H - 1, kDarkWarmGrey},
    };
    for (const Corner& c : corners)
        FillPixels(p, c.x, c.y, c.x + 1, c.y + 1, c.c);
}

// The text is placed at captionRect and drawn up to twice: clipped to captionRect in the normal
// colour, then clipped to textRect in the second colour. In styles 6 and 9 the first pass is
// skipped once the fill's edge passes the caption's right end: W = 535 at level 60 puts x at 321,
// past a caption ending at 285.
void XP_ProgressBar::DrawCaption(QPainter& p, const Layout& l) const {
    if (!m_showText)
        return;
    p.save();
    p.setFont(captionFont());
    const Style style = DrawingStyle();
    const QColor normal = Q(style == Style::Dark ? kSilver : kBlack);
    const Rect& c = l.captionRect;

    // One line, clipped to `clip`.
    auto draw = [&](const Rect& clip, const QColor& colour) {
        p.save();
        p.setClipRect(QRect(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top),
                      Qt::IntersectClip);
        p.setPen(colour);
        p.drawText(QRect(c.left, c.top, c.right - c.left, c.bottom - c.top),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, l.caption);
        p.restore();
    };

    // Styles 6 and 9 show the part of the text over the fill in a second colour.
    const bool twoTone = style == Style::Dark || style == Style::Glass;
    const double x = Percent() / 100.0 * l.clientArea.right;
    if (!(twoTone && x > c.right))
        draw(c, normal);
    if (twoTone && x >= c.left)
        draw(l.textRect, style == Style::Dark ? Q(LightenColor(m_color, 80)) : Q(kWhite));
    p.restore();
}

// ---- Styles 3 to 9

void XP_ProgressBar::drawFlat(QPainter& p, const Layout& l) const {
    // m_color already holds RGB, so the untranslated FrameSolid takes these tints directly.
    FrameSolid(p, l.clientArea, LightenColor(m_color, 100));
    FillSolid(p, l.barRect, LightenColor(m_color, 180));
}

// A sunken edge: shadow then highlight outside, the reverse inside. The fill is n + 1 vertical
// lines from x = 2, shading from tint 140 on the left to tint 200. At level 0 a single line at x =
// 2 still shows.
void XP_ProgressBar::drawEtched(QPainter& p, const Layout& l) const {
    const qint32 W = l.clientArea.right;
    const qint32 H = l.clientArea.bottom;
    drawEdge(p, l.clientArea, kButtonShadow, kButtonHighlight, kButtonHighlight, kButtonShadow);
    const qint32 n = RoundToInt(Percent() / 100.0 * (W - 4));
    gradient(p, LightenColor(m_color, 140), LightenColor(m_color, 200), 2, 2, n, H - 3, true);
}

// First a gradient across the whole track in rows 2 to H - 3. Then the fill's gradient in rows 3
// to H - 3, from x = 3 to right. A one-pixel line at x = right, rows 2 to H - 3, closes it.
void XP_ProgressBar::drawShaded(QPainter& p, const Layout& l) const {
    const qint32 W = l.clientArea.right;
    const qint32 H = l.clientArea.bottom;
    const qint32 right = l.barRect.right;
    FrameSolid(p, l.clientArea, LightenColor(m_color, 10));
    gradient(p, m_color, LightenColor(m_color, 100), 2, 2, W - 2, H - 5, false);
    gradient(p, LightenColor(m_color, 250), m_color, 3, 3, right, H - 6, false);
    LineOn(p, right, 2, right, H - 2, LightenColor(m_color, 25));
}

// The frame is Color blended 200/255 toward black. The fill is n + 1 vertical lines from x = 2,
// black at the left and shading to a dark lightened tint of Color at the right.
void XP_ProgressBar::drawDark(QPainter& p, const Layout& l) const {
    const qint32 W = l.clientArea.right;
    const qint32 H = l.clientArea.bottom;
    FrameSolid(p, l.clientArea, BlendColors(m_color, kBlack, 200));
    const OleColor e = LightenColor(TranslateColor(BlendColors(m_color, kBlack, 100)), 10);
    const qint32 n = RoundToInt(Percent() / 100.0 * (W - 5));
    gradient(p, kBlack, e, 2, 2, n, H - 2, true);
}

// A raised edge, then the fill rectangle. The solid tint goes under the hatch only when no caption
// shows and the background is opaque. The hatch lines in Color go on top, so without the tint the
// white cleared by renderTo shows between them.
void XP_ProgressBar::drawHatch(QPainter& p, const Layout& l) const {
    drawEdge(p, l.clientArea, kLight, kDarkShadow, kDarkShadow, kLight);
    const Rect& b = l.barRect;
    const Qt::BrushStyle pattern = HatchPattern(qint16(m_brushStyle));
    if (pattern == Qt::NoBrush || b.right <= b.left || b.bottom <= b.top)
        return;
    const QRect r(b.left, b.top, b.right - b.left, b.bottom - b.top);
    // A caption leaves the background transparent: the spaces then keep the white.
    if (!m_showText && !m_transparentBackground)
        p.fillRect(r, Q(LightenColor(m_color, 140)));
    p.fillRect(r, QBrush(Q(TranslateColor(m_color)), pattern));
}

// Only the outer edge is drawn. The texture brush tiles Image from the painter's origin, which
// renderTo has moved to the area's top-left. Source composition copies the image's pixels as they
// are, alpha included.
void XP_ProgressBar::drawPattern(QPainter& p, const Layout& l) const {
    const qint32 H = l.clientArea.bottom;
    drawEdge(p, l.clientArea, kButtonShadow, kButtonHighlight, kNoEdge, kNoEdge);
    const qint32 n = l.barRect.right;
    if (m_image.isNull() || n <= 0 || H - 4 <= 0)
        return;
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(2, 2, n, H - 4), QBrush(m_image));
    p.restore();
}

// The track is split at h: a white-to-silver gradient above, and plain silver from row h, since
// both of its colours are silver. The same halves follow in tints of Color over the fill, and then
// the frame of styles 0 to 2. With H = 21, h = 9, so the halves cover rows 2 to 11 and 9 to 18.
void XP_ProgressBar::drawGlass(QPainter& p, const Layout& l) const {
    const qint32 W = l.clientArea.right;
    const qint32 H = l.clientArea.bottom;
    const qint32 h = RoundToInt((H - 3) / 2.0);
    const qint32 n = l.barRect.right;
    gradient(p, kWhite, kSilver, 2, 2, W - 3, h, false);
    gradient(p, BlendColors(kSilver, kBlack, 255), kSilver, 2, h, W - 3, h, false);
    gradient(p, LightenColor(m_color, 150), BlendColors(m_color, kBlack, 180), 2, 2, n, h, false);
    gradient(p, BlendColors(m_color, kBlack, 190), m_color, 2, h, n, h, false);
    DrawFrame(p, l);
}

// ---- Storage

void XP_ProgressBar::ReadProperties(const PropertyBag& bag) {
    // The font is applied only when the bag has one, and the other keys are read with defaults.
    // Max and Min come before Value, so setValue divides by the loaded range. With Min 0 and Max
    // 100 the stored Percent comes back as the same level. Color goes through setColor and is
    // translated there.
    const QVariant font = bag.ReadProperty(QStringLiteral("Font"));
    if (font.isValid())
        setFont(font.value<QFont>());
    m_brushStyle = ToInt32(bag.ReadProperty(QStringLiteral("BrushStyle"), kDefaultBrushStyleWhenLoading));
    setColor(OleColor(quint64(bag.ReadProperty(QStringLiteral("Color"), qint64(kHighlight)).toLongLong())));
    m_image = bag.ReadProperty(QStringLiteral("Image")).value<QImage>();
    setMax(ToInt32(bag.ReadProperty(QStringLiteral("Max"), 100)));
    setMin(ToInt32(bag.ReadProperty(QStringLiteral("Min"), 0)));
    setOrientation(ToInt32(bag.ReadProperty(QStringLiteral("Orientation"), 0)));
    setScrolling(ToInt32(bag.ReadProperty(QStringLiteral("Scrolling"), 0)));
    setShowText(bag.ReadProperty(QStringLiteral("ShowText"), false).toBool());
    setValue(ToInt32(bag.ReadProperty(QStringLiteral("Value"), 0)));
}

// Each value is passed with its default, the same one ReadProperties uses. A null Image removes
// the key, so a reload leaves the image null. Value is written as Percent, capped at 100.
void XP_ProgressBar::WriteProperties(PropertyBag& bag) const {
    bag.WriteProperty(QStringLiteral("Font"), font());
    bag.WriteProperty(QStringLiteral("BrushStyle"), m_brushStyle, kDefaultBrushStyleWhenLoading);
    bag.WriteProperty(QStringLiteral("Color"), qint64(m_color), qint64(kHighlight));
    if (m_image.isNull())
        bag.Remove(QStringLiteral("Image"));
    else
        bag.WriteProperty(QStringLiteral("Image"), m_image);
    bag.WriteProperty(QStringLiteral("Max"), m_max, 100);
    bag.WriteProperty(QStringLiteral("Min"), m_min, 0);
    bag.WriteProperty(QStringLiteral("Orientation"), m_orientation, 0);
    bag.WriteProperty(QStringLiteral("Scrolling"), m_scrolling, 0);
    bag.WriteProperty(QStringLiteral("ShowText"), m_showText, false);
    bag.WriteProperty(QStringLiteral("Value"), Percent(), 0);
}
