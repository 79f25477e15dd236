// The waveform view: what the pointer and the keys pick, in exact frames, and what
// it paints.

#include "controls/WaveView.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Default source length. At kWidth pixels, 2000 frames per pixel shows all of it, which is the
// zoom-out limit the wheel test reaches.
constexpr Frames kLength = 1000000;
// Widget width in pixels. A view spans kWidth * framesPerPixel frames, for example 500 * 10 =
// 5000.
constexpr int kWidth = 500;

// Every view is 120 pixels tall, which the paint tests divide into ruler and lanes. setSource also
// resets the view to the whole source, as TheViewSaysWhereItStands checks.
std::unique_ptr<WaveView> makeView(Frames length = kLength, int channels = 2) {
    auto v = std::make_unique<WaveView>();
    v->resize(kWidth, 120);
    v->setSource(length, 44100, channels);
    return v;
}

// Events go at y 60, inside the lanes, and through sendEvent, so the view has handled each one by
// the time the call returns. buttons is the state held during the event and button is the one that
// changed. Moves pass Qt::NoButton as the changed button, and releases pass no held button.
void mouse(WaveView& v, QEvent::Type type, double x, Qt::MouseButtons buttons,
           Qt::MouseButton button = Qt::LeftButton) {
    const QPointF pos(x, 60);
    QMouseEvent e(type, pos, v.mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&v, &e);
}

void drag(WaveView& v, double from, double to) {
    mouse(v, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // The move halfway gives the view a pointer position between press and release before the
    // final one.
    mouse(v, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton, Qt::NoButton);
    mouse(v, QEvent::MouseMove, to, Qt::LeftButton, Qt::NoButton);
    mouse(v, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

QImage render(const WaveView& v, qreal dpr = 1) {
    // The image has dpr device pixels per logical pixel, while renderTo paints in logical
    // coordinates. The magenta fill shows any pixel renderTo leaves untouched.
    QImage img(QSize(v.width(), v.height()) * dpr, QImage::Format_RGB32);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::magenta);
    QPainter p(&img);
    v.renderTo(p, QRect(0, 0, v.width(), v.height()));
    return img;
}

// Each case maps x to a frame as start + x * framesPerPixel, rounds it to a boundary and clamps it
// to 0..kLength. For "a single sample at 16 pixels", x 33 gives 5000 + 33 / 16 = 5002.0625, which
// becomes 5002. For "past the left end", 300 - 50 * 7 = -50 becomes 0. A leftward drag still
// yields begin below end.
TEST(WaveViewMouse, DragSelectsTheFramesBetweenTheBoundariesUnderThePointer) {
    const struct {
        const char* name;
        double start;
        double framesPerPixel;
        double from;
        double to;
        Frames begin;
        Frames end;
    } cases[] = {
        {"whole source", 0, 2000, 10, 50, 20000, 100000},
        {"a frame is 4 pixels", 1000, 0.25, 12, 40, 1003, 1010},
        {"dragged leftwards", 777, 3, 100, 20, 837, 1077},
        {"a single sample at 16 pixels", 5000, 1.0 / 16, 16, 33, 5001, 5002},
        {"past the right end", 0, 2000, 499, 600, 998000, kLength},
        {"past the left end", 300, 7, 40, -50, 0, 580},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = makeView();
        // These asserts make sure setView kept the requested start and scale unchanged, since the
        // expected frames are computed from them.
        v->setView(c.start, c.framesPerPixel);
        ASSERT_DOUBLE_EQ(v->view().start, c.start);
        ASSERT_DOUBLE_EQ(v->view().framesPerPixel, c.framesPerPixel);
        QSignalSpy picked(v.get(), &WaveView::selectionPicked);
        QSignalSpy moved(v.get(), &WaveView::positionPicked);
        drag(*v, c.from, c.to);
        ASSERT_FALSE(picked.isEmpty());
        EXPECT_EQ(picked.last().at(0).value<Frames>(), c.begin);
        EXPECT_EQ(picked.last().at(1).value<Frames>(), c.end);
        EXPECT_EQ(v->selBegin(), c.begin);
        EXPECT_EQ(v->selEnd(), c.end);
        EXPECT_TRUE(moved.isEmpty()) << "a drag does not move the position";
    }
}

TEST(WaveViewMouse, ClickMovesThePositionAndSelectsNothing) {
    auto v = makeView();
    v->setView(2000, 0.5);
    QSignalSpy picked(v.get(), &WaveView::selectionPicked);
    QSignalSpy moved(v.get(), &WaveView::positionPicked);
    // Press and release are one pixel apart, so this counts as a click rather than a drag.
    mouse(*v, QEvent::MouseButtonPress, 100, Qt::LeftButton);
    mouse(*v, QEvent::MouseMove, 101, Qt::LeftButton, Qt::NoButton); // a tremble is no drag
    mouse(*v, QEvent::MouseButtonRelease, 101, Qt::NoButton);
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved.first().at(0).value<Frames>(), 2050); // 2000 + 101 * 0.5 = 2050.5, to the even boundary
    EXPECT_TRUE(picked.isEmpty());
}

TEST(WaveViewMouse, EdgesMoveAndMayCrossEachOther) {
    auto v = makeView();
    v->setView(0, 100);
    v->setSelection(10000, 20000); // edges at x 100 and 200
    QSignalSpy picked(v.get(), &WaveView::selectionPicked);
    const struct {
        double press;
        double release;
        Frames begin;
        Frames end;
        WaveView::Edge active;
    } steps[] = {
        {102, 150, 15000, 20000, WaveView::Edge::Begin},
        {148, 250, 20000, 25000, WaveView::Edge::End},      // the begin edge dragged past the end
        {249.5, 300.25, 20000, 30025, WaveView::Edge::End}, // off the pixel grid
        {298, 120, 12000, 20000, WaveView::Edge::Begin},    // the end dragged back before the begin
    };
    // The steps run on the same view, so each press is aimed near an edge where the previous step
    // left it: 102 against the begin at 100, 148 against 150, 249.5 against 250, and 298 against
    // 300.25. When the dragged edge crosses the other edge, the two swap roles and activeEdge
    // follows the one under the pointer. In step two, the begin is dragged to 25000, past the end
    // at 20000, and becomes the end.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.press);
        drag(*v, s.press, s.release);
        EXPECT_EQ(v->selBegin(), s.begin);
        EXPECT_EQ(v->selEnd(), s.end);
        EXPECT_EQ(v->activeEdge(), s.active);
    }
    // Away from both edges a press starts a new selection.
    drag(*v, 400, 420);
    // By now the edges stand at x 120 and 200, so x 400 and 420 are away from both. They give 400
    // * 100 and 420 * 100.
    EXPECT_EQ(v->selBegin(), 40000);
    EXPECT_EQ(v->selEnd(), 42000);
}

