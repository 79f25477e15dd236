/*
 * A horizontal slider whose geometry, mouse positions and stored sizes are in twips, turned into
 * pixels only when drawing, through Px. The track is the width less one thumb and starts half a
 * thumb in. The thumb's left edge sits at the value's position along it, so its centre lies over
 * that value. ValueFromX inverts this with the track that resizeEvent caches, while renderTo works
 * the track out from the area it draws. Mouse and key input change Value and then pass each event
 * on in twips and virtual-key codes. ReadProperties and WriteProperties share the defaults
 * InitProperties sets, so the bag holds only what differs.
 */
#include "controls/QvSlider.h"

#include "controls/PropertyBag.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kTwips = QvSlider::kTwipsPerPixel;
constexpr int kTrackPictureWidthTwips = 6450;
constexpr int kTrackPictureHeightTwips = 450;
// The stretch of the track picture that is stretched over the width, and the ends
// copied as they are.
constexpr double kTrackStretchLeftTwips = 100;
constexpr double kTrackStretchWidthTwips = 100;
// The width of each end, copied unscaled on both sides of the track.
constexpr int kTrackEndTwips = 100;
constexpr int kTickHeightTwips = 100;
// Each marker is a vertical stroke this tall, plus a foot line kMarkerFootTwips above the base
// reaching kMarkerWidthTwips outward. A diagonal runs from the stroke's top to the base at that
// outer x.
constexpr int kMarkerHeightTwips = 180;
constexpr int kMarkerWidthTwips = 80;
constexpr int kMarkerFootTwips = 20;
constexpr int kBandTopTwips = 80;
constexpr int kBandBottomFromBaseTwips = 250;

const QColor kLineColor(0, 0, 255);
// The bar of the stretch a zoomed waveform shows.
const QColor kViewColor(40, 90, 170);
const QColor kPictureBack(213, 222, 242);

// A twip position as the pixel that holds it. Positions far off the surface (a Max of
// 0 divides by zero) are pinned well outside it.
int Px(double twips) {
    // Clamping before the int conversion keeps a huge or infinite quotient defined. Using floor
    // rather than truncation puts -1 twip in pixel -1, not pixel 0.
    constexpr double kFar = 1 << 20;
    const double p = std::floor(twips / kTwips);
    if (std::isnan(p))
        return 0;
    return int(std::clamp(p, -kFar, kFar));
}

