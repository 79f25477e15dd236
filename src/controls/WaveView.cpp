/*
 * Paints a source's waveform as a time ruler over one lane per channel, and turns mouse, wheel and
 * key input into frames of the source. The owner calls setSource first, then hands in peaks,
 * samples, selection, bands, marks and position as they change; the view only draws them and
 * reports picks through signals. Every change of the visible stretch goes through viewChanged,
 * which repaints, emits viewMoved and, when zoomed finer than a peak block, asks for exact samples
 * around the view. While playing, a 16 ms timer repaints so the position line runs on between the
 * owner's reports.
 */
#include "controls/WaveView.h"

#include "settings/core/ClockText.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// Fixed colours: kBandWave is the waveform inside the selection band, kEdge the selection's two
// edges, kPositionLine the play line.
const QColor kBackground(252, 252, 250);
const QColor kLaneLine(205, 205, 205);
const QColor kWave(38, 84, 156);
const QColor kBand(203, 222, 247);
const QColor kBandWave(24, 58, 120);
const QColor kEdge(28, 64, 200);
const QColor kPositionLine(214, 0, 0);
const QColor kRulerBack(236, 236, 232);
const QColor kRulerInk(60, 60, 60);
// Parts, one tint and the next in turn, their edges and labels; split points.
const QColor kPartTints[] = {QColor(232, 240, 222), QColor(246, 234, 214)};
const QColor kPartEdge(150, 160, 140);
const QColor kPartInk(70, 80, 60);
// Translucent, and filled with a hatch pattern, so proposed bands stay distinct from the tinted
// parts.
const QColor kProposed(150, 120, 200, 70);
const QColor kMarkLine(200, 110, 0);

// A coordinate moved onto the device pixel grid, so that fills never blend.
qreal snap(qreal v, qreal dpr) {
    // The 1e-6 keeps a value that should land exactly on a device pixel from falling one short: at
    // dpr 1.5, v = 2 gives 3 and stays 2, where 2.9999999 would have floored to 2 and given 1.333.
    return std::floor(v * dpr + 1e-6) / dpr;
}

// A vertical line a logical pixel wide (in whole device pixels) at x.
void vline(QPainter& p, qreal x, qreal top, qreal bottom, const QColor& color, qreal dpr) {
    // At least one device pixel, and as many as the rounded ratio: dpr 1.5 rounds to 2, so the
    // line is 2/1.5 = 1.333 logical pixels; dpr 1.25 gives 1 device pixel, 0.8 logical.
    const qreal width = std::max<qreal>(1.0, std::round(dpr)) / dpr;
    p.fillRect(QRectF(snap(x, dpr), snap(top, dpr), width, snap(bottom, dpr) - snap(top, dpr)), color);
}

// Ruler steps, in milliseconds.
constexpr std::int64_t kRulerSteps[] = {
    1,     2,     5,     10,     20,     50,     100,    200,     500,     1000,    2000,     5000,    10000,
    15000, 30000, 60000, 120000, 300000, 600000, 900000, 1800000, 3600000, 7200000, 18000000, 36000000};

} // namespace

WaveView::WaveView(QWidget* parent) : QWidget(parent) {
    // Strong focus so the keys of handleKey reach the view; mouse tracking so mouseMoveEvent runs
    // without a button and can switch the edge cursor.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Opaque because renderTo fills the whole rectangle with the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_animation.setInterval(16);
    connect(&m_animation, &QTimer::timeout, this, [this] {
        if (m_playing) {
            // Pages the view once the extrapolated line leaves it; the timer runs only while
            // playing, so this check is a guard.
            ensureVisible(static_cast<Frames>(shownPosition()));
            update();
        }
    });
    setToolTip(
        tr("Click: go there. Drag: select. Drag an edge: move it. Double-click the selection: play it.\n"
           "Wheel: scroll. Ctrl+wheel, + and -: zoom. Z: fit the selection.\n"
           "Space: play or pause. [ and ]: begin and end at the position.\n"
           "Home, End, Left, Right: move the position. Shift+Left/Right: move the last edge by one sample."));
    // Kept at least 1 so the geometry has a width before the widget is laid out.
    m_view.width = std::max(width(), 1);
}