TEST(WaveViewMouse, DoubleClickOnTheBandPlaysIt) {
    auto v = makeView();
    v->setView(0, 100);
    v->setSelection(10000, 20000);
    QSignalSpy play(v.get(), &WaveView::selectionPlayRequested);
    // Only x 150 lies inside the band, which spans x 100 to 200; the presses at 50 and 250 fall
    // outside it. Each double-click is followed by a release to finish the press.
    for (const double x : {150.0, 50.0, 250.0}) {
        mouse(*v, QEvent::MouseButtonDblClick, x, Qt::LeftButton);
        mouse(*v, QEvent::MouseButtonRelease, x, Qt::NoButton);
    }
    EXPECT_EQ(play.size(), 1);
}

TEST(WaveViewMouse, WheelScrollsAndCtrlWheelZoomsAroundThePointer) {
    auto v = makeView();
    v->setView(100000, 100);
    // The delta becomes the vertical angle delta. 120 is one wheel notch, and a positive delta
    // zooms in when Ctrl is held.
    auto wheel = [&](int delta, Qt::KeyboardModifiers mods, double x) {
        const QPointF pos(x, 60);
        QWheelEvent e(pos, v->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(v.get(), &e);
    };
    // With frames at start + x * framesPerPixel, the frame under x 123 is 100000 + 123 * 100 =
    // 112300. Halving the scale to 50 must move start to 106150 to keep that frame under the
    // pointer.
    const double under = v->view().frameAt(123);
    wheel(120, Qt::ControlModifier, 123);
    EXPECT_DOUBLE_EQ(v->view().framesPerPixel, 50);
    EXPECT_DOUBLE_EQ(v->view().frameAt(123), under);
    // Two notches out double the scale twice, from 50 to 200, again around x 123.
    wheel(-240, Qt::ControlModifier, 123);
    EXPECT_DOUBLE_EQ(v->view().framesPerPixel, 200);
    EXPECT_DOUBLE_EQ(v->view().frameAt(123), under);
    const double start = v->view().start;
    // One notch toward the user without Ctrl scrolls forward by a tenth of the view width: 200 *
    // 500 / 10 = 10000 frames.
    wheel(-120, Qt::NoModifier, 10);
    EXPECT_DOUBLE_EQ(v->view().start, start + 200 * kWidth / 10.0);
    // Neither end of the zoom goes past its limit: the whole source, 16 pixels a frame.
    for (int i = 0; i < 40; ++i)
        wheel(-120, Qt::ControlModifier, 0);
    // Zooming out at x 0 stops at 2000 frames per pixel, where 500 pixels hold all 1000000 frames
    // starting from 0.
    EXPECT_DOUBLE_EQ(v->view().framesPerPixel, 2000);
    EXPECT_DOUBLE_EQ(v->view().start, 0);
    for (int i = 0; i < 40; ++i)
        wheel(120, Qt::ControlModifier, 250);
    EXPECT_DOUBLE_EQ(v->view().framesPerPixel, 1.0 / 16);
}

// Every case starts from the same state: start 100000 at 100 frames per pixel, position 105000 at
// x 50, and selection 1000 to 2000. Left and Right move the position ten pixels, which is 1000
// frames. Shift moves the active edge by one frame. + and - halve or double the scale around the
// position. Z shows the selection with 50 frames of margin on each side, 950 to 2050, so 1100
// frames over 500 pixels give 2.2.
TEST(WaveViewKeys, EachKeyDoesItsOneThing) {
    enum Expect { Signal, Position, Selection, Zoom, Refused };
    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        bool beginActive; // the edge set last was the begin
        Expect expect;
        Frames a; // position, or selection begin
        Frames b; // selection end
        double framesPerPixel;
        double start;
    } cases[] = {
        {"Home", Qt::Key_Home, {}, false, Position, 0, 0, 0, 0},
        {"End", Qt::Key_End, {}, false, Position, kLength, 0, 0, 0},
        {"Left: ten pixels", Qt::Key_Left, {}, false, Position, 104000, 0, 0, 0},
        {"Right: ten pixels", Qt::Key_Right, {}, false, Position, 106000, 0, 0, 0},
        {"Shift+Right: the end by a sample", Qt::Key_Right, Qt::ShiftModifier, false, Selection, 1000, 2001,
         0, 0},
        {"Shift+Left: the end by a sample", Qt::Key_Left, Qt::ShiftModifier, false, Selection, 1000, 1999, 0,
         0},
        {"Shift+Left: the begin by a sample", Qt::Key_Left, Qt::ShiftModifier, true, Selection, 999, 2000, 0,
         0},
        {"Shift+Right: the begin by a sample", Qt::Key_Right, Qt::ShiftModifier, true, Selection, 1001, 2000,
         0, 0},
        {"+ zooms in", Qt::Key_Plus, {}, false, Zoom, 0, 0, 50, 0},
        {"= zooms in too", Qt::Key_Equal, {}, false, Zoom, 0, 0, 50, 0},
        {"- zooms out around the position", Qt::Key_Minus, {}, false, Zoom, 0, 0, 200, 0},
        {"Z fits the selection", Qt::Key_Z, {}, false, Zoom, 0, 0, 2.2, 950},
        {"A is not a key of the view", Qt::Key_A, {}, false, Refused, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = makeView();
        v->setView(100000, 100);
        v->setPosition(105000, false);
        v->setSelection(1000, 2000);
        // [ makes the begin edge active, as the transport test shows. Without it, the end edge is
        // the active one.
        if (c.beginActive)
            v->handleKey(Qt::Key_BracketLeft, {});
        // The spies start after the setup, so signals from setPosition, setSelection and [ are not
        // counted.
        QSignalSpy moved(v.get(), &WaveView::positionPicked);
        QSignalSpy picked(v.get(), &WaveView::selectionPicked);
        const bool handled = v->handleKey(c.key, c.mods);
        EXPECT_EQ(handled, c.expect != Refused);
        EXPECT_EQ(moved.size(), c.expect == Position ? 1 : 0);
        EXPECT_EQ(picked.size(), c.expect == Selection ? 1 : 0);
        // The emptiness guard keeps first() from being read on an empty spy when the count check
        // above has already failed.
        if (c.expect == Position && !moved.isEmpty()) {
            EXPECT_EQ(moved.first().at(0).value<Frames>(), c.a);
        }
        if (c.expect == Selection) {
            EXPECT_EQ(v->selBegin(), c.a);
            EXPECT_EQ(v->selEnd(), c.b);
        }
        if (c.expect == Zoom) {
            EXPECT_DOUBLE_EQ(v->view().framesPerPixel, c.framesPerPixel);
            if (c.key == Qt::Key_Z) {
                EXPECT_DOUBLE_EQ(v->view().start, c.start);
            } else { // the position stays where it was on the screen
                // Before the zoom, 105000 stood at x (105000 - 100000) / 100 = 50.
                EXPECT_DOUBLE_EQ(v->view().xOf(105000), 50);
            }
        }
    }
}

TEST(WaveViewKeys, TransportKeysAskTheWindow) {
    auto v = makeView();
    QSignalSpy play(v.get(), &WaveView::playPauseRequested);
    QSignalSpy begin(v.get(), &WaveView::beginAtPositionRequested);
    QSignalSpy end(v.get(), &WaveView::endAtPositionRequested);
    EXPECT_TRUE(v->handleKey(Qt::Key_Space, {}));
    EXPECT_TRUE(v->handleKey(Qt::Key_BracketLeft, {}));
    EXPECT_EQ(v->activeEdge(), WaveView::Edge::Begin);
    EXPECT_TRUE(v->handleKey(Qt::Key_BracketRight, {}));
    EXPECT_EQ(v->activeEdge(), WaveView::Edge::End);
    EXPECT_EQ(play.size(), 1);
    EXPECT_EQ(begin.size(), 1);
    EXPECT_EQ(end.size(), 1);
    // Without a source the keys are left to the window.
    WaveView empty;
    EXPECT_FALSE(empty.handleKey(Qt::Key_Space, {}));
}

TEST(WaveViewKeys, MovingThePositionOutOfViewScrollsToIt) {
    auto v = makeView();
    v->setView(0, 10);
    v->setPosition(4990, false);
    // At 10 frames per pixel, 4990 is x 499, the last column of a view spanning 0 to 5000. Ten
    // pixels to the right is 5090, beyond the view's end.
    v->handleKey(Qt::Key_Right, {});
    v->setPosition(5090, false);
    EXPECT_LE(v->view().start, 5090);
    EXPECT_GT(v->view().end(), 5090);
}

// Peaks of two channels over 1000 blocks: channel 0 at +-0.8 for the first half and
// silent after it, channel 1 silent throughout.
std::shared_ptr<PeakData> halfLoud() {
    // Two interleaved channels over 1000 blocks. Each append adds kPeakBlock frames, and finish is
    // called once after the last one.
    auto peaks = std::make_shared<PeakData>(2, 44100, 1000 * PeakData::kPeakBlock);
    // One block of interleaved frames is reused for every append. Only the even indices, which
    // belong to channel 0, are rewritten, so channel 1 stays at zero.
    std::vector<float> block(2 * PeakData::kPeakBlock, 0.0F);
    for (int b = 0; b < 1000; ++b) {
        for (int i = 0; i < PeakData::kPeakBlock; ++i)
            block[2 * i] = b < 500 ? (i % 2 ? 0.8F : -0.8F) : 0.0F;
        peaks->append(block.data(), PeakData::kPeakBlock);
    }
    peaks->finish();
    return peaks;
}

// setSource resets the view to the whole 1000 blocks over 500 pixels, two blocks a pixel. That
// puts block 200 at x 100, block 400 at x 200 and block 600 at x 300.
TEST(WaveViewPaint, ColumnsBandAndPositionLine) {
    auto v = makeView(1000 * PeakData::kPeakBlock, 2);
    v->setPeaks(halfLoud());
    v->setSelection(200 * PeakData::kPeakBlock, 400 * PeakData::kPeakBlock); // x 100 to 200
    v->setPosition(600 * PeakData::kPeakBlock, false);                       // x 300
    const QImage img = render(*v);
    // The area below the ruler is split evenly between the two channel lanes; mid0 is the middle
    // row of channel 0's lane.
    const int laneTop = WaveView::kRulerHeight;
    const int laneHeight = (120 - laneTop) / 2; // 51
    const int mid0 = laneTop + laneHeight / 2;
    auto color = [&](int x, int y) { return img.pixelColor(x, y); };
    // The background colour is read at x 450, in the silent half and outside the band. The wave
    // colour is read at x 50, 15 rows above the middle of the loud lane.
    const QColor background = color(450, laneTop + 5);
    const QColor wave = color(50, mid0 - 15);
    EXPECT_NE(wave, background);
    // The loud half reaches 0.8 of the lane's half height on both sides, no further.
    const double amp = laneHeight / 2.0 - 1;
    // amp is the half height a full-scale sample would reach; with a 51-row lane it is 24.5. A
    // peak of 0.8 then reaches 19.6 rows from the middle, so 0.75 * amp (18.4) lies on the wave
    // and 0.9 * amp (22.05) lies beyond it.
    EXPECT_EQ(color(50, static_cast<int>(mid0 - 0.75 * amp)), wave);
    EXPECT_EQ(color(50, static_cast<int>(mid0 + 0.75 * amp)), wave);
    EXPECT_NE(color(50, static_cast<int>(mid0 - 0.9 * amp)), wave);
    // The quiet half and the silent channel show no swing.
    EXPECT_NE(color(450, mid0 - 5), wave);
    EXPECT_NE(color(50, laneTop + laneHeight + 8), wave);
    // The band lies behind columns 100 to 199 of both lanes.
    const QColor band = color(150, laneTop + laneHeight + 5);
    EXPECT_NE(band, background);
    EXPECT_EQ(color(198, laneTop + laneHeight + 5), band);
    EXPECT_NE(color(250, laneTop + laneHeight + 5), band);
    // The position line stands in column 300 from the ruler to the bottom.
    const QColor line = color(300, 110);
    EXPECT_NE(line, background);
    EXPECT_EQ(color(300, 2), line);
    EXPECT_NE(color(299, 110), line);
    EXPECT_NE(color(301, 110), line);
    // Nothing is left unpainted, and the ruler holds text.
    int dark = 0;
    // Any magenta pixel means part of the rectangle went unpainted. Pixels with lightness below
    // 128 in the ruler, above its last two rows, count as text, and more than 50 of them means
    // labels were drawn.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            ASSERT_NE(img.pixelColor(x, y), QColor(Qt::magenta)) << x << "," << y;
            if (y < WaveView::kRulerHeight - 2 && img.pixelColor(x, y).lightness() < 128)
                ++dark;
        }
    EXPECT_GT(dark, 50);
}

