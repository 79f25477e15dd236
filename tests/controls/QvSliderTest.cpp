/*
 * Checks QvSlider's geometry, value mapping, keyboard and mouse handling, property storage and
 * painting, with positions measured in twips at 15 per pixel. Most tests build a slider through
 * MakeSlider, whose show() lets the control work out its track from the resize. For the default
 * 533-pixel width that is 7995 twips, with a track starting at 82 twips and 7830 long. Input tests
 * deliver events synchronously through SendMouse or QTest and record the raised signals with
 * QSignalSpy. Paint tests render through renderTo into an image from Render and probe single
 * pixels and blue runs with IsBlue and BlueRun.
 */
#include "controls/QvSlider.h"

#include "controls/PropertyBag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The main window's slider: 7995 x 510 twips, LargeChange 50.
constexpr int kWidthPx = 7995 / 15;

// Asks for 34 pixels of height, the height the control keeps whatever is requested; the default
// width is the main window's slider.
std::unique_ptr<QvSlider> MakeSlider(int widthPx = kWidthPx) {
    auto s = std::make_unique<QvSlider>();
    s->resize(widthPx, 34);
    s->show(); // delivers the resize that works out the geometry
    return s;
}

QImage Render(QvSlider& s) {
    // The magenta fill marks any pixel renderTo leaves untouched, so such a pixel cannot match any
    // colour the tests expect.
    QImage img(s.size(), QImage::Format_RGB32);
    img.fill(Qt::magenta);
    QPainter p(&img);
    s.renderTo(p);
    return img;
}

bool IsBlue(const QImage& img, int x, int y) {
    // valid() makes probes off the image, such as a marker's foot near the left edge, count as not
    // blue instead of reading outside it.
    return img.valid(x, y) && img.pixelColor(x, y) == QColor(0, 0, 255);
}

// Blue pixels of one column between two rows (inclusive).
int BlueRun(const QImage& img, int x, int y1, int y2) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        n += IsBlue(img, x, y);
    return n;
}

void SendMouse(QWidget& w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // button is the one that changed and buttons the state after the event, so a release passes
    // NoButton; the global point is mapped from the widget.
    QMouseEvent e(type, pos, w.mapToGlobal(pos), button, buttons, mods);
    // sendEvent delivers at once, so the value and the spies can be checked on the very next line.
    QApplication::sendEvent(&w, &e);
}

} // namespace

TEST(QvSliderGeometry, FixedHeightAndTrack) {
    auto s = MakeSlider();
    QSignalSpy resized(s.get(), &QvSlider::Resize);
    // The requested 100 pixels are ignored: the height stays 34, which is 510 twips. The track
    // leaves a 165-twip margin, 82 on the left and 7995 - 82 - 7830 = 83 on the right.
    s->resize(kWidthPx, 100);
    EXPECT_EQ(s->height(), 34);
    EXPECT_EQ(s->ScaleHeight(), 510);
    EXPECT_EQ(s->ScaleWidth(), 7995);
    EXPECT_EQ(s->TrackLeft(), 82);
    EXPECT_EQ(s->TrackLength(), 7830);

    // At 400 pixels the width is 6000 twips, so the track shrinks to 5835 with the same 165-twip
    // margin.
    s->resize(400, 34);
    EXPECT_EQ(s->TrackLength(), 6000 - 165);
    EXPECT_GE(resized.count(), 1);
}

TEST(QvSliderGeometry, NewControlHasNoTrackUntilResized) {
    // Without show() no resize has been handled, so the track length is still 0. The other checks
    // pin the defaults later tests rely on, such as Max 1000 and LargeChange 10.
    QvSlider s;
    EXPECT_EQ(s.TrackLength(), 0);
    EXPECT_FALSE(s.Dragging());
    EXPECT_EQ(s.LastUpX(), 0);
    EXPECT_EQ(s.Value(), 0);
    EXPECT_EQ(s.Max(), 1000);
    EXPECT_EQ(s.LargeChange(), 10);
    EXPECT_EQ(s.TickNumber(), 10);
    EXPECT_TRUE(s.ShowTicks());
    EXPECT_EQ(s.BackColor(), 15916757u);
    EXPECT_EQ(s.ForeColor(), 0x80000012u);
}