// A one-pixel blue line between two twip points, both end pixels included.
void LineTw(QPainter& p, double x1, double y1, double x2, double y2) {
    const QPoint a(Px(x1), Px(y1));
    const QPoint b(Px(x2), Px(y2));
    // An axis-aligned line is filled as a rectangle whose two corners are both included, giving
    // exact end pixels. A diagonal uses a pen with square caps.
    if (a.x() == b.x() || a.y() == b.y()) {
        p.fillRect(QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                         QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y()))),
                   kLineColor);
        return;
    }
    p.setPen(QPen(kLineColor, 1, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(a, b);
}

QImage MakeTrackPicture() {
    QImage img(kTrackPictureWidthTwips / kTwips, kTrackPictureHeightTwips / kTwips, QImage::Format_RGB32);
    img.fill(kPictureBack);
    const int w = img.width();
    auto set = [&](int x, int y, QColor c) { img.setPixelColor(x, y, c); };
    const QColor edge(157, 156, 153);
    const QColor white(255, 255, 255);
    const QColor lowLine(240, 237, 224);
    // The groove.
    for (int x = 3; x <= w - 4; ++x) {
        set(x, 3, edge);
        for (int y = 4; y <= 18; ++y)
            set(x, y, white);
        set(x, 19, lowLine);
        set(x, 20, white);
    }
    // Its rounded ends: shaded darker on the left, nearly white on the right.
    const QColor soft(190, 194, 203);
    // Columns 0-2 and w-3..w-1 overwrite the groove's ends, and the corner pixels set after this
    // loop round off rows 3-4 and 19-20.
    for (int y = 5; y <= 18; ++y) {
        set(0, y, QColor(152, 151, 148));
        set(1, y, QColor(218, 217, 212));
        set(2, y, QColor(244, 244, 241));
        set(w - 3, y, white);
        set(w - 2, y, QColor(248, 248, 246));
        set(w - 1, y, QColor(241, 240, 236));
    }
    set(0, 4, soft);
    set(0, 19, soft);
    set(1, 3, soft);
    set(1, 4, edge);
    set(1, 19, QColor(200, 198, 190));
    set(1, 20, QColor(226, 226, 222));
    set(2, 3, edge);
    set(2, 4, QColor(244, 244, 241));
    set(2, 19, lowLine);
    set(2, 20, white);
    const QColor softRight(230, 232, 238);
    set(w - 3, 3, edge);
    set(w - 3, 4, white);
    set(w - 3, 19, lowLine);
    set(w - 3, 20, white);
    set(w - 2, 3, QColor(226, 228, 234));
    set(w - 2, 4, QColor(236, 236, 232));
    set(w - 2, 19, lowLine);
    set(w - 2, 20, QColor(244, 244, 242));
    set(w - 1, 4, softRight);
    set(w - 1, 19, softRight);
    return img;
}

QImage MakeThumbPicture() {
    QImage img(QvSlider::kThumbWidthTwips / kTwips, QvSlider::kThumbHeightTwips / kTwips,
               QImage::Format_RGB32);
    img.fill(kPictureBack);
    auto set = [&](int x, int y, QColor c) { img.setPixelColor(x, y, c); };
    const QColor green(33, 184, 31);
    const QColor body(212, 211, 225);
    const QColor side(150, 149, 170);
    const QColor white(255, 255, 255);
    // The green cap, lightest just below its top edge.
    const QColor capRows[] = {QColor(148, 226, 145), QColor(95, 207, 92), QColor(72, 196, 69)};
    for (int x = 1; x <= 9; ++x)
        set(x, 2, green);
    for (int r = 0; r < 3; ++r) {
        set(0, 3 + r, green);
        set(10, 3 + r, green);
        for (int x = 1; x <= 9; ++x)
            set(x, 3 + r, capRows[r]);
    }
    // The body with its highlight column.
    for (int y = 6; y <= 15; ++y) {
        set(0, y, side);
        set(1, y, white);
        for (int x = 2; x <= 9; ++x)
            set(x, y, body);
        set(10, y, side);
    }
    // The point, narrowing by one pixel a side per row down to one pixel at row 20.
    for (int k = 1; k <= 5; ++k) {
        // Row 15+k has body pixels from k+1 to 9-k and green edges at k and 10-k. At k = 5 the
        // body loop is empty and both edges land on column 5.
        const int y = 15 + k;
        for (int x = k + 1; x <= 9 - k; ++x)
            set(x, y, body);
        set(k, y, green);
        set(10 - k, y, green);
    }
    return img;
}

qint16 ShiftState(Qt::KeyboardModifiers m) {
    qint16 s = 0;
    if (m & Qt::ShiftModifier)
        s |= QvSlider::kShiftDown;
    if (m & Qt::ControlModifier)
        s |= QvSlider::kCtrlDown;
    if (m & Qt::AltModifier)
        s |= QvSlider::kAltDown;
    return s;
}

// A press passes the single button that changed, while a move passes every button held.
qint16 ButtonCode(Qt::MouseButtons b) {
    qint16 code = 0;
    if (b & Qt::LeftButton)
        code |= QvSlider::kLeftButton;
    if (b & Qt::RightButton)
        code |= QvSlider::kRightButton;
    if (b & Qt::MiddleButton)
        code |= QvSlider::kMiddleButton;
    return code;
}

// The Windows virtual-key code of a Qt key, which is what the container's key handlers
// compare against (33 Page Up, 37 Left arrow...). Keys without one give 0.
qint16 VirtualKeyCode(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return qint16(key); // 'A'..'Z' are 65..90 in both
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return qint16(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return qint16(112 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Clear:
        return 12;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Pause:
        return 19;
    case Qt::Key_CapsLock:
        return 20;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return QvSlider::kKeyPageUp;
    case Qt::Key_PageDown:
        return QvSlider::kKeyPageDown;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return QvSlider::kKeyLeft;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return QvSlider::kKeyRight;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Print:
        return 44;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    case Qt::Key_NumLock:
        return 144;
    case Qt::Key_ScrollLock:
        return 145;
    case Qt::Key_Semicolon:
        return 186;
    case Qt::Key_Equal:
        return 187;
    case Qt::Key_Comma:
        return 188;
    case Qt::Key_Minus:
        return 189;
    case Qt::Key_Period:
        return 190;
    case Qt::Key_Slash:
        return 191;
    default:
        return 0;
    }
}

qint32 ToInt32(const QVariant& v) {
    return qint32(v.toLongLong());
}
OleColor ToColor(const QVariant& v) {
    // Only the low 32 bits become the colour, so a system colour stored with its top bit set
    // survives the round trip.
    return OleColor(quint64(v.toLongLong()));
}

// Sums and differences of the key steps are compared in 64 bits, so a step past the
// 32-bit range ends at Min or Max instead of wrapping round.
qint64 Wide(qint32 v) {
    return qint64(v);
}

} // namespace

QvSlider::QvSlider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeightTwips / kTwips);
    setFocusPolicy(Qt::StrongFocus);
    // The container sees every move over the slider, not only those with a button held.
    setMouseTracking(true);
    InitProperties();
}

