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

constexpr qint32 kDefaultBrushStyleWhenLoading = 4;

int Channel(double v) {
    return std::clamp(RoundToInt(v), 0, 255);
}

QColor Q(OleColor c) {
    return ToQColor(c);
}

void FillPixels(QPainter& p, int left, int top, int right, int bottom, OleColor c) {
    if (right > left && bottom > top)
        p.fillRect(QRect(left, top, right - left, bottom - top), Q(c));
}

// A line as the drawing routines draw it: one pixel wide, from its start point up to but
// not including its end point.
void LineOn(QPainter& p, int x1, int y1, int x2, int y2, OleColor c) {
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
    const qint32 n = bH ? X2 : Y2;
    // With n = 0 there is no step: the one line is drawn in the end colour.
    float stepR = 0;
    float stepG = 0;
    float stepB = 0;
    if (n != 0) {
        stepR = float(double(RedOf(start) - RedOf(end)) / n);
        stepG = float(double(GreenOf(start) - GreenOf(end)) / n);
        stepB = float(double(BlueOf(start) - BlueOf(end)) / n);
    }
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

qint32 ToInt32(const QVariant& v) {
    return qint32(v.toLongLong());
}

} // namespace

XP_ProgressBar::XP_ProgressBar(QWidget* parent) : QWidget(parent) {
    // Every paint copies the whole buffer over the widget.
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
    DrawProgressBar();
}

XP_ProgressBar::~XP_ProgressBar() {
    FreeBuffer();
}

QSize XP_ProgressBar::sizeHint() const {
    return {8025 / 15, 315 / 15};
}

OleColor XP_ProgressBar::TranslateColor(OleColor c) const {
    return ::TranslateColor(c, palette());
}

OleColor XP_ProgressBar::LightenColor(OleColor c, qint32 a) {
    auto lighten = [a](int x) { return int(std::clamp<qint64>(a + (qint64(255 - a) * x) / 255, 0, 255)); };
    return RgbValue(lighten(RedOf(c)), lighten(GreenOf(c)), lighten(BlueOf(c)));
}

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
    emit PropertyChanged(QStringLiteral("BrushStyle"));
}

void XP_ProgressBar::setColor(OleColor lColor) {
    m_color = TranslateColor(lColor);
    DrawProgressBar();
}

void XP_ProgressBar::setHwnd(QWidget* chWnd) {
    m_hwnd = chWnd;
}

void XP_ProgressBar::setHdc(QPaintDevice*) {
    chooseTarget();
}

void XP_ProgressBar::setImage(const QImage& handle) {
    m_image = handle;
    emit PropertyChanged(QStringLiteral("Image"));
    DrawProgressBar();
}

void XP_ProgressBar::setMin(qint32 cMin) {
    m_min = cMin;
    emit PropertyChanged(QStringLiteral("Min"));
}

void XP_ProgressBar::setMax(qint32 cMax) {
    m_max = cMax;
    emit PropertyChanged(QStringLiteral("Max"));
}

void XP_ProgressBar::setOrientation(qint32 cOrientation) {
    m_orientation = cOrientation;
    emit PropertyChanged(QStringLiteral("Orientation"));
    DrawProgressBar();
}

void XP_ProgressBar::setScrolling(qint32 lScrolling) {
    m_scrolling = lScrolling;
    emit PropertyChanged(QStringLiteral("Scrolling"));
    DrawProgressBar();
}

void XP_ProgressBar::setShowText(bool bShowText) {
    m_showText = bShowText;
    emit PropertyChanged(QStringLiteral("ShowText"));
    DrawProgressBar();
}

// The level counts from Min; with Min 0 (the program's only case) it is
// round(Value * 100 / Max) and reads back as round(Percent / 100 * Max).
void XP_ProgressBar::setValue(qint32 cValue) {
    const qint32 hundredfold = qint32((qint64(cValue) - m_min) * 100);
    m_percent = RoundToInt(double(hundredfold) / (double(m_max) - m_min));
    DrawProgressBar();
}