TEST(QvSliderValue, FromX) {
    auto s = MakeSlider();
    struct Case {
        qint32 max;
        double x;
        qint32 value;
    };
    const Case cases[] = {
        {1000, 3997, 500},    // (3997 - 82) * 1000 / 7830
        {1000, 82, 0},        // the track's left end
        {1000, 50, 0},        // left of TrackLeft
        {1000, 7912, 1000},   // TrackLeft + TrackLength
        {1000, 9000, 1000},   // right of the track
        {1000, 3990, 499},    // 499.1
        {10, 82 + 1957.5, 2}, // 2.5: halves go to the even neighbour
        {10, 82 + 2740.5, 4}, // 3.5
        {10, 82 + 2740.4, 3},
    };
    for (const Case& c : cases) {
        // Only Max changes between cases and the track stays at 82 plus 7830. A value is therefore
        // (x - 82) * Max / 7830, rounded and kept within 0..Max.
        s->setMax(c.max);
        EXPECT_EQ(s->ValueFromX(c.x), c.value) << "x " << c.x << " max " << c.max;
    }
}

TEST(QvSliderValue, SetterClampsMaxFirstThenMin) {
    struct Case {
        qint32 min, max, set, stored;
    };
    const Case cases[] = {
        {0, 1000, 1500, 1000}, {0, 1000, -5, 0}, {0, 1000, 437, 437},
        {10, 5, 7, 10},        {10, 5, 100, 10}, {10, 5, -100, 10},
    };
    auto s = MakeSlider();
    for (const Case& c : cases) {
        // Each case sets both bounds before the value. With Min 10 above Max 5, the value 7 is
        // first cut to 5 by Max and then raised to 10 by Min. The value -100 passes Max unchanged
        // and Min raises it to 10, so every such case stores 10.
        s->setMin(c.min);
        s->setMax(c.max);
        s->setValue(c.set);
        EXPECT_EQ(s->Value(), c.stored) << c.min << ".." << c.max << " set " << c.set;
    }
}

TEST(QvSliderValue, LoweringMaxKeepsValueAndMinIsOnlyABound) {
    auto s = MakeSlider();
    s->setValue(800);
    // Lowering Max does not pull an existing value down; only setValue clamps.
    s->setMax(500);
    EXPECT_EQ(s->Value(), 800);
    s->setMax(1000);
    s->setMin(100);
    // The left end still stands for 0, so a press there gives Min, not a lower value.
    EXPECT_EQ(s->ValueFromX(82), 100);
    // 783 twips right of the left end maps to 783 * 1000 / 7830 = 100, the same as Min. So Min
    // clamps the mapped value and does not shift the scale, and 20 percent of the track still
    // gives 200.
    EXPECT_EQ(s->ValueFromX(82 + 783), 100);
    EXPECT_EQ(s->ValueFromX(82 + 7830.0 * 0.2), 200);
}