QvSlider::~QvSlider() = default;

QSize QvSlider::sizeHint() const {
    return {7995 / kTwips, kHeightTwips / kTwips};
}

const QImage& QvSlider::TrackPicture() {
    // Built on first use and shared by every slider, since a function-local static is initialised
    // once.
    static const QImage picture = MakeTrackPicture();
    return picture;
}

const QImage& QvSlider::ThumbPicture() {
    static const QImage picture = MakeThumbPicture();
    return picture;
}

void QvSlider::setBackColor(OleColor New_BackColor) {
    m_backColor = New_BackColor;
    update();
}

void QvSlider::setForeColor(OleColor New_ForeColor) {
    m_foreColor = New_ForeColor;
    update();
}

void QvSlider::setBackStyle(qint16 New_BackStyle) {
    m_backStyle = New_BackStyle;
    update();
}

void QvSlider::setBorderStyle(qint16 New_BorderStyle) {
    m_borderStyle = New_BorderStyle;
    update();
}

void QvSlider::setValue(qint32 New_Value) {
    // Max first, then Min: with Min above Max every value ends as Min.
    qint32 v = New_Value;
    if (v > m_max)
        v = m_max;
    if (v < m_min)
        v = m_min;
    m_value = v;
    update();
}

// This and the setters below store the value as given: they neither re-clamp Value nor schedule a
// repaint.
void QvSlider::setMin(qint32 New_Min) {
    m_min = New_Min;
}

void QvSlider::setSmallChange(qint32 New_SmallChange) {
    m_smallChange = New_SmallChange;
}

void QvSlider::setLargeChange(qint32 New_LargeChange) {
    m_largeChange = New_LargeChange;
}

void QvSlider::setShowTicks(bool New_ShowTicks) {
    m_showTicks = New_ShowTicks;
}

void QvSlider::setMax(qint32 New_Max) {
    m_max = New_Max;
}

void QvSlider::setTickNumber(qint32 New_TickNumber) {
    m_tickNumber = New_TickNumber;
}

void QvSlider::setSelStart(qint32 New_SelStart) {
    m_selStart = New_SelStart;
    clearSurface();
}

void QvSlider::setSelLength(qint32 New_SelLength) {
    m_selLength = New_SelLength;
    clearSurface();
}

void QvSlider::setViewStretch(double from, double to) {
    // Both ends are clamped to 0..1 of the track, and an unchanged pair skips the repaint.
    from = std::clamp(from, 0.0, 1.0);
    to = std::clamp(to, 0.0, 1.0);
    if (from == m_viewFrom && to == m_viewTo)
        return;
    m_viewFrom = from;
    m_viewTo = to;
    update();
}