qint32 XP_ProgressBar::Value() const {
    return RoundToInt(m_percent / 100.0 * (double(m_max) - m_min) + m_min);
}

// ---- The buffer

void XP_ProgressBar::chooseTarget() {
    if (QPaintDevice* dc = EnsureBuffer(width(), height())) {
        m_hdc = dc;
        m_useBuffer = true;
    } else {
        m_hdc = this;
    }
}

QPaintDevice* XP_ProgressBar::EnsureBuffer(int w, int h) {
    if (m_buffer.isNull()) {
        if (w > 0 && h > 0)
            CreateBuffer(w, h);
    } else if (w > m_bufferWidth || h > m_bufferHeight || m_buffer.devicePixelRatio() != devicePixelRatioF()) {
        CreateBuffer(w, h);
    }
    return m_buffer.isNull() ? nullptr : &m_buffer;
}

void XP_ProgressBar::CreateBuffer(int w, int h) {
    FreeBuffer();
    // At the screen's pixel ratio, so that the bar is as sharp as the rest of the window;
    // the drawing itself counts in the widget's own pixels.
    const qreal ratio = devicePixelRatioF();
    QImage buffer(qCeil(w * ratio), qCeil(h * ratio), QImage::Format_RGB32);
    if (buffer.isNull())
        return; // out of memory: the bar draws straight into the widget
    buffer.setDevicePixelRatio(ratio);
    buffer.fill(Qt::black);
    m_buffer = std::move(buffer);
    m_bufferWidth = w;
    m_bufferHeight = h;
    m_transparentBackground = false;
}

void XP_ProgressBar::FreeBuffer() {
    m_buffer = QImage();
    m_bufferWidth = 0;
    m_bufferHeight = 0;
}

void XP_ProgressBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    chooseTarget();
}

void XP_ProgressBar::paintEvent(QPaintEvent*) {
    m_inPaintEvent = true;
    DrawProgressBar();
    m_inPaintEvent = false;
}

// ---- Drawing primitives

void XP_ProgressBar::paintOn(QPaintDevice* device, const std::function<void(QPainter&)>& draw) {
    if (!device)
        return;
    if (m_painter && m_painter->device() == device) {
        draw(*m_painter);
        return;
    }
    if (device == this && !m_inPaintEvent) {
        update();
        return;
    }
    QPainter p(device);
    if (p.isActive())
        draw(p);
}

void XP_ProgressBar::FillSolid(const Rect& r, OleColor c) {
    FillPixels(*m_painter, r.left, r.top, r.right, r.bottom, TranslateColor(c));
}

void XP_ProgressBar::FrameSolid(const Rect& r, OleColor c) {
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    QPainter& p = *m_painter;
    FillPixels(p, r.left, r.top, r.right, r.top + 1, c);
    FillPixels(p, r.left, r.bottom - 1, r.right, r.bottom, c);
    FillPixels(p, r.left, r.top, r.left + 1, r.bottom, c);
    FillPixels(p, r.right - 1, r.top, r.right, r.bottom, c);
}

void XP_ProgressBar::setPixel(int x, int y, OleColor c) {
    FillPixels(*m_painter, x, y, x + 1, y + 1, c);
}