QSize WaveView::sizeHint() const {
    return {533, 120};
}

QSize WaveView::minimumSizeHint() const {
    return {200, 120};
}

void WaveView::setSource(Frames length, int rate, int channels) {
    m_length = std::max<Frames>(length, 0);
    m_rate = rate;
    m_channels = std::max(channels, 0);
    m_peaks.reset();
    // -1 makes the next setPeaks with any non-null peaks count as new.
    m_peaksFilled = -1;
    m_samples.reset();
    // -1 makes the "asked" test in viewChanged fail, so the new source gets a fresh sample
    // request.
    m_wantedBegin = m_wantedEnd = -1;
    m_selBegin = m_selEnd = 0;
    m_position = 0;
    m_playing = false;
    m_animation.stop();
    m_activeEdge = Edge::End;
    m_drag = Drag::None;
    m_view.length = m_length;
    m_view.width = std::max(width(), 1);
    m_view.framesPerPixel = m_view.maxFramesPerPixel();
    m_view.start = 0;
    m_view = m_view.clamped();
    // Emits viewMoved for the new source and, when the whole source is finer than a peak block,
    // requests its samples.
    viewChanged();
}

void WaveView::setPeaks(std::shared_ptr<const PeakData> peaks) {
    // Comparing the filled count as well means the same PeakData object still repaints as more of
    // it gets filled.
    const Frames filled = peaks ? peaks->filledFrames() : -1;
    if (peaks == m_peaks && filled == m_peaksFilled)
        return;
    m_peaks = std::move(peaks);
    m_peaksFilled = filled;
    update();
}

void WaveView::setSamples(std::shared_ptr<const SampleWindowReader::Window> window) {
    // Only the pointer is compared; new contents behind the same pointer do not repaint.
    if (window == m_samples)
        return;
    m_samples = std::move(window);
    update();
}

// Clamps both ends to [0, length] and emits nothing, so a selection set by the owner is not echoed
// back.
void WaveView::setSelection(Frames begin, Frames end) {
    begin = std::clamp<Frames>(begin, 0, m_length);
    end = std::clamp<Frames>(end, 0, m_length);
    if (begin == m_selBegin && end == m_selEnd)
        return;
    m_selBegin = begin;
    m_selEnd = end;
    update();
}

QString WaveView::bandText(const QString& label, int room, const QFontMetrics& metrics) {
    if (room <= 0)
        return {};
    if (metrics.horizontalAdvance(label) <= room)
        return label;
    // The text before the first space; a label without a space yields the whole label, which then
    // shows whole or not at all.
    const QString number = label.section(QLatin1Char(' '), 0, 0);
    // Example: "13 Part 13" in a room for "13 Pa…" is kept since it starts with "13 "; a room for
    // only "1…" falls through to "13" if that fits, else nothing.
    QString elided = metrics.elidedText(label, Qt::ElideRight, room);
    // "1…" of "13 Part 13" would read as part 1.
    if (elided.startsWith(number + QLatin1Char(' ')))
        return elided;
    return metrics.horizontalAdvance(number) <= room ? number : QString();
}

void WaveView::setBands(std::vector<Band> bands) {
    m_bands = std::move(bands);
    update();
}

void WaveView::setMarks(std::vector<Frames> marks) {
    m_marks = std::move(marks);
    update();
}