QRect QvSlider::viewStretchRect(int widthPx) const {
    // No bar when the stretch is empty or reversed, or when it runs from 0 to 1.
    if (m_viewTo <= m_viewFrom || (m_viewFrom <= 0 && m_viewTo >= 1))
        return {};
    // Along the track the thumb's centre runs on, so that the bar lies under the
    // positions it stands for.
    const double left = trackLeftTwips() / double(kTwips);
    const double length = trackLengthTwips(widthPx) / double(kTwips);
    constexpr int kLeast = 6;
    int x0 = int(std::floor(left + length * m_viewFrom));
    int x1 = int(std::ceil(left + length * m_viewTo));
    // A bar narrower than kLeast pixels is widened about its middle. For example, with a 5-pixel
    // left, a 400-pixel track and 0.5 to 0.501, x0 = 205 and x1 = 206. The middle is then 205,
    // which gives x0 = 202 and x1 = 208.
    if (x1 - x0 < kLeast) {
        const int middle = (x0 + x1) / 2;
        x0 = middle - kLeast / 2;
        x1 = x0 + kLeast;
    }
    // Under the thumb, so that the thumb never hides it, and above the ticks.
    const int top = Px(kThumbHeightTwips);
    // x1 is exclusive, so the rectangle covers x0..x1-1 and three pixel rows.
    return {QPoint(x0, top), QPoint(x1 - 1, top + 2)};
}

void QvSlider::Refresh() {
    // repaint paints at once, while update only queues a paint.
    repaint();
}

// Every paint starts from a surface cleared to BackColor (the widget keeps no image of
// its own between paints), so the markers of an earlier selection go with it.
void QvSlider::clearSurface() {
    update();
}

qint32 QvSlider::ValueFromX(double x) const {
    // Inverts thumbXFor using the track cached by workOutGeometry. With track left 100, length
    // 6000 and Max 1000, x = 3100 gives 500. The scale ignores Min, which only clamps the result.
    const double v = (x - m_trackLeft) * double(m_max) / double(m_trackLength);
    if (v <= m_min)
        return m_min;
    if (v >= m_max)
        return m_max;
    return RoundToInt(v);
}

qint32 QvSlider::trackLeftTwips() {
    // Half a thumb, so a thumb whose left edge is at track position 0 has its centre over the
    // track's start.
    return RoundToInt(kThumbWidthTwips / 2.0);
}

qint32 QvSlider::trackLengthTwips(int widthPx) {
    // The width less one thumb keeps the thumb inside the widget at both Min and Max.
    return widthPx * kTwips - kThumbWidthTwips;
}

qint32 QvSlider::thumbXFor(qint32 trackLength) const {
    // The thumb's left edge, from 0 to trackLength. At or past either limit it is pinned without
    // dividing; otherwise it is Value/Max × length, rounded half to even.
    if (m_value <= m_min)
        return 0;
    if (m_value >= m_max)
        return trackLength;
    return RoundToInt(double(m_value) / m_max * trackLength);
}

void QvSlider::workOutGeometry() {
    m_trackLeft = trackLeftTwips();
    // Cached for ValueFromX, which mouse input calls between paints.
    m_trackLength = trackLengthTwips(width());
}

void QvSlider::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (height() != kHeightTwips / kTwips)
        setFixedHeight(kHeightTwips / kTwips);
    workOutGeometry();
    emit Resize();
}