// A three-dimensional edge in the desktop's colours: an outer and an inner one-pixel
// border, each lit from the top left (kNoEdge leaves a border out).
void XP_ProgressBar::drawEdge(const Rect& r, int outerTopLeft, int outerBottomRight, int innerTopLeft,
                              int innerBottomRight) {
    QPainter& p = *m_painter;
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

void XP_ProgressBar::gradient(OleColor lEndColor, OleColor lStartcolor, qint32 X, qint32 Y, qint32 X2,
                              qint32 Y2, bool bH) {
    GradientOn(*m_painter, TranslateColor(lEndColor), TranslateColor(lStartcolor), X, Y, X2, Y2, bH);
}

void XP_ProgressBar::DrawLine(qint32 X, qint32 Y, qint32 Width, qint32 Height, QPaintDevice* cHdc,
                              OleColor Color) {
    const OleColor c = TranslateColor(Color);
    paintOn(cHdc, [&](QPainter& p) { LineOn(p, X, Y, Width, Height, c); });
}

void XP_ProgressBar::DrawGradient(OleColor& lEndColor, OleColor& lStartcolor, qint32 X, qint32 Y, qint32 X2,
                                  qint32 Y2, QPaintDevice* hdc, bool bH) {
    lEndColor = TranslateColor(lEndColor);
    lStartcolor = TranslateColor(lStartcolor);
    paintOn(hdc, [&](QPainter& p) { GradientOn(p, lEndColor, lStartcolor, X, Y, X2, Y2, bH); });
}

void XP_ProgressBar::pDraw(QPaintDevice* hdc, qint32 xSrc, qint32 ySrc, qint32 WidthSrc, qint32 HeightSrc,
                           qint32 xDst, qint32 yDst) {
    if (m_buffer.isNull())
        return;
    const int w = WidthSrc > 0 ? WidthSrc : m_bufferWidth;
    const int h = HeightSrc > 0 ? HeightSrc : m_bufferHeight;
    paintOn(hdc, [&](QPainter& p) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        const qreal ratio = m_buffer.devicePixelRatio();
        p.drawImage(QRectF(xDst, yDst, w, h), m_buffer, QRectF(xSrc * ratio, ySrc * ratio, w * ratio, h * ratio));
    });
}

// ---- The bar

XP_ProgressBar::Style XP_ProgressBar::DrawingStyle() const {
    if (m_scrolling < qint32(Style::Segmented) || m_scrolling > qint32(Style::Glass))
        return Style::Continuous;
    return Style(m_scrolling);
}

void XP_ProgressBar::DrawProgressBar() {
    if (m_percent > 100)
        m_percent = 100;
    const QWidget* area = m_hwnd ? m_hwnd.data() : this;
    m_clientArea = {0, 0, area->width(), area->height()};
    if (!m_hdc)
        return;
    if (m_hdc == this && !m_inPaintEvent) {
        update(); // without a buffer the widget is drawn in its paint event
        return;
    }
    {
        QPainter painter(m_hdc);
        if (!painter.isActive())
            return;
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        m_painter = &painter;
        const Style style = DrawingStyle();
        FillSolid(m_clientArea, style == Style::Dark ? kBlack : kWhite);
        switch (style) {
        case Style::Flat:
            drawFlat();
            break;
        case Style::Etched:
            drawEtched();
            break;
        case Style::Shaded:
            drawShaded();
            break;
        case Style::Dark:
            drawDark();
            break;
        case Style::Hatch:
            drawHatch();
            break;
        case Style::Pattern:
            drawPattern();
            break;
        case Style::Glass:
            drawGlass();
            break;
        case Style::Segmented:
        case Style::Continuous:
        case Style::Searching:
            LayoutBar();
            DrawBlockFill();
            if (style == Style::Segmented)
                DrawGaps();
            DrawFrame();
            break;
        }
        DrawCaption();
        m_painter = nullptr;
    }
    if (m_useBuffer && !m_buffer.isNull())
        pDraw(this, 0, 0, width(), height(), 0, 0);
}

void XP_ProgressBar::LayoutBar() {
    m_blockWidth = DrawingStyle() == Style::Segmented ? 6 : 0;
    m_gapWidth = 2;
    const qint32 period = m_blockWidth + m_gapWidth;
    m_clientArea.left += 3;
    m_barRect = m_clientArea;
    // Full at 98 %, so the last block is whole before the frame cuts it off.
    m_fillFraction = m_percent / 98.0;
    if (m_fillFraction < 0)
        m_fillFraction = 0;
    if (m_orientation == 0) {
        qint32 x = RoundToInt((m_clientArea.right - m_clientArea.left) * m_fillFraction + m_clientArea.left);
        x -= (x - m_barRect.left) % period; // the edge falls on a block boundary
        m_barRect.right = std::max(x, m_clientArea.left);
    } else {
        m_fillFraction = 1 - m_fillFraction;
        qint32 y = RoundToInt((m_clientArea.bottom - m_clientArea.top) * m_fillFraction + m_clientArea.top);
        y -= (y - m_barRect.bottom) % period;
        m_barRect.top = std::min(y, m_clientArea.bottom);
    }
}