TEST(WaveViewPaint, SharpAtEveryPixelRatio) {
    for (const qreal dpr : {1.0, 1.5, 2.0, 3.0}) {
        SCOPED_TRACE(dpr);
        auto v = makeView(1000 * PeakData::kPeakBlock, 2);
        v->setPeaks(halfLoud());
        v->setSelection(200 * PeakData::kPeakBlock, 400 * PeakData::kPeakBlock);
        v->setPosition(600 * PeakData::kPeakBlock, false);
        const QImage img = render(*v, dpr);
        // Across the lanes every pixel is one of the few colours the view paints: no
        // blended edges from fills off the device grid.
        QSet<QRgb> colours;
        // Only rows below the ruler are collected, converted to device pixels as kRulerHeight *
        // dpr; the ruler and its text are left out of the count.
        for (int y = static_cast<int>(WaveView::kRulerHeight * dpr); y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                colours.insert(img.pixel(x, y));
        EXPECT_LE(colours.size(), 7);
        // The position line is as wide as a logical pixel rounds to, in whole device pixels.
        const int y = img.height() - 3;
        const QRgb line = img.pixel(static_cast<int>(300 * dpr), y);
        int width = 0;
        for (int x = static_cast<int>(295 * dpr); x < static_cast<int>(305 * dpr); ++x)
            width += img.pixel(x, y) == line;
        EXPECT_EQ(width, std::max(1, static_cast<int>(std::round(dpr))));
    }
}

TEST(WaveViewPaint, ZoomedInItDrawsEachSampleFromTheExactWindow) {
    auto v = std::make_unique<WaveView>();
    v->resize(kWidth, 120);
    // The spy is created before setSource, so it records requests from both calls; the last one is
    // for the final view.
    QSignalSpy wanted(v.get(), &WaveView::samplesWanted);
    v->setSource(1000, 44100, 1);
    // At 1/16 frame per pixel, 500 pixels show 31.25 frames, so a window from frame 0 needs at
    // least 32 whole frames.
    v->setView(0, 1.0 / 16);
    ASSERT_FALSE(wanted.isEmpty()) << "a view finer than the peaks asks for samples";
    EXPECT_EQ(wanted.last().at(0).value<Frames>(), 0);
    EXPECT_GE(wanted.last().at(1).value<Frames>(), 32);
    // The window holds 1000 mono samples alternating +0.5 and -0.5, starting at frame 0 and
    // covering the whole source.
    auto window = std::make_shared<SampleWindowReader::Window>();
    window->begin = 0;
    window->channels = 1;
    for (int i = 0; i < 1000; ++i)
        window->samples.push_back(i % 2 ? -0.5F : 0.5F);
    v->setSamples(window);
    const QImage img = render(*v);
    const int laneTop = WaveView::kRulerHeight;
    // With one channel, the lane takes all rows below the ruler. mid is its middle and amp is the
    // half height less one row, as in the two-lane test.
    const double mid = laneTop + (120 - laneTop) / 2.0;
    const double amp = (120 - laneTop) / 2.0 - 1;
    const QColor background = img.pixelColor(4, laneTop + 3);
    // Sample k is marked at x = (k + 0.5) * 16.
    for (int k = 0; k < 30; ++k) {
        const double value = k % 2 ? -0.5 : 0.5;
        // Sample 0 is marked at x 8 and sample 29 at x 472. The row is where the sample's value
        // reaches: above mid for +0.5 and below it for -0.5.
        const QPoint point(static_cast<int>((k + 0.5) * 16), static_cast<int>(std::floor(mid - value * amp)));
        EXPECT_NE(img.pixelColor(point), background) << "sample " << k;
        // The diagonal neighbour must also differ from the background, so each mark is more than a
        // single pixel.
        EXPECT_NE(img.pixelColor(point.x() + 1, point.y() + 1), background) << "sample " << k;
    }
}

} // namespace