void QvSlider::renderTo(QPainter& p, const QRect& area) const {
    p.save();
    // Everything below is relative to area and sized from its width rather than the widget's.
    p.translate(area.topLeft());
    p.setRenderHint(QPainter::Antialiasing, false);
    const int wPx = area.width();
    const int hPx = area.height();
    const double W = double(wPx) * kTwips;
    const double H = double(hPx) * kTwips;
    const qint32 trackLeft = trackLeftTwips();
    const qint32 trackLength = trackLengthTwips(wPx);

    // BackStyle 0 leaves whatever lies beneath unpainted. Any other value fills with BackColor,
    // translating a system colour through the palette.
    if (m_backStyle != 0)
        p.fillRect(QRect(0, 0, wPx, hPx), ToQColor(TranslateColor(m_backColor, palette())));

    // The track: its groove stretched over the width, then both ends as they are.
    const QImage& track = TrackPicture();
    const int trackHeightPx = track.height();
    p.drawImage(QRectF(0, 0, wPx, trackHeightPx), track,
                QRectF(kTrackStretchLeftTwips / kTwips, 0, kTrackStretchWidthTwips / kTwips, trackHeightPx));
    // Adding kTwips - 1 before Px rounds the left end up to whole pixels, so a partly covered
    // pixel is still copied.
    const int endPx = Px(kTrackEndTwips + kTwips - 1);
    p.drawImage(QPoint(0, 0), track, QRect(0, 0, endPx, trackHeightPx));
    // The last kTrackEndTwips of the picture, through to its right edge, go to the last
    // kTrackEndTwips of the surface.
    const int rightDst = Px(W - kTrackEndTwips);
    const int rightSrc = Px(kTrackPictureWidthTwips - kTrackEndTwips);
    p.drawImage(QPoint(rightDst, 0), track, QRect(rightSrc, 0, track.width() - rightSrc, trackHeightPx));

    if (m_showTicks) {
        // A TickNumber of 0 gives spacing 0 instead of dividing by zero. With a 6000-twip track
        // and 10 ticks the spacing is 600, so ticks fall from trackLeft + 600 to trackLeft + 6000,
        // besides the one at trackLeft.
        const qint32 spacing = m_tickNumber == 0 ? 0 : RoundToInt(double(trackLength) / m_tickNumber);
        LineTw(p, trackLeft, H, trackLeft, H - kTickHeightTwips);
        const qint32 ticks = m_tickNumber;
        // A zero or negative TickNumber runs no loop, leaving only the tick at trackLeft.
        for (qint32 i = 1; i <= ticks; ++i) {
            const double x = double(qint32(Wide(trackLeft) + Wide(spacing) * i));
            LineTw(p, x, H, x, H - kTickHeightTwips);
        }
    }

    // SelStart is scaled by Max alone, as in ValueFromX. The start marker is drawn only while
    // SelStart lies within Min..Max.
    const double xs = trackLeft + double(trackLength) * m_selStart / m_max;
    if (m_min <= m_selStart && m_selStart <= m_max) {
        LineTw(p, xs, H, xs, H - kMarkerHeightTwips);
        // The foot and diagonal point left of the start stroke, and the end marker mirrors them to
        // the right.
        LineTw(p, xs, H - kMarkerFootTwips, xs - kMarkerWidthTwips, H - kMarkerFootTwips);
        LineTw(p, xs, H - kMarkerHeightTwips, xs - kMarkerWidthTwips, H);
    }

    // Needs a positive SelLength ending at or before Max. The check is done in 64 bits so a huge
    // SelLength cannot wrap past it.
    if (m_selLength > 0 && Wide(m_max) - m_selStart >= m_selLength) {
        const double xe = trackLeft + double(trackLength) * (double(m_selStart) + m_selLength) / m_max;
        LineTw(p, xe, H, xe, H - kMarkerHeightTwips);
        LineTw(p, xe, H - kMarkerFootTwips, xe + kMarkerWidthTwips, H - kMarkerFootTwips);
        LineTw(p, xe, H - kMarkerHeightTwips, xe + kMarkerWidthTwips, H);
        const QPoint a(Px(std::min(xs, xe)), Px(kBandTopTwips));
        const QPoint b(Px(std::max(xs, xe)), Px(H - kBandBottomFromBaseTwips));
        p.fillRect(QRect(a, b), kLineColor);
    }

    const QRect stretch = viewStretchRect(wPx);
    if (!stretch.isEmpty())
        p.fillRect(stretch, kViewColor);

    // Drawn last but the frame, so the thumb covers the markers and bar beneath it.
    p.drawImage(QPoint(Px(thumbXFor(trackLength)), 0), ThumbPicture());

    if (m_borderStyle == 1) {
        // BorderStyle 1 frames the widget in system colour 6, which TranslateColor maps to the
        // palette's Shadow role. Other values draw no frame.
        p.setPen(QPen(ToQColor(TranslateColor(kSystemColorFlag | 6, palette())), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(0, 0, wPx - 1, hPx - 1));
    }
    p.restore();
}

void QvSlider::paintEvent(QPaintEvent*) {
    {
        QPainter p(this);
        renderTo(p);
    }
    emit Paint();
}

void QvSlider::mousePressEvent(QMouseEvent* event) {
    // Any button starts a drag. m_clickButtons remembers which buttons were pressed here, for the
    // click test on release.
    m_dragging = true;
    m_clickButtons |= event->button();
    const QPointF pos = event->position() * kTwips;
    emit MouseDown(ButtonCode(event->button()), ShiftState(event->modifiers()), float(pos.x()),
                   float(pos.y()));
}

void QvSlider::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position() * kTwips;
    if (m_dragging) {
        setValue(ValueFromX(pos.x()));
        update();
    }
    emit MouseMove(ButtonCode(event->buttons()), ShiftState(event->modifiers()), float(pos.x()),
                   float(pos.y()));
}