void XP_ProgressBar::DrawBlockFill() {
    const qint32 W = m_clientArea.right;
    const qint32 H = m_clientArea.bottom;
    const OleColor light = LightenColor(m_color, 150);
    if (m_orientation == 0) {
        // At least a stub of one block shows.
        if (m_barRect.right <= 14)
            m_barRect.right = 12;
        const qint32 r = m_barRect.right + 4 > W ? m_barRect.right - 4 : m_barRect.right;
        if (DrawingStyle() == Style::Searching) {
            DrawSearchBlocks();
            return;
        }
        gradient(light, m_color, 4, 3, r, 6, false);
        FillSolid({4, 8, r, H - 8}, m_color);
        gradient(m_color, light, 4, H - 10, r, 6, false);
    } else {
        if (DrawingStyle() == Style::Searching) {
            DrawSearchBlocks();
            return;
        }
        gradient(light, m_color, 4, m_barRect.top, 4, H, true);
        FillSolid({9, m_barRect.top, W - 8, H}, m_color);
        gradient(m_color, light, W - 8, m_barRect.top, 4, H, true);
    }
}

void XP_ProgressBar::DrawSearchBlocks() {
    const qint32 W = m_clientArea.right;
    const qint32 H = m_clientArea.bottom;
    for (qint32 k = 0; k <= 2; ++k) {
        const OleColor c1 = LightenColor(m_color, 220 - 40 * k);
        const OleColor c2 = LightenColor(m_color, 200 - 40 * k);
        if (m_orientation == 0) {
            const qint32 left =
                RoundToInt(m_barRect.right + (m_gapWidth + 10) * k - (100 - m_percent) / 100.0 * 45);
            gradient(c1, c2, left, 3, 9, H - 2, true);
        } else {
            const qint32 top = m_barRect.top + (m_gapWidth + 10) * k;
            gradient(c1, c2, W - 2, top, 2, 9, false);
        }
    }
}

void XP_ProgressBar::DrawGaps() {
    const qint32 period = m_blockWidth + m_gapWidth;
    m_gapRect = m_clientArea;
    if (m_orientation == 0) {
        const qint32 last = m_barRect.right;
        for (qint32 x = m_barRect.left + m_blockWidth; x <= last; x += period) {
            m_gapRect.left = x + 1;
            m_gapRect.right = x + 1 + m_gapWidth;
            FillSolid(m_gapRect, kWhite);
        }
    } else {
        const qint32 last = m_barRect.top + m_blockWidth;
        for (qint32 y = m_barRect.bottom; y >= last; y -= period) {
            m_gapRect.top = y - 2;
            m_gapRect.bottom = y - 2 + m_gapWidth;
            FillSolid(m_gapRect, kWhite);
        }
    }
}