void WaveView::paintBands(QPainter& p, const QRectF& lanes, qreal dpr) const {
    const qreal left = lanes.left();
    const auto xAt = [&](Frames frame) {
        // Clamped to 2 pixels beyond the lanes, so a band reaching far off screen gives a bounded
        // rectangle whose clipped edge stays out of view.
        return std::clamp<qreal>(left + m_view.xOf(static_cast<double>(frame)), left - 2, lanes.right() + 2);
    };
    const QFontMetrics metrics(font());
    for (std::size_t i = 0; i < m_bands.size(); ++i) {
        const Band& b = m_bands[i];
        const qreal x1 = xAt(b.begin);
        const qreal x2 = xAt(b.end);
        if (x2 < lanes.left() || x1 > lanes.right())
            continue;
        // At least one device pixel wide, so a band of zero length still shows.
        const QRectF area(snap(x1, dpr), lanes.top(), std::max(snap(x2, dpr) - snap(x1, dpr), 1 / dpr),
                          lanes.height());
        if (b.proposed) {
            p.fillRect(area, QBrush(kProposed, Qt::BDiagPattern));
        } else {
            // Tints alternate by index in the vector, counting proposed bands as well.
            p.fillRect(area, kPartTints[i % 2]);
        }
        vline(p, x1, lanes.top(), lanes.bottom(), kPartEdge, dpr);
        vline(p, x2, lanes.top(), lanes.bottom(), kPartEdge, dpr);
        // Inset 3 pixels on the left, 1 at the top and 2 on the right; this width is the room
        // bandText gets.
        const QRectF text = area.adjusted(3, 1, -2, 0);
        const QString shown = bandText(b.label, static_cast<int>(text.width()), metrics);
        if (!shown.isEmpty()) {
            p.setPen(kPartInk);
            // A proposal's label stands at the bottom, clear of the parts' labels.
            p.drawText(text, Qt::AlignLeft | (b.proposed ? Qt::AlignBottom : Qt::AlignTop), shown);
        }
    }
    // Marks are dashed lines, drawn only where they fall inside the lanes.
    QPen dashed(kMarkLine, 1, Qt::DashLine);
    p.setPen(dashed);
    for (const Frames m : m_marks) {
        const qreal x = left + m_view.xOf(static_cast<double>(m));
        if (x >= lanes.left() && x <= lanes.right())
            p.drawLine(QPointF(snap(x, dpr), lanes.top()), QPointF(snap(x, dpr), lanes.bottom()));
    }
}

void WaveView::setPosition(Frames frame, bool playing) {
    frame = std::clamp<Frames>(frame, 0, m_length);
    const double before = shownPosition();
    // Judged on the line as shown before this report, so once the user has scrolled away during
    // playback the view does not jump back to the line.
    const bool wasInView = before >= m_view.start && before <= m_view.end();
    m_position = frame;
    m_playing = playing;
    // Each report restarts the clock that shownPosition extrapolates from.
    m_positionClock.restart();
    // Not while a drag is running, so paging never moves the view under the pointer.
    if (playing && m_drag == Drag::None && wasInView)
        ensureVisible(frame);
    // The timer runs only while playing, and stops with the first report that is not.
    if (playing && !m_animation.isActive())
        m_animation.start();
    else if (!playing)
        m_animation.stop();
    update();
}

double WaveView::shownPosition() const {
    double shown = static_cast<double>(m_position);
    if (m_playing && m_rate > 0 && m_positionClock.isValid()) {
        // Between two reports of the player the line runs on at the source's rate, for
        // at most a quarter of a second, so that it moves smoothly at any zoom.
        const double ms = std::min<double>(static_cast<double>(m_positionClock.elapsed()), 250.0);
        // Example: at 48000 Hz, 100 ms after a report the line stands 4800 frames on; the 250 ms
        // cap limits this to 12000 frames.
        shown += ms * m_rate / 1000.0;
    }
    // Never past the source's end, however late the next report.
    return std::min(shown, static_cast<double>(m_length));
}

void WaveView::setView(double start, double framesPerPixel) {
    m_view.start = start;
    m_view.framesPerPixel = framesPerPixel;
    // clamped() brings whatever start and zoom were asked back within what the geometry allows.
    m_view = m_view.clamped();
    viewChanged();
}

void WaveView::zoomAround(double x, double factor) {
    m_view = m_view.zoomedAround(x, factor);
    viewChanged();
}

void WaveView::fitSelection() {
    // With an empty selection, Z fits the whole source.
    m_view = m_selEnd > m_selBegin ? m_view.fitted(m_selBegin, m_selEnd) : m_view.fitted(0, m_length);
    viewChanged();
}

Frames WaveView::keyStep() const {
    // Example: at 0.04 frames per pixel, 0.4 rounds to 0 and the floor gives 1 frame; at 100
    // frames per pixel the step is 1000.
    return std::max<Frames>(1, static_cast<Frames>(std::llround(m_view.framesPerPixel * 10)));
}