TEST(QvSliderInput, Keys) {
    struct Case {
        Qt::Key key;
        qint32 start;
        qint32 expected;
        qint16 keyCode;
    };
    // LargeChange 10, SmallChange 1, range 0..1000.
    const Case cases[] = {
        {Qt::Key_PageUp, 5, 0, 33},        {Qt::Key_PageUp, 500, 490, 33},   {Qt::Key_PageUp, 10, 0, 33},
        {Qt::Key_PageDown, 995, 1000, 34}, {Qt::Key_PageDown, 500, 510, 34}, {Qt::Key_Left, 500, 499, 37},
        {Qt::Key_Left, 0, 0, 37},          {Qt::Key_Right, 1000, 1000, 39},  {Qt::Key_Right, 999, 1000, 39},
        {Qt::Key_Home, 500, 500, 36},      {Qt::Key_End, 500, 500, 35},      {Qt::Key_Up, 500, 500, 38},
        {Qt::Key_Down, 500, 500, 40},
    };
    // PageUp from 5 and from 10 stops at 0, and PageDown from 995 stops at 1000. Home, End, Up and
    // Down leave the value as it is.
    auto s = MakeSlider();
    for (const Case& c : cases) {
        s->setValue(c.start);
        // The spies are made afresh for each case, so each count covers one keyClick: one KeyDown
        // with shift state 0, one KeyUp, and no KeyPress for these keys.
        QSignalSpy down(s.get(), &QvSlider::KeyDown);
        QSignalSpy up(s.get(), &QvSlider::KeyUp);
        QSignalSpy press(s.get(), &QvSlider::KeyPress);
        QTest::keyClick(s.get(), c.key);
        EXPECT_EQ(s->Value(), c.expected) << "key " << c.keyCode << " from " << c.start;
        ASSERT_EQ(down.count(), 1);
        EXPECT_EQ(down.at(0).at(0).value<qint16>(), c.keyCode);
        EXPECT_EQ(down.at(0).at(1).value<qint16>(), 0);
        ASSERT_EQ(up.count(), 1);
        EXPECT_EQ(up.at(0).at(0).value<qint16>(), c.keyCode);
        EXPECT_EQ(press.count(), 0);
    }
}

TEST(QvSliderInput, KeyStepBoundsAndModifiers) {
    auto s = MakeSlider();
    s->setLargeChange(50);
    s->setMin(20);
    s->setValue(60);
    QTest::keyClick(s.get(), Qt::Key_PageUp);
    // 60 - 50 = 10 lies below Min 20, so PageUp stops at Min.
    EXPECT_EQ(s->Value(), 20);
    // A step past the 32-bit range stops at the bound instead of wrapping round.
    s->setLargeChange(std::numeric_limits<qint32>::max());
    s->setValue(500);
    QTest::keyClick(s.get(), Qt::Key_PageDown);
    // 500 plus the largest qint32 would overflow; the result is held at Max 1000 instead.
    EXPECT_EQ(s->Value(), 1000);

    QSignalSpy down(s.get(), &QvSlider::KeyDown);
    QSignalSpy press(s.get(), &QvSlider::KeyPress);
    // keyClick with modifiers presses Shift and Control before A, so three KeyDowns arrive. A's
    // KeyDown carries shift state 3, while a move with Shift alone reports 1, as the drag test
    // below shows.
    QTest::keyClick(s.get(), Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier);
    // The modifier keys go down first, each with its own code.
    ASSERT_EQ(down.count(), 3);
    EXPECT_EQ(down.at(0).at(0).value<qint16>(), 16);
    EXPECT_EQ(down.at(1).at(0).value<qint16>(), 17);
    EXPECT_EQ(down.at(2).at(0).value<qint16>(), 65);
    EXPECT_EQ(down.at(2).at(1).value<qint16>(), 3);
    QTest::keyClick(s.get(), 'x');
    // Two presses are counted: one KeyPress from the A click and one from 'x'.
    ASSERT_EQ(press.count(), 2);
    EXPECT_EQ(press.at(1).at(0).value<qint16>(), 'x');
}