void XP_ProgressBar::DrawFrame() {
    m_clientArea.left -= 3;
    const qint32 W = m_clientArea.right;
    const qint32 H = m_clientArea.bottom;
    QPainter& p = *m_painter;
    LineOn(p, 2, 1, W - 2, 1, kGrey190);
    LineOn(p, 2, H - 2, W - 2, H - 2, kGrey239);
    LineOn(p, 1, 2, 1, H - 2, kGrey190);
    LineOn(p, 2, 2, 2, H - 2, kGrey239);
    LineOn(p, 2, 2, W - 2, 2, kGrey239);
    LineOn(p, W - 2, 2, W - 2, H - 2, kGrey239);
    FrameSolid(m_clientArea, kGrey104);
    // The rounded corners, pixel by pixel.
    setPixel(0, 0, kWhite);
    setPixel(0, 1, kWarmGreyA);
    setPixel(0, 2, kDarkWarmGrey);
    setPixel(1, 0, kWarmGreyB);
    setPixel(1, 1, kGrey119);
    setPixel(2, 0, kDarkWarmGrey);
    setPixel(2, 2, kGrey190);
    setPixel(0, H - 1, kWhite);
    setPixel(1, H - 1, kWarmGreyA);
    setPixel(2, H - 1, kDarkWarmGrey);
    setPixel(0, H - 3, kDarkWarmGrey);
    setPixel(0, H - 2, kWarmGreyB);
    setPixel(1, H - 2, kGrey119);
    setPixel(W - 1, 0, kWhite);
    setPixel(W - 1, 1, kGrey190);
    setPixel(W - 1, 2, kDarkWarmGrey);
    setPixel(W - 2, 2, kGrey190);
    setPixel(W - 2, 1, kGrey104);
    setPixel(W - 1, H - 1, kWhite);
    setPixel(W - 1, H - 2, kGrey190);
    setPixel(W - 1, H - 3, kDarkWarmGrey);
    setPixel(W - 2, H - 2, kGrey119);
    setPixel(W - 2, H - 1, kGrey190);
    setPixel(W - 3, H - 1, kDarkWarmGrey);
}