void QvSlider::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF pos = event->position() * kTwips;
    // Releasing any button ends the drag, even while another is still held.
    m_dragging = false;
    m_lastUpX = RoundToInt(float(pos.x()));
    // A release over the slider of a button pressed on it is a click.
    const bool click = (m_clickButtons & event->button()) && rect().contains(event->position().toPoint());
    m_clickButtons &= ~event->button();
    emit MouseUp(ButtonCode(event->button()), ShiftState(event->modifiers()), float(pos.x()), float(pos.y()));
    if (click) {
        // MouseUp has already gone out. The click then moves the value to the rounded release x.
        setValue(ValueFromX(m_lastUpX));
        update();
        emit Click();
    }
}

void QvSlider::mouseDoubleClickEvent(QMouseEvent*) {
    emit DblClick();
}

void QvSlider::keyPressEvent(QKeyEvent* event) {
    const qint16 keyCode = VirtualKeyCode(event->key());
    const qint16 shift = ShiftState(event->modifiers());
    switch (keyCode) {
    case QvSlider::kKeyPageUp:
        // Page Up steps towards Min by LargeChange and Page Down towards Max, while Left and Right
        // step by SmallChange. The sums are worked in 64 bits. With Value 5, LargeChange 10 and
        // Min 0, 5 - 10 = -5 is not above Min, so Page Up gives Min.
        setValue(Wide(m_value) - m_largeChange > m_min ? qint32(Wide(m_value) - m_largeChange) : m_min);
        break;
    case QvSlider::kKeyPageDown:
        setValue(Wide(m_value) + m_largeChange < m_max ? qint32(Wide(m_value) + m_largeChange) : m_max);
        break;
    case QvSlider::kKeyLeft:
        setValue(Wide(m_value) - m_smallChange > m_min ? qint32(Wide(m_value) - m_smallChange) : m_min);
        break;
    case QvSlider::kKeyRight:
        setValue(Wide(m_value) + m_smallChange < m_max ? qint32(Wide(m_value) + m_smallChange) : m_max);
        break;
    default:
        break;
    }
    // Every key is accepted and reported as KeyDown, and one with no virtual-key code is reported
    // as 0.
    update();
    event->accept();
    emit KeyDown(keyCode, shift);
    const QString text = event->text();
    if (!text.isEmpty()) {
        // Only the first UTF-16 unit of the text is reported.
        const char16_t ch = text.at(0).unicode();
        // Characters outside the 8-bit range arrive as '?', as a single-byte code page shows them.
        emit KeyPress(qint16(ch < 256 ? ch : u'?'));
    }
}

void QvSlider::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
    // Auto-repeat releases are dropped, so KeyUp comes once per physical release while KeyDown
    // follows each repeat.
    if (event->isAutoRepeat())
        return;
    emit KeyUp(VirtualKeyCode(event->key()), ShiftState(event->modifiers()));
}