void WaveView::ensureVisible(Frames frame) {
    const auto f = static_cast<double>(frame);
    // The view is [start, end), so a frame exactly at end pages.
    if (f >= m_view.start && f < m_view.end())
        return;
    // Page so that the frame stands near the left, with a little of what came before.
    m_view.start = f - m_view.visibleFrames() * 0.05;
    m_view = m_view.clamped();
    viewChanged();
}

void WaveView::viewChanged() {
    update();
    // The end is capped at the length because the view may reach past the source's end.
    emit viewMoved(m_view.start, std::min(m_view.end(), static_cast<double>(m_length)), m_length);
    // At or above a peak block per pixel the peaks alone draw the view, so no samples are asked
    // for.
    if (m_length <= 0 || m_view.framesPerPixel >= PeakData::kPeakBlock)
        return;
    // The samples of the view and a screen on either side, so that scrolling a little
    // finds them already read.
    const double screen = m_view.visibleFrames();
    const auto from = static_cast<Frames>(std::floor(std::max(0.0, m_view.start)));
    // One frame past the view's rounded-up end, so the partly shown last frame is included.
    const auto to =
        static_cast<Frames>(std::min<double>(static_cast<double>(m_length), std::ceil(m_view.end()) + 1));
    const bool covered =
        m_samples && m_samples->begin <= from && m_samples->begin + m_samples->frames() >= to;
    // A request already sent that covers the view is not repeated while its answer is pending.
    const bool asked = m_wantedBegin <= from && m_wantedEnd >= to;
    if (covered || asked)
        return;
    // Example: a view of frames 10000 to 12000 in a long source asks for 8000 to 14001, one screen
    // on either side.
    m_wantedBegin = std::max<Frames>(0, static_cast<Frames>(std::floor(m_view.start - screen)));
    m_wantedEnd = std::min<Frames>(m_length, static_cast<Frames>(std::ceil(m_view.end() + screen)) + 1);
    // The span is capped at kMaxFrames from its begin, whatever the size of the screen.
    m_wantedEnd = static_cast<Frames>(
        std::min<std::int64_t>(m_wantedEnd, std::int64_t{m_wantedBegin} + SampleWindowReader::kMaxFrames));
    emit samplesWanted(m_wantedBegin, m_wantedEnd);
}

// ---------------------------------------------------------------------------------
// Painting

void WaveView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Painting goes through renderTo so the same picture can be drawn onto other devices.
    renderTo(p, rect());
}

void WaveView::resizeEvent(QResizeEvent*) {
    const double start = m_view.start;
    // Judged before the width changes.
    const bool whole = m_view.framesPerPixel >= m_view.maxFramesPerPixel();
    m_view.width = std::max(width(), 1);
    // A view that showed the whole source keeps showing all of it.
    if (whole)
        m_view.framesPerPixel = m_view.maxFramesPerPixel();
    // The start is kept, so a resize grows or shrinks the view on its right.
    m_view.start = start;
    m_view = m_view.clamped();
    viewChanged();
}

void WaveView::renderTo(QPainter& p, const QRect& rect) const {
    // Saved and restored so the caller's painter state is untouched.
    p.save();
    // Antialiasing is off and coordinates are snapped, so fills land on whole device pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    p.fillRect(rect, kBackground);
    const QRectF ruler(rect.x(), rect.y(), rect.width(), kRulerHeight);
    const QRectF lanes(rect.x(), rect.y() + kRulerHeight, rect.width(), rect.height() - kRulerHeight);
    p.setClipRect(rect);
    // Lanes first, then the ruler, then the position line across both, from the top of the ruler
    // to the bottom of the lanes.
    paintLanes(p, lanes, dpr);
    paintRuler(p, ruler, dpr);
    if (m_length > 0) {
        const qreal px = rect.x() + m_view.xOf(shownPosition());
        // One pixel of slack keeps a line at the very edges visible.
        if (px >= rect.x() - 1 && px <= rect.right() + 1)
            vline(p, px, rect.top(), rect.top() + rect.height(), kPositionLine, dpr);
    }
    p.restore();
}