void XP_ProgressBar::DrawCaption() {
    const QString text =
        DrawingStyle() == Style::Searching ? QStringLiteral("Searching..") : QString::number(m_percent) + QStringLiteral(" %");
    if (!m_showText)
        return;
    QPainter& p = *m_painter;
    p.save();
    // Plain pixels, as everything else in the bar: the part over the fill is drawn over
    // the part drawn before it, and smoothed edges would leave a fringe of the first colour.
    QFont f = font();
    f.setStyleStrategy(QFont::NoAntialias);
    p.setFont(f);
    m_transparentBackground = true;
    const QColor normal = Q(DrawingStyle() == Style::Dark ? kSilver : kBlack);
    const QFontMetrics metrics = p.fontMetrics();
    const int tw = metrics.horizontalAdvance(text);
    const int th = metrics.height();
    const qint32 W = m_clientArea.right;
    const qint32 H = m_clientArea.bottom;
    m_textRect.left = RoundToInt(W / 2.0 - tw / 2.0);
    m_textRect.top = RoundToInt(H / 2.0 - th / 2.0);
    m_textRect.right = m_textRect.left + tw;
    m_textRect.bottom = m_textRect.top + th;

    // One line, clipped to the text rectangle.
    auto draw = [&](const QColor& colour) {
        p.save();
        p.setClipRect(QRect(m_textRect.left, m_textRect.top, m_textRect.right - m_textRect.left,
                            m_textRect.bottom - m_textRect.top));
        p.setPen(colour);
        p.drawText(QRect(m_textRect.left, m_textRect.top, tw, th),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        p.restore();
    };

    // Styles 6 and 9 show the part of the text over the fill in a second colour.
    const bool twoTone = DrawingStyle() == Style::Dark || DrawingStyle() == Style::Glass;
    const double x = m_percent / 100.0 * W;
    if (!(twoTone && x > m_textRect.right))
        draw(normal);
    if (twoTone && x >= m_textRect.left) {
        m_textRect.right = RoundToInt(x);
        draw(DrawingStyle() == Style::Dark ? Q(LightenColor(m_color, 80)) : Q(kWhite));
    }
    p.restore();
}

// ---- Styles 3 to 9

void XP_ProgressBar::drawFlat() {
    const qint32 W = m_clientArea.right;
    const qint32 H = m_clientArea.bottom;
    FrameSolid(m_clientArea, LightenColor(m_color, 100));
    m_barRect = {1, 1, RoundToInt(m_percent / 100.0 * W), H - 1};
    FillSolid(m_barRect, LightenColor(m_color, 180));
}

void XP_ProgressBar::drawEtched() {
    const qint32 W = m_clientArea.right;
    const qint32 H = m_clientArea.bottom;
    drawEdge(m_clientArea, kButtonShadow, kButtonHighlight, kButtonHighlight, kButtonShadow);
    const qint32 n = RoundToInt(m_percent / 100.0 * (W - 4));
    gradient(LightenColor(m_color, 140), LightenColor(m_color, 200), 2, 2, n, H - 3, true);
}

void XP_ProgressBar::drawShaded() {
    const qint32 W = m_clientArea.right;
    const qint32 H = m_clientArea.bottom;
    FrameSolid(m_clientArea, LightenColor(m_color, 10));
    m_barRect.right = RoundToInt(m_percent / 101.0 * W);
    gradient(m_color, LightenColor(m_color, 100), 2, 2, W - 2, H - 5, false);
    gradient(LightenColor(m_color, 250), m_color, 3, 3, m_barRect.right, H - 6, false);
    LineOn(*m_painter, m_barRect.right, 2, m_barRect.right, H - 2, LightenColor(m_color, 25));
}

void XP_ProgressBar::drawDark() {
    const qint32 W = m_clientArea.right;
    const qint32 H = m_clientArea.bottom;
    FrameSolid(m_clientArea, BlendColors(m_color, kBlack, 200));
    const OleColor e = LightenColor(TranslateColor(BlendColors(m_color, kBlack, 100)), 10);
    const qint32 n = RoundToInt(m_percent / 100.0 * (W - 5));
    gradient(kBlack, e, 2, 2, n, H - 2, true);
}

void XP_ProgressBar::drawHatch() {
    const qint32 W = m_clientArea.right;
    const qint32 H = m_clientArea.bottom;
    drawEdge(m_clientArea, kLight, kDarkShadow, kDarkShadow, kLight);
    m_barRect = {2, 2, RoundToInt(m_percent / 101.0 * W), H - 2};
    const Qt::BrushStyle pattern = HatchPattern(qint16(m_brushStyle));
    if (pattern == Qt::NoBrush || m_barRect.right <= m_barRect.left || m_barRect.bottom <= m_barRect.top)
        return;
    const QRect r(m_barRect.left, m_barRect.top, m_barRect.right - m_barRect.left,
                  m_barRect.bottom - m_barRect.top);
    // The spaces between the hatch lines take the background colour while the target's
    // background mode is opaque; once a caption made it transparent they keep the white.
    if (!m_transparentBackground)
        m_painter->fillRect(r, Q(LightenColor(m_color, 140)));
    m_painter->fillRect(r, QBrush(Q(TranslateColor(m_color)), pattern));
}

void XP_ProgressBar::drawPattern() {
    const qint32 W = m_clientArea.right;
    const qint32 H = m_clientArea.bottom;
    drawEdge(m_clientArea, kButtonShadow, kButtonHighlight, kNoEdge, kNoEdge);
    if (m_image.isNull())
        return;
    const qint32 n = RoundToInt(m_percent / 101.0 * W);
    m_barRect.right = n;
    if (n <= 0 || H - 4 <= 0)
        return;
    m_painter->save();
    m_painter->setCompositionMode(QPainter::CompositionMode_Source);
    m_painter->fillRect(QRect(2, 2, n, H - 4), QBrush(m_image));
    m_painter->restore();
}

void XP_ProgressBar::drawGlass() {
    const qint32 W = m_clientArea.right;
    const qint32 H = m_clientArea.bottom;
    const qint32 h = RoundToInt((H - 3) / 2.0);
    const qint32 n = RoundToInt(m_percent / 100.0 * (W - 4));
    m_barRect.right = n;
    gradient(kWhite, kSilver, 2, 2, W - 3, h, false);
    gradient(BlendColors(kSilver, kBlack, 255), kSilver, 2, h, W - 3, h, false);
    gradient(LightenColor(m_color, 150), BlendColors(m_color, kBlack, 180), 2, 2, n, h, false);
    gradient(BlendColors(m_color, kBlack, 190), m_color, 2, h, n, h, false);
    m_clientArea.left += 3;
    DrawFrame();
}

// ---- Storage

void XP_ProgressBar::ReadProperties(const PropertyBag& bag) {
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
    bag.WriteProperty(QStringLiteral("Value"), m_percent, 0);
}