void QvSlider::InitProperties() {
    setFont(QFont());
    // Value is set directly, without setValue's clamping.
    m_value = 0;
    m_min = 0;
    m_smallChange = 1;
    m_largeChange = 10;
    m_showTicks = true;
    m_max = 1000;
    m_tickNumber = 10;
    m_selStart = 0;
    m_selLength = 0;
    update();
}

void QvSlider::ReadProperties(const PropertyBag& bag) {
    // Each default matches the one WriteProperties leaves out, so a missing entry reads back as
    // the value that was not written.
    m_backColor = ToColor(bag.ReadProperty(QStringLiteral("BackColor"), kDefaultBackColor));
    m_foreColor = ToColor(bag.ReadProperty(QStringLiteral("ForeColor"), kDefaultForeColor));
    setEnabled(bag.ReadProperty(QStringLiteral("Enabled"), true).toBool());
    const QVariant font = bag.ReadProperty(QStringLiteral("Font"));
    // A missing Font resets to the default font rather than keeping the current one.
    setFont(font.isValid() ? font.value<QFont>() : QFont());
    m_backStyle = qint16(bag.ReadProperty(QStringLiteral("BackStyle"), 1).toInt());
    m_borderStyle = qint16(bag.ReadProperty(QStringLiteral("BorderStyle"), 0).toInt());
    // Stored values are taken as they are: no clamping.
    m_value = ToInt32(bag.ReadProperty(QStringLiteral("Value"), 0));
    m_min = ToInt32(bag.ReadProperty(QStringLiteral("Min"), 0));
    m_smallChange = ToInt32(bag.ReadProperty(QStringLiteral("SmallChange"), 1));
    m_largeChange = ToInt32(bag.ReadProperty(QStringLiteral("LargeChange"), 10));
    m_showTicks = bag.ReadProperty(QStringLiteral("ShowTicks"), true).toBool();
    m_max = ToInt32(bag.ReadProperty(QStringLiteral("Max"), 1000));
    m_tickNumber = ToInt32(bag.ReadProperty(QStringLiteral("TickNumber"), 10));
    m_selStart = ToInt32(bag.ReadProperty(QStringLiteral("SelStart"), 0));
    m_selLength = ToInt32(bag.ReadProperty(QStringLiteral("SelLength"), 0));
    update();
}

void QvSlider::WriteProperties(PropertyBag& bag) const {
    // Both value and default are 64-bit integers, so an unchanged colour compares equal and is
    // left out.
    bag.WriteProperty(QStringLiteral("BackColor"), qint64(m_backColor), qint64(kDefaultBackColor));
    bag.WriteProperty(QStringLiteral("ForeColor"), qint64(m_foreColor), qint64(kDefaultForeColor));
    bag.WriteProperty(QStringLiteral("Enabled"), isEnabled(), true);
    // Only a font of the slider's own; otherwise it follows its container's.
    if (testAttribute(Qt::WA_SetFont))
        bag.WriteProperty(QStringLiteral("Font"), font());
    else
        bag.Remove(QStringLiteral("Font"));
    bag.WriteProperty(QStringLiteral("BackStyle"), int(m_backStyle), 1);
    bag.WriteProperty(QStringLiteral("BorderStyle"), int(m_borderStyle), 0);
    bag.WriteProperty(QStringLiteral("Value"), m_value, 0);
    bag.WriteProperty(QStringLiteral("Min"), m_min, 0);
    bag.WriteProperty(QStringLiteral("SmallChange"), m_smallChange, 1);
    bag.WriteProperty(QStringLiteral("LargeChange"), m_largeChange, 10);
    bag.WriteProperty(QStringLiteral("ShowTicks"), m_showTicks, true);
    bag.WriteProperty(QStringLiteral("Max"), m_max, 1000);
    bag.WriteProperty(QStringLiteral("TickNumber"), m_tickNumber, 10);
    bag.WriteProperty(QStringLiteral("SelStart"), m_selStart, 0);
    bag.WriteProperty(QStringLiteral("SelLength"), m_selLength, 0);
}