TEST(QvSliderInput, ClickTakesItsValueFromTheRelease) {
    auto s = MakeSlider();
    std::vector<QString> order;
    QObject::connect(s.get(), &QvSlider::MouseDown, [&](qint16 b, qint16, float x, float) {
        order.push_back(QString("down %1 %2").arg(b).arg(x));
    });
    QObject::connect(s.get(), &QvSlider::MouseUp, [&](qint16 b, qint16, float x, float) {
        order.push_back(QString("up %1 %2").arg(b).arg(x));
    });
    QObject::connect(s.get(), &QvSlider::Click,
                     [&] { order.push_back(QString("click %1").arg(s->Value())); });

    // The point is 3997 twips across, the middle of the track, given in pixels.
    const QPointF at(3997.0 / 15, 10);
    SendMouse(*s, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(s->Dragging());
    // The press alone starts a drag but leaves the value at 0.
    EXPECT_EQ(s->Value(), 0);
    SendMouse(*s, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(s->Dragging());
    EXPECT_EQ(s->LastUpX(), 3997);
    // The value comes from the release point: (3997 - 82) * 1000 / 7830 = 500. The signals carry
    // twips, and Click follows MouseUp with the new value.
    EXPECT_EQ(s->Value(), 500);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], "down 1 3997");
    EXPECT_EQ(order[1], "up 1 3997");
    EXPECT_EQ(order[2], "click 500");

    // The edges: left of TrackLeft gives Min, right of the track's end Max.
    const std::pair<double, qint32> edges[] = {{30, 0}, {7950, 1000}, {82 + 7830.0 * 0.25, 250}};
    // The right button also sets the value; x is in twips and is divided by 15 for the event. 30
    // lies left of 82, and 7950 lies past the track's end at 7912.
    for (const auto& [x, expected] : edges) {
        SendMouse(*s, QEvent::MouseButtonPress, QPointF(x / 15, 5), Qt::RightButton, Qt::RightButton);
        SendMouse(*s, QEvent::MouseButtonRelease, QPointF(x / 15, 5), Qt::RightButton, Qt::NoButton);
        EXPECT_EQ(s->Value(), expected) << "x " << x;
    }
}