void WaveView::paintLanes(QPainter& p, const QRectF& lanes, qreal dpr) const {
    // With no source or no channels the lanes stay empty; renderTo still paints the ruler.
    if (m_length <= 0 || m_channels <= 0)
        return;
    const WaveGeometry& g = m_view;
    const qreal left = lanes.left();
    auto xAt = [&](double frame) { return left + g.xOf(frame); };

    // Part bands lie lowest, then the selection band, then the waveform, then the selection edges.
    paintBands(p, lanes, dpr);
    // The selection band under the waveform.
    const bool band = m_selEnd > m_selBegin;
    qreal bandLeft = 0;
    qreal bandRight = 0;
    if (band) {
        bandLeft = std::clamp<qreal>(xAt(static_cast<double>(m_selBegin)), left - 2, lanes.right() + 2);
        bandRight = std::clamp<qreal>(xAt(static_cast<double>(m_selEnd)), left - 2, lanes.right() + 2);
        p.fillRect(QRectF(snap(bandLeft, dpr), lanes.top(), snap(bandRight, dpr) - snap(bandLeft, dpr),
                          lanes.height()),
                   kBand);
    }

    const int channels = m_channels;
    const qreal laneHeight = lanes.height() / channels;
    // One column per device pixel: 500 logical pixels at dpr 2 give 1000 columns, each holding
    // framesPerPixel / 2 frames.
    const int columns = static_cast<int>(std::ceil(lanes.width() * dpr));
    const double deviceFrames = g.framesPerPixel / dpr;
    // Lines are drawn when a single sample spans more than one pixel.
    const bool sampleLines = g.framesPerPixel < 1.0;
    // Exact samples are used only below a peak block per pixel and when their channel count
    // matches the source's.
    const bool exact =
        g.framesPerPixel < PeakData::kPeakBlock && m_samples && m_samples->channels == channels;
    auto sampleAt = [&](Frames frame, int c, float& v) {
        const Frames i = frame - m_samples->begin;
        if (i < 0 || i >= m_samples->frames())
            return false;
        // Samples are interleaved, so frame i of channel c is at i * channels + c; frames outside
        // the window return false.
        v = m_samples->samples[static_cast<std::size_t>(i) * static_cast<std::size_t>(channels) +
                               static_cast<std::size_t>(c)];
        return true;
    };

    for (int c = 0; c < channels; ++c) {
        const qreal top = lanes.top() + c * laneHeight;
        const qreal mid = top + laneHeight / 2;
        // A sample value of 1 reaches one pixel below the lane's top.
        const qreal amp = laneHeight / 2 - 1;
        if (c > 0)
            p.fillRect(QRectF(lanes.left(), snap(top, dpr), lanes.width(), 1 / dpr), kLaneLine);
        p.fillRect(QRectF(lanes.left(), snap(mid, dpr), lanes.width(), 1 / dpr), kLaneLine);
        auto y = [&](float v) { return mid - static_cast<qreal>(v) * amp; };

        bool drewLines = false;
        if (sampleLines && exact) {
            // A line through the samples, each marked once there is room for it.
            const auto first = static_cast<Frames>(std::floor(g.start)) - 1;
            const auto last = static_cast<Frames>(std::ceil(g.end())) + 1;
            // Sample marks appear from 4 pixels per sample.
            const bool marks = 1.0 / g.framesPerPixel >= 4.0;
            QPointF previous;
            bool havePrevious = false;
            p.setPen(QPen(kWave, 0));
            drewLines = true;
            for (Frames f = std::max<Frames>(first, 0); f <= std::min<Frames>(last, m_length - 1); ++f) {
                float v = 0;
                if (!sampleAt(f, c, v)) {
                    // A missing frame breaks the line; drewLines then holds only if a point came
                    // just before it, and when it ends false the column pass below draws the lane.
                    drewLines = havePrevious;
                    havePrevious = false;
                    continue;
                }
                // Each point stands at the centre of its frame's span.
                const QPointF point(snap(xAt(static_cast<double>(f) + 0.5), dpr), snap(y(v), dpr));
                if (havePrevious)
                    p.drawLine(previous, point);
                if (marks)
                    p.fillRect(QRectF(point.x() - 1, point.y() - 1, 3, 3), kWave);
                previous = point;
                havePrevious = true;
            }
        }
        if (drewLines)
            continue;

        for (int i = 0; i < columns; ++i) {
            // Example: at 0.3 frames per column, columns 0 to 2 all cover frame 0 and column 3
            // covers frame 0 to 1.
            auto from = static_cast<Frames>(std::floor(g.start + i * deviceFrames));
            auto to = static_cast<Frames>(std::floor(g.start + (i + 1) * deviceFrames));
            if (from >= m_length)
                break;
            // At least one frame per column, never past the source's end.
            to = std::clamp<Frames>(to, from + 1, m_length);
            float lo = 0;
            float hi = 0;
            bool have = false;
            if (exact) {
                float v = 0;
                // Minimum and maximum over the frames of the column until the first one missing
                // from the window.
                for (Frames f = from; f < to && sampleAt(f, c, v); ++f) {
                    lo = have ? std::min(lo, v) : v;
                    hi = have ? std::max(hi, v) : v;
                    have = true;
                }
                // If the column's last frame is missing, the partial exact range is dropped for
                // the peaks.
                if (have && !sampleAt(to - 1, c, v))
                    have = false;
            }
            if (!have && m_peaks)
                have = m_peaks->range(c, from, to, lo, hi);
            if (!have)
                continue;
            const qreal x = left + i / dpr;
            const qreal y1 = std::floor(y(hi) * dpr) / dpr;
            // At least one device pixel tall, so silence still shows as a line.
            const qreal y2 = std::max(std::ceil(y(lo) * dpr) / dpr, y1 + 1 / dpr);
            const bool inBand = band && x >= bandLeft && x < bandRight;
            p.fillRect(QRectF(x, y1, 1 / dpr, y2 - y1), inBand ? kBandWave : kWave);
        }
    }

    // Edges are drawn last, over the waveform.
    if (band) {
        vline(p, bandLeft, lanes.top(), lanes.bottom(), kEdge, dpr);
        vline(p, bandRight, lanes.top(), lanes.bottom(), kEdge, dpr);
    }
}