namespace {

// Wherever the view stands and however deep the zoom, every ruler text lies wholly in the
// view, beside its own tick, and none overlaps the next; the view's last stretch of a
// long source among them, where the times are widest.
TEST(WaveViewPaint, RulerTextsStayInsideTheView) {
    // One hour at 44100 frames per second is 158760000 frames.
    constexpr Frames kHour = Frames{3600} * 44100;
    const struct {
        const char* name;
        double start; // frames; negative: from the end
        double framesPerPixel;
    } cases[] = {
        {"whole", 0, static_cast<double>(kHour) / kWidth},
        {"deepest, at the end", -kWidth / 16.0, 1.0 / 16},
        {"deepest, mid-way", 80169390, 1.0 / 16},
        {"a sample a pixel, at the end", -kWidth, 1},
        {"ten a pixel, at the end", -kWidth * 10.0, 10},
        {"a millisecond's tick just short of the edge", 44100.0 * 1.0 - kWidth / 16.0 + 2.0 / 16, 1.0 / 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = makeView(kHour);
        // A negative start is multiplied by framesPerPixel and counted back from kHour. "a sample
        // a pixel, at the end" gives kHour - 500, so that view ends at the source's end. In the
        // last case start is 44068.875, so frame 44100 falls at x (44100 - 44068.875) * 16 = 498,
        // two pixels short of the right edge.
        const double start = c.start < 0 ? static_cast<double>(kHour) + c.start * c.framesPerPixel : c.start;
        v->setView(start, c.framesPerPixel);
        const QRectF ruler(0, 0, kWidth, WaveView::kRulerHeight);
        // rulerLabels returns each tick in the given ruler rectangle with its x, its text and the
        // text's rectangle. An empty text marks a tick drawn without a label.
        const auto labels = v->rulerLabels(ruler);
        qreal lastRight = -1;
        int texts = 0;
        for (const auto& label : labels) {
            EXPECT_GE(label.tickX, 0);
            EXPECT_LE(label.tickX, kWidth);
            if (label.text.isEmpty())
                continue;
            ++texts;
            EXPECT_GE(label.textRect.left(), 0) << label.text.toStdString();
            EXPECT_LE(label.textRect.right(), kWidth) << label.text.toStdString();
            // The rectangle is at least as wide as the text's advance, so no label is cut short to
            // stay inside the view.
            EXPECT_GE(label.textRect.width(), QFontMetrics(v->font()).horizontalAdvance(label.text))
                << label.text.toStdString();
            // Labels come in order from left to right, and each one starts past where the previous
            // one ended, so none overlaps.
            EXPECT_GT(label.textRect.left(), lastRight) << label.text.toStdString();
            // Beside its tick, on one side or the other.
            EXPECT_TRUE(std::abs(label.textRect.left() - label.tickX) <= 4 ||
                        std::abs(label.textRect.right() - label.tickX) <= 4)
                << label.text.toStdString();
            lastRight = label.textRect.right();
        }
        // When the view has any ticks, at least one of them carries text.
        if (!labels.empty()) {
            EXPECT_GT(texts, 0);
        }
    }
}

// The view tells where it stands whenever that changes, for an overview to follow.
TEST(WaveViewKeys, TheViewSaysWhereItStands) {
    auto v = makeView();
    QSignalSpy moved(v.get(), &WaveView::viewMoved);
    // viewMoved carries start, end and source length. end is start + framesPerPixel * kWidth:
    // 250000 + 10 * 500 = 255000.
    v->setView(250000, 10);
    ASSERT_GE(moved.count(), 1);
    EXPECT_DOUBLE_EQ(moved.last().at(0).toDouble(), 250000);
    EXPECT_DOUBLE_EQ(moved.last().at(1).toDouble(), 250000 + 10.0 * kWidth);
    EXPECT_EQ(moved.last().at(2).toLongLong(), kLength);
    v->zoomAround(0, 2);
    // After zoomAround(0, 2) the span is 20 * 500 = 10000 frames, twice the earlier scale of 10.
    EXPECT_DOUBLE_EQ(moved.last().at(1).toDouble() - moved.last().at(0).toDouble(), 20.0 * kWidth);
    // Setting the same source again still reports the whole source, 0 to 1000000.
    v->setSource(kLength, 44100, 2);
    EXPECT_DOUBLE_EQ(moved.last().at(0).toDouble(), 0);
    EXPECT_DOUBLE_EQ(moved.last().at(1).toDouble(), kLength);
}

} // namespace

TEST(WaveViewPaint, ABandShowsItsNumberWholeOrNotAtAll) {
    const QFontMetrics metrics(QApplication::font());
    const QString label = QStringLiteral("13 Interview");
    const int whole = metrics.horizontalAdvance(label);
    const int number = metrics.horizontalAdvance(QStringLiteral("13"));
    const struct {
        int room;
        bool showsName;
        bool showsNumber;
    } cases[] = {{whole, true, true},
                 {whole - 1, false, true},
                 {number, false, true},
                 {number - 1, false, false},
                 {0, false, false}};
    for (const auto& c : cases) {
        // bandText returns the whole label if it fits in room pixels. Otherwise it returns the
        // leading number, alone or followed by a space and part of the rest, and if even the
        // number does not fit it returns nothing. Room equal to the label's advance shows all of
        // it, one pixel less loses the name, exactly the number's advance keeps the number, and
        // one pixel less than that leaves nothing.
        const QString shown = WaveView::bandText(label, c.room, metrics);
        SCOPED_TRACE(c.room);
        EXPECT_LE(metrics.horizontalAdvance(shown), std::max(c.room, 0));
        EXPECT_EQ(shown == label, c.showsName);
        if (c.showsNumber) {
            EXPECT_TRUE(shown == QStringLiteral("13") || shown.startsWith(QStringLiteral("13 ")))
                << shown.toStdString();
        } else {
            EXPECT_TRUE(shown.isEmpty()) << shown.toStdString();
        }
    }
}