TEST(QvSliderInput, DragFollowsThePointerAlsoOutside) {
    auto s = MakeSlider();
    QSignalSpy moves(s.get(), &QvSlider::MouseMove);
    QSignalSpy clicks(s.get(), &QvSlider::Click);

    // Without a button down a move changes nothing but still reaches the container.
    SendMouse(*s, QEvent::MouseMove, QPointF(300, 12), Qt::NoButton, Qt::NoButton, Qt::ShiftModifier);
    EXPECT_EQ(s->Value(), 0);
    // The arguments are button, shift, x and y. A point of 300 by 12 pixels reaches the handler as
    // 4500 by 180 twips, with button 0 and Shift reported as 1.
    ASSERT_EQ(moves.count(), 1);
    EXPECT_EQ(moves.at(0).at(0).value<qint16>(), 0);
    EXPECT_EQ(moves.at(0).at(1).value<qint16>(), 1);
    EXPECT_FLOAT_EQ(moves.at(0).at(2).toFloat(), 4500);
    EXPECT_FLOAT_EQ(moves.at(0).at(3).toFloat(), 180);

    // The press at 10 pixels changes nothing. The move with the left button held sets the value
    // from its x, and MouseMove now reports button 1.
    SendMouse(*s, QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton);
    SendMouse(*s, QEvent::MouseMove, QPointF(3997.0 / 15, 10), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(s->Value(), 500);
    EXPECT_EQ(moves.at(1).at(0).value<qint16>(), 1);
    // Past the right end and far below the slider: Qt keeps sending the moves here.
    SendMouse(*s, QEvent::MouseMove, QPointF(700, 200), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(s->Value(), 1000);
    // Negative coordinates clamp the value to 0.
    SendMouse(*s, QEvent::MouseMove, QPointF(-40, -50), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(s->Value(), 0);
    SendMouse(*s, QEvent::MouseMove, QPointF(1000, 20), Qt::NoButton, Qt::LeftButton);
    // Released outside: no click, the value stays where the drag left it.
    SendMouse(*s, QEvent::MouseButtonRelease, QPointF(1000, 20), Qt::LeftButton, Qt::NoButton);
    // LastUpX is the release x in twips: 1000 * 15 = 15000. The release lies outside the control,
    // so no Click comes and the value keeps the 1000 from the last move.
    EXPECT_FALSE(s->Dragging());
    EXPECT_EQ(s->LastUpX(), 15000);
    EXPECT_EQ(s->Value(), 1000);
    EXPECT_EQ(clicks.count(), 0);
}

TEST(QvSliderInput, DoubleClickRaisesDblClickInsteadOfASecondPress) {
    auto s = MakeSlider();
    QSignalSpy downs(s.get(), &QvSlider::MouseDown);
    QSignalSpy ups(s.get(), &QvSlider::MouseUp);
    QSignalSpy clicks(s.get(), &QvSlider::Click);
    QSignalSpy dbl(s.get(), &QvSlider::DblClick);
    // The sequence is press, release, double-click, release. The double-click event raises
    // DblClick, not MouseDown, so there is one MouseDown, two MouseUps and one Click.
    const QPointF at(100, 10);
    SendMouse(*s, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    SendMouse(*s, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    SendMouse(*s, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    SendMouse(*s, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(downs.count(), 1);
    EXPECT_EQ(ups.count(), 2);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(dbl.count(), 1);
}

TEST(QvSliderInput, DisabledTakesNoInput) {
    auto s = MakeSlider();
    s->setEnabled(false);
    // setValue still works on a disabled slider. Only the key and the click at x 500, inside the
    // 533-pixel width, must leave the value at 300 and raise no KeyDown.
    s->setValue(300);
    QSignalSpy down(s.get(), &QvSlider::KeyDown);
    QTest::keyClick(s.get(), Qt::Key_PageDown);
    QTest::mouseClick(s.get(), Qt::LeftButton, {}, QPoint(500, 10));
    EXPECT_EQ(s->Value(), 300);
    EXPECT_EQ(down.count(), 0);
}

TEST(QvSliderStorage, ReadsKeysInAnyCaseAndTakesValuesAsTheyAre) {
    PropertyBag bag;
    // Keys are written in mixed case. Value 2000 lies above Max 1000 and SelStart is negative, yet
    // both read back unchanged. Keys absent from the bag keep their defaults, as SmallChange,
    // TickNumber and ForeColor show.
    bag.WriteProperty("backcolor", 15916757);
    bag.WriteProperty("largechange", 50);
    bag.WriteProperty("VALUE", 2000);
    bag.WriteProperty("Max", 1000);
    bag.WriteProperty("selstart", -10);
    bag.WriteProperty("font", QFont("Tahoma", 9));
    auto s = MakeSlider();
    s->ReadProperties(bag);
    EXPECT_EQ(s->Value(), 2000);
    EXPECT_EQ(s->LargeChange(), 50);
    EXPECT_EQ(s->SelStart(), -10);
    EXPECT_EQ(s->SmallChange(), 1);
    EXPECT_EQ(s->TickNumber(), 10);
    EXPECT_EQ(s->BackColor(), 15916757u);
    EXPECT_EQ(s->ForeColor(), 0x80000012u);
    EXPECT_EQ(s->font().family(), "Tahoma");

    PropertyBag out;
    // WriteProperties leaves out values at their defaults: BackColor is absent because 15916757 is
    // also its default.
    s->WriteProperties(out);
    EXPECT_EQ(out.ReadProperty("value").toInt(), 2000);
    EXPECT_EQ(out.ReadProperty("LargeChange").toInt(), 50);
    EXPECT_EQ(out.ReadProperty("SelStart").toInt(), -10);
    EXPECT_FALSE(out.Contains("TickNumber")); // at its default
    EXPECT_FALSE(out.Contains("BackColor"));

    // InitProperties puts the values read from the bag back to their defaults.
    s->InitProperties();
    EXPECT_EQ(s->Value(), 0);
    EXPECT_EQ(s->LargeChange(), 10);
    EXPECT_EQ(s->SelStart(), 0);
}

TEST(QvSliderStorage, PropertyBagComparesNamesWithoutCase) {
    PropertyBag bag;
    // A second write under a different case replaces the value but keeps the first spelling as the
    // key. The third argument to WriteProperty is a default, and a value equal to it is not
    // stored, so Max is absent. ReadProperty returns its second argument for a missing name.
    bag.WriteProperty("BackColor", 1);
    bag.WriteProperty("backcolor", 2);
    bag.WriteProperty("Max", 1000, 1000);
    EXPECT_EQ(bag.Keys(), QStringList{"BackColor"});
    EXPECT_EQ(bag.ReadProperty("BACKCOLOR").toInt(), 2);
    EXPECT_EQ(bag.ReadProperty("Missing", 7).toInt(), 7);
}

TEST(QvSliderPaint, ThumbPosition) {
    struct Case {
        qint32 min, value, thumbX;
    };
    // With Min 0, ThumbX is Value * 7830 / 1000 rounded: 1 gives 7.83, so 8, and 500 gives 3915.
    const Case cases[] = {{0, 0, 0}, {0, 1000, 7830}, {0, 500, 3915},
                          {0, 1, 8}, {100, 100, 0},   {100, 150, 1174}};
    auto s = MakeSlider();
    for (const Case& c : cases) {
        s->setMin(c.min);
        s->setValue(c.value);
        const QImage img = Render(*s);
        EXPECT_EQ(s->ThumbX(), c.thumbX) << "value " << c.value;
        // The thumb's left pixel column is its twip position divided by 15; the probes sit at
        // fixed offsets from it.
        const int left = c.thumbX / 15;
        // The green cap's top edge spans the thumb's columns 1 to 9; its point is column 5, row 20.
        EXPECT_EQ(img.pixelColor(left + 1, 2), QColor(33, 184, 31)) << "value " << c.value;
        EXPECT_EQ(img.pixelColor(left + 9, 2), QColor(33, 184, 31));
        EXPECT_EQ(img.pixelColor(left + 5, 20), QColor(33, 184, 31));
        EXPECT_EQ(img.pixelColor(left + 4, 20), QColor(213, 222, 242));
        EXPECT_EQ(img.pixelColor(left + 5, 10), QColor(212, 211, 225));
    }
}

TEST(QvSliderPaint, TrackBackgroundAndTicks) {
    auto s = MakeSlider();
    // The groove rows keep their own colours whatever BackColor is; only row 31, below the
    // picture, takes it.
    s->setBackColor(RgbValue(250, 200, 0));
    s->setSelStart(-1); // no begin marker over the first tick
    s->setValue(500);
    QImage img = Render(*s);
    // The groove: grey top edge, white, the low line, white; below it the picture's own background.
    EXPECT_EQ(img.pixelColor(200, 3), QColor(157, 156, 153));
    EXPECT_EQ(img.pixelColor(200, 4), QColor(255, 255, 255));
    EXPECT_EQ(img.pixelColor(200, 18), QColor(255, 255, 255));
    EXPECT_EQ(img.pixelColor(200, 19), QColor(240, 237, 224));
    EXPECT_EQ(img.pixelColor(200, 25), QColor(213, 222, 242));
    EXPECT_EQ(img.pixelColor(0, 10), QColor(152, 151, 148));           // the darker left end
    EXPECT_EQ(img.pixelColor(kWidthPx - 1, 3), QColor(213, 222, 242)); // the right end's corner
    // Below the picture the surface is cleared to BackColor.
    EXPECT_EQ(img.pixelColor(200, 31), QColor(250, 200, 0));

    // TickNumber 10: spacing 783, marks at 82 + 783 i, 100 twips high on the bottom edge.
    for (int i = 0; i <= 10; ++i) {
        // The spacing is 7830 / 10 = 783. Each mark is 7 pixels tall, rows 27 to 33, and one pixel
        // wide.
        const int x = (82 + 783 * i) / 15;
        EXPECT_EQ(BlueRun(img, x, 0, 33), 7) << "tick " << i;
        EXPECT_TRUE(IsBlue(img, x, 27));
        EXPECT_FALSE(IsBlue(img, x, 26));
        EXPECT_FALSE(IsBlue(img, x + 1, 30));
    }
    // The last mark lands on the track's end, 7912 twips, which is pixel 527.
    EXPECT_EQ((82 + 783 * 10) / 15, 7912 / 15);

    s->setTickNumber(7); // spacing 1119 (1118.57 rounded), the last mark at 7915
    img = Render(*s);
    int marks = 0;
    // Row 31 crosses every mark once: 8 marks for i = 0 to 7, the last at 82 + 7 * 1119 = 7915.
    for (int x = 0; x < kWidthPx; ++x)
        marks += IsBlue(img, x, 31);
    EXPECT_EQ(marks, 8);
    EXPECT_TRUE(IsBlue(img, 7915 / 15, 31));
    EXPECT_TRUE(IsBlue(img, (82 + 1119 * 3) / 15, 31));

    s->setShowTicks(false);
    img = Render(*s);
    for (int x = 0; x < kWidthPx; ++x)
        ASSERT_FALSE(IsBlue(img, x, 31)) << x;
}

TEST(QvSliderPaint, MarkersAndBand) {
    struct Case {
        qint32 selStart, selLength;
        int beginPx; // column of the begin marker's upright, -1 when none
        int endPx;   // column of the end marker's upright and the band's right edge, -1 when none
        int bandLeftPx;
    };
    // A begin marker sits at 82 + SelStart * 7.83 twips, so 200 gives 1648; the end sits at
    // SelStart + SelLength, so 500 gives 3997. With 900 + 200 = 1100 past Max the case expects no
    // end marker and no band. With -10 there is no begin marker, yet the band still starts at 82 -
    // 78.3.
    const Case cases[] = {
        {200, 0, 1648 / 15, -1, -1},           {200, 300, 1648 / 15, 3997 / 15, 1648 / 15},
        {900, 200, (82 + 7047) / 15, -1, -1},  {-10, 100, -1, int(82 + 704.7) / 15, int(82 - 78.3) / 15},
        {0, 900, 82 / 15, 7129 / 15, 82 / 15},
    };
    auto s = MakeSlider();
    // Ticks are off and the thumb is at the right end, so blue in the lower rows comes only from
    // the markers, and the thumb keeps clear of them.
    s->setShowTicks(false);
    s->setValue(1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "SelStart " << c.selStart << " SelLength " << c.selLength);
        s->setSelStart(c.selStart);
        s->setSelLength(c.selLength);
        const QImage img = Render(*s);
        std::vector<int> uprights;
        // An upright is a column whose 12 pixels in rows 22 to 33 are all blue.
        for (int x = 0; x < kWidthPx; ++x)
            if (BlueRun(img, x, 22, 33) == 12)
                uprights.push_back(x);
        std::vector<int> expected;
        if (c.beginPx >= 0)
            expected.push_back(c.beginPx);
        if (c.endPx >= 0)
            expected.push_back(c.endPx);
        EXPECT_EQ(uprights, expected);
        if (c.beginPx >= 0) {
            // The foot runs 80 twips to the left on row 32; the slope ends at the bottom left.
            EXPECT_TRUE(IsBlue(img, c.beginPx - 5, 32));
            EXPECT_FALSE(IsBlue(img, c.beginPx + 1, 32));
            EXPECT_TRUE(IsBlue(img, c.beginPx - 6, 33) || IsBlue(img, c.beginPx - 5, 33) ||
                        IsBlue(img, c.beginPx - 4, 33));
        }
        if (c.endPx >= 0) {
            EXPECT_TRUE(IsBlue(img, c.endPx + 5, 32));
            EXPECT_FALSE(IsBlue(img, c.endPx - 1, 32));
            // The band: rows 5 to 17 inside the groove, from XS to XE.
            for (int x : {c.bandLeftPx, (c.bandLeftPx + c.endPx) / 2, c.endPx}) {
                EXPECT_EQ(BlueRun(img, x, 0, 21), 13) << "x " << x;
                EXPECT_TRUE(IsBlue(img, x, 5));
                EXPECT_TRUE(IsBlue(img, x, 17));
            }
            EXPECT_FALSE(IsBlue(img, c.endPx + 1, 10));
            if (c.bandLeftPx > 0) {
                EXPECT_FALSE(IsBlue(img, c.bandLeftPx - 1, 10));
            }
        } else {
            // Without an end marker no band is drawn. The last 11 columns are skipped because the
            // thumb sits there at value 1000, from pixel 7830 / 15 = 522.
            for (int x = 0; x < kWidthPx - 11; ++x)
                ASSERT_FALSE(IsBlue(img, x, 10)) << x;
        }
    }
}

TEST(QvSliderPaint, WidgetPaintRaisesPaint) {
    auto s = MakeSlider();
    s->setSelStart(200);
    s->setSelLength(300);
    QSignalSpy painted(s.get(), &QvSlider::Paint);
    // grab() runs the widget's own paint, which raises Paint and must give the same pixels as
    // renderTo.
    const QImage shot = s->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_GE(painted.count(), 1);
    EXPECT_EQ(shot, Render(*s));
}

// The stretch a zoomed view shows: a bar under the groove along the thumb's track, a few
// pixels wide at least, and none for the whole or for nothing.
TEST(QvSliderGeometry, ViewStretchBarLiesUnderThePositionsItStandsFor) {
    auto s = MakeSlider();
    s->resize(kWidthPx, 34);
    // Gives the pixel x of the thumb's middle for a value, setting that value as it goes.
    const auto thumbMiddleAt = [&](int value) {
        s->setValue(value);
        return (s->ThumbX() + QvSlider::kThumbWidthTwips / 2.0) / QvSlider::kTwipsPerPixel;
    };
    // Before any setViewStretch there is no bar.
    EXPECT_TRUE(s->viewStretchRect(kWidthPx).isEmpty());
    const struct {
        double from, to;
        bool shown;
    } cases[] = {{0, 1, false},       {0.5, 0.5, false}, {0.7, 0.2, false}, {0.25, 0.75, true},
                 {0.5, 0.5001, true}, {0, 0.01, true},   {0.999, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        // A full range, an empty range or a reversed one shows no bar, while even a stretch of
        // 0.0001 does, at least 6 pixels wide. The bar's middle must lie within 2.5 pixels of the
        // point midway between the thumb centres at from and to. Those fractions are scaled by
        // 1000 and truncated.
        s->setViewStretch(c.from, c.to);
        const QRect bar = s->viewStretchRect(kWidthPx);
        EXPECT_EQ(!bar.isEmpty(), c.shown);
        if (!c.shown)
            continue;
        EXPECT_GE(bar.width(), 6);
        EXPECT_NEAR(
            (bar.left() + bar.right() + 1) / 2.0,
            (thumbMiddleAt(static_cast<int>(c.from * 1000)) + thumbMiddleAt(static_cast<int>(c.to * 1000))) /
                2,
            2.5);
        EXPECT_GE(bar.top(), 0);
        EXPECT_LT(bar.bottom(), s->height());
    }
    // It is painted (the thumb away from it).
    s->setValue(0);
    s->setViewStretch(0.25, 0.75);
    QImage img(s->size(), QImage::Format_RGB32);
    QPainter p(&img);
    s->renderTo(p);
    p.end();
    const QRect bar = s->viewStretchRect(kWidthPx);
    EXPECT_EQ(img.pixelColor(bar.center()), QColor(40, 90, 170));
}