std::vector<WaveView::RulerLabel> WaveView::rulerLabels(const QRectF& ruler) const {
    std::vector<RulerLabel> labels;
    if (m_length <= 0 || m_rate <= 0)
        return labels;
    const QFontMetrics metrics(font());
    // Room for a full clock text plus 14 pixels of spacing.
    const int labelWidth = metrics.horizontalAdvance(QStringLiteral("00:00:00.000")) + 14;
    const double msPerPixel = m_view.framesPerPixel * 1000.0 / m_rate;
    std::int64_t step = kRulerSteps[std::size(kRulerSteps) - 1];
    for (const std::int64_t s : kRulerSteps)
        if (static_cast<double>(s) / msPerPixel >= labelWidth) {
            step = s;
            break;
        }
    const double startMs = m_view.start * 1000.0 / m_rate;
    const double endMs = m_view.end() * 1000.0 / m_rate;
    constexpr qreal kPad = 3;
    qreal taken = ruler.left(); // where the last label ended
    // The first tick is the multiple of the step at or before the view's start, so it may fall
    // left of the ruler and be skipped.
    for (auto ms = static_cast<std::int64_t>(std::floor(startMs / static_cast<double>(step))) * step;
         static_cast<double>(ms) <= endMs; ms += step) {
        // The first frame at or after the tick's time, whose clock text is the tick's.
        const Frames frame = static_cast<Frames>((ms * m_rate + 999) / 1000);
        const qreal x = ruler.left() + m_view.xOf(static_cast<double>(frame));
        if (x < ruler.left() || x > ruler.right())
            continue;
        RulerLabel label{x, {}, FrameClockText(frame, m_rate)};
        const qreal width = metrics.horizontalAdvance(label.text) + 1;
        // Right of the tick; where that would leave the ruler, left of it; else none.
        qreal left = x + kPad;
        if (left + width > ruler.right())
            left = x - kPad - width;
        // A label must start after the previous label's end plus the pad, so texts never overlap
        // and never start before the ruler's left; a tick without room keeps its tick but loses
        // its text.
        if (left >= taken) {
            // Two pixels short of the ruler's height, clear of its bottom line.
            label.textRect = QRectF(left, ruler.top(), width, ruler.height() - 2);
            taken = left + width + kPad;
        } else {
            label.text.clear();
        }
        labels.push_back(std::move(label));
    }
    return labels;
}

void WaveView::paintRuler(QPainter& p, const QRectF& ruler, qreal dpr) const {
    // The ruler's background and a bottom line, then a 6-pixel tick at each label.
    p.fillRect(ruler, kRulerBack);
    p.fillRect(QRectF(ruler.left(), snap(ruler.bottom() - 1, dpr), ruler.width(), 1 / dpr), kLaneLine);
    p.setPen(kRulerInk);
    for (const RulerLabel& label : rulerLabels(ruler)) {
        vline(p, label.tickX, ruler.bottom() - 6, ruler.bottom(), kRulerInk, dpr);
        if (!label.text.isEmpty())
            p.drawText(label.textRect, Qt::AlignLeft | Qt::AlignVCenter, label.text);
    }
}

// ---------------------------------------------------------------------------------
// Mouse and keys

bool WaveView::edgeNear(double x, Edge& edge) const {
    // An empty selection has no edges to take.
    if (m_selEnd <= m_selBegin)
        return false;
    const double toBegin = std::abs(x - m_view.xOf(static_cast<double>(m_selBegin)));
    const double toEnd = std::abs(x - m_view.xOf(static_cast<double>(m_selEnd)));
    if (std::min(toBegin, toEnd) > kEdgeReach)
        return false;
    // A tie goes to End, so when both edges share a pixel, dragging takes the end.
    edge = toEnd <= toBegin ? Edge::End : Edge::Begin;
    return true;
}

void WaveView::applySelection(Frames begin, Frames end) {
    setSelection(begin, end);
    // Emits the clamped values, even when the selection did not change.
    emit selectionPicked(m_selBegin, m_selEnd);
}

void WaveView::moveEdge(Edge edge, Frames to, bool mayCross) {
    to = std::clamp<Frames>(to, 0, m_length);
    Frames begin = m_selBegin;
    Frames end = m_selEnd;
    if (edge == Edge::Begin) {
        if (to > end) {
            // Dragging past the other edge swaps roles: 100..200 with Begin dragged to 250 becomes
            // 200..250, and the dragged edge is now End.
            if (mayCross) {
                begin = end;
                end = to;
                m_activeEdge = Edge::End;
            } else {
                // Without crossing the edge stops at the other one: 100..200 with Begin moved to
                // 201 becomes the empty 200..200.
                begin = end;
            }
        } else {
            begin = to;
        }
    } else {
        if (to < begin) {
            if (mayCross) {
                end = begin;
                begin = to;
                m_activeEdge = Edge::Begin;
            } else {
                end = begin;
            }
        } else {
            end = to;
        }
    }
    applySelection(begin, end);
}

// m_position is not changed here; it moves only when the owner calls setPosition.
void WaveView::pickPosition(Frames frame) {
    frame = std::clamp<Frames>(frame, 0, m_length);
    ensureVisible(frame);
    emit positionPicked(frame);
}

void WaveView::mousePressEvent(QMouseEvent* event) {
    // Other buttons, or any press on an empty view, go to QWidget.
    if (event->button() != Qt::LeftButton || m_length <= 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    const double x = event->position().x();
    m_pressX = x;
    Edge edge{};
    if (edgeNear(x, edge)) {
        m_drag = Drag::Edge;
        m_activeEdge = edge;
    } else {
        m_drag = Drag::Pending;
        // Away from an edge the press waits: a small move makes it a click, a longer one a
        // selection from this anchor.
        m_anchor = m_view.boundaryAt(x);
    }
}

void WaveView::mouseMoveEvent(QMouseEvent* event) {
    const double x = event->position().x();
    switch (m_drag) {
    case Drag::None: {
        Edge edge{};
        // Without a drag the pointer only gets the resize cursor near an edge.
        setCursor(edgeNear(x, edge) ? Qt::SizeHorCursor : Qt::ArrowCursor);
        return;
    }
    case Drag::Pending:
        // Only horizontal distance counts; below kDragDistance the press stays a click.
        if (std::abs(x - m_pressX) < kDragDistance)
            return;
        m_drag = Drag::Select;
        // Falls through so the move that starts the drag already selects.
        [[fallthrough]];
    case Drag::Select: {
        const Frames here = m_view.boundaryAt(x);
        // The edge under the pointer becomes the active one, ready for Shift+Left/Right.
        m_activeEdge = here >= m_anchor ? Edge::End : Edge::Begin;
        applySelection(std::min(here, m_anchor), std::max(here, m_anchor));
        return;
    }
    case Drag::Edge:
        // Dragging may cross the other edge.
        moveEdge(m_activeEdge, m_view.boundaryAt(x), true);
        return;
    }
}

void WaveView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const Drag drag = m_drag;
    m_drag = Drag::None;
    // Only a press that never became a drag picks a position; drags have already emitted their
    // selections.
    if (drag == Drag::Pending)
        pickPosition(m_view.boundaryAt(event->position().x()));
}

void WaveView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_selEnd <= m_selBegin)
        return;
    const double x = event->position().x();
    // Only inside the selection's span does a double click ask for playback.
    if (x >= m_view.xOf(static_cast<double>(m_selBegin)) && x <= m_view.xOf(static_cast<double>(m_selEnd)))
        emit selectionPlayRequested();
}

void WaveView::wheelEvent(QWheelEvent* event) {
    if (m_length <= 0)
        return;
    const QPoint delta = event->angleDelta();
    // One notch is 120 units; the horizontal delta serves when there is no vertical one.
    const double notches = (delta.y() != 0 ? delta.y() : delta.x()) / 120.0;
    if (event->modifiers() & Qt::ControlModifier) {
        // One notch halves or doubles the frames a pixel holds.
        zoomAround(event->position().x(), std::pow(2.0, -notches));
    } else {
        // Each notch scrolls a tenth of the visible frames; scrolling forward moves the view
        // earlier.
        setView(m_view.start - notches * m_view.visibleFrames() / 10, m_view.framesPerPixel);
    }
    // Accepted so the parent does not scroll as well.
    event->accept();
}

void WaveView::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(event->key(), event->modifiers()))
        QWidget::keyPressEvent(event);
}

bool WaveView::handleKey(int key, Qt::KeyboardModifiers modifiers) {
    const bool shift = modifiers & Qt::ShiftModifier;
    // On an empty view every key, Space included, is refused.
    if (m_length <= 0)
        return false;
    // The zoom keys act around the position when it is in view, else around the middle.
    auto zoomKeyed = [&](double factor) {
        const double px = m_view.xOf(static_cast<double>(m_position));
        // Around the middle when the position lies outside the view.
        zoomAround(px >= 0 && px <= m_view.width ? px : m_view.width / 2.0, factor);
    };
    switch (key) {
    case Qt::Key_Space:
        emit playPauseRequested();
        return true;
    case Qt::Key_BracketLeft:
        // The active edge is set here; the owner's handling of the request moves the selection.
        m_activeEdge = Edge::Begin;
        emit beginAtPositionRequested();
        return true;
    case Qt::Key_BracketRight:
        m_activeEdge = Edge::End;
        emit endAtPositionRequested();
        return true;
    case Qt::Key_Home:
        pickPosition(0);
        return true;
    case Qt::Key_End:
        pickPosition(m_length);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const Frames sign = key == Qt::Key_Left ? -1 : 1;
        if (shift) {
            const Frames edge = m_activeEdge == Edge::Begin ? m_selBegin : m_selEnd;
            // One frame without crossing, then the view pages to the moved edge.
            moveEdge(m_activeEdge, edge + sign, false);
            ensureVisible(m_activeEdge == Edge::Begin ? m_selBegin : m_selEnd);
        } else {
            // Not clamped here; pickPosition clamps to [0, length].
            pickPosition(m_position + sign * keyStep());
        }
        return true;
    }
    case Qt::Key_Plus:
    // The = key is the unshifted plus on many keyboards, and _ the shifted minus.
    case Qt::Key_Equal:
        zoomKeyed(0.5);
        return true;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        zoomKeyed(2.0);
        return true;
    case Qt::Key_Z:
        fitSelection();
        return true;
    default:
        return false;
    }
}
