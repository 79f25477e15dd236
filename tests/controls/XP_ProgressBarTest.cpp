/*
 * Exercises a progress bar control that paints into an off-screen picture, its Buffer, in one of
 * several drawing styles numbered by setScrolling, with colours kept as packed RGB values. MakeBar
 * builds a shown 535 x 21 bar in a fixed green and a style. Each test then sets Value, ShowText,
 * Orientation, Image or BrushStyle and reads pixels straight from Buffer, which is already redrawn
 * when the setter returns. Other tests check the colour arithmetic, the line and gradient
 * primitives, property bag storage, copies out of the buffer, and renderTo, which paints the same
 * picture into any painter at any pixel ratio.
 */
#include "controls/XP_ProgressBar.h"

#include "controls/PropertyBag.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QSet>
#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The main window's bar: 535 x 21 px, RgbValue(131, 174, 118).
constexpr int kW = 535;
// Width and height of the bar most of these tests use.
constexpr int kH = 21;
// The packed colour that ColorIsStoredAsRgb reads back as RgbValue(131, 174, 118), the green
// expected in filled pixels.
constexpr OleColor kGreen = 7777923;

// Reference colours for the empty track, the gaps and the caption text.
const QColor kWhiteQ(255, 255, 255);
const QColor kBlackQ(0, 0, 0);

// The bar is shown before colour and style are set. Each setter redraws the buffer, so by return
// it already holds that style at the default Value of 0.
std::unique_ptr<XP_ProgressBar> MakeBar(int scrolling = 0, int w = kW, int h = kH) {
    auto bar = std::make_unique<XP_ProgressBar>();
    bar->resize(w, h);
    bar->show();
    bar->setColor(kGreen);
    bar->setScrolling(scrolling);
    return bar;
}

// Reads the off-screen picture, not the screen. The buffer can be wider than the bar, so only
// coordinates inside the bar's size mean anything.
QColor Px(const XP_ProgressBar& bar, int x, int y) {
    return bar.Buffer().pixelColor(x, y);
}
QColor Q(OleColor c) {
    return ToQColor(c);
}

// How many pixels of a rectangle have a colour.
int CountColour(const XP_ProgressBar& bar, QRect r, const QColor& c) {
    // Both ends of the rectangle are included, because QRect's right() and bottom() are its last
    // column and row.
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += Px(bar, x, y) == c;
    return n;
}

// The caption's whole rectangle (the two-tone styles leave TextRect cut at the fill's edge).
QRect TextRectOf(const XP_ProgressBar& bar, const QString& text) {
    const auto t = bar.TextRect();
    return QRect(t.left, t.top, QFontMetrics(bar.font()).horizontalAdvance(text), t.bottom - t.top);
}

} // namespace

TEST(XP_ProgressBarProperties, NewControl) {
    XP_ProgressBar bar;
    EXPECT_EQ(bar.Value(), 0);
    EXPECT_EQ(bar.Max(), 100);
    EXPECT_EQ(bar.Min(), 0);
    EXPECT_EQ(bar.Orientation(), 0);
    EXPECT_EQ(bar.Scrolling(), 0);
    EXPECT_FALSE(bar.ShowText());
    EXPECT_TRUE(bar.Image().isNull());
    // hwnd returns the widget itself.
    EXPECT_EQ(bar.hwnd(), &bar);
    // The default colour is the palette's highlight, already translated to a plain RGB value
    // rather than kept as a system colour.
    EXPECT_EQ(bar.Color(), FromQColor(bar.palette().color(QPalette::Highlight)));
    EXPECT_FALSE(IsSystemColor(bar.Color()));
}

// Percent is Value * 100 / Max rounded half to even, and Value reads back as Percent * Max / 100.
// 45 of 200 gives 22.5, stored as 22, so Value then reads 22 * 200 / 100 = 44. 455 of 1000 gives
// 45.5, which rounds to 46, so Value reads 460.
TEST(XP_ProgressBarProperties, ValueAndPercent) {
    struct Case {
        qint32 max, value, percent, readBack;
    };
    const Case cases[] = {
        {100, 45, 45, 45},    {200, 45, 22, 44},    // 22.5 rounds to the even 22
        {200, 3, 2, 4},       {200, 1, 0, 0},       // 1.5 to 2, 0.5 to 0
        {1000, 455, 46, 460}, {100, 150, 100, 100}, // drawing lowers Percent to 100
        {100, -5, -5, -5},                          // but does not raise it to 0
    };
    // One bar serves all cases. Max is set before Value each time, so the percentage uses that
    // case's range.
    auto bar = MakeBar();
    for (const Case& c : cases) {
        bar->setMax(c.max);
        bar->setValue(c.value);
        EXPECT_EQ(bar->Percent(), c.percent) << c.value << " of " << c.max;
        EXPECT_EQ(bar->Value(), c.readBack) << c.value << " of " << c.max;
    }
}

TEST(XP_ProgressBarProperties, ColorIsStoredAsRgb) {
    auto bar = MakeBar();
    // 0x8000000D is a system colour; setColor stores its translation, here the palette's
    // highlight.
    bar->setColor(0x8000000D);
    EXPECT_EQ(bar->Color(), FromQColor(bar->palette().color(QPalette::Highlight)));
    bar->setColor(kGreen);
    EXPECT_EQ(bar->Color(), RgbValue(131, 174, 118));
}

// LightenColor(c, a) moves each channel toward 255 by a / 255 of the remaining distance and drops
// the fraction. Red at a 150 is 131 + 124 * 150 / 255 = 203.9, stored as 203. a 0 leaves c
// unchanged and a 255 gives white.
TEST(XP_ProgressBarColours, LightenAndBlend) {
    const OleColor c = RgbValue(131, 174, 118);
    struct Lighten {
        qint32 a;
        OleColor expected;
    };
    const Lighten lightens[] = {
        {150, RgbValue(203, 221, 198)}, {0, c},
        {255, RgbValue(255, 255, 255)}, {100, RgbValue(179, 205, 171)},
        {220, RgbValue(237, 243, 236)},
    };
    for (const Lighten& l : lightens)
        EXPECT_EQ(XP_ProgressBar::LightenColor(c, l.a), l.expected) << "a " << l.a;

    XP_ProgressBar bar;
    struct Blend {
        OleColor c1, c2;
        qint32 w;
        OleColor expected;
    };
    // BlendColors(c1, c2, w) weights c1 by w / 255 and c2 by the rest, rounding to the nearest
    // value. Blue with black at 200 is 118 * 200 / 255 = 92.5, stored as 93. w 255 gives c1 and w
    // 0 gives c2.
    const Blend blends[] = {
        {c, RgbValue(0, 0, 0), 200, RgbValue(103, 136, 93)},
        {c, RgbValue(0, 0, 0), 255, c},
        {c, RgbValue(255, 255, 255), 0, RgbValue(255, 255, 255)},
        {c, RgbValue(0, 0, 0), 100, RgbValue(51, 68, 46)},
        {RgbValue(192, 192, 192), RgbValue(0, 0, 0), 255, RgbValue(192, 192, 192)},
    };
    for (const Blend& b : blends)
        EXPECT_EQ(bar.BlendColors(b.c1, b.c2, b.w), b.expected) << "w " << b.w;
    // System colours are translated before blending.
    EXPECT_EQ(bar.BlendColors(0x8000000D, RgbValue(0, 0, 0), 255), bar.TranslateColor(0x8000000D));
}

// The bar is made inside a shown parent. Its first buffer may already be wider than 100, so later
// sizes are taken relative to that width.
TEST(XP_ProgressBarBuffer, GrowsButNeverShrinks) {
    QWidget parent;
    parent.resize(400, 100);
    parent.show();
    auto bar = std::make_unique<XP_ProgressBar>(&parent);
    EXPECT_TRUE(bar->UseBuffer());
    EXPECT_EQ(bar->hdc(), &bar->Buffer());
    bar->show();
    bar->resize(100, 20);
    const QSize first(bar->BufferWidth(), bar->BufferHeight());
    EXPECT_GE(first.width(), 100);
    // Widening the bar by 100 past the buffer makes the buffer grow to exactly the new width.
    bar->resize(first.width() + 100, 20);
    EXPECT_EQ(bar->BufferWidth(), first.width() + 100);
    EXPECT_EQ(bar->BufferHeight(), 20);
    EXPECT_EQ(bar->Buffer().size(), QSize(first.width() + 100, 20));
    // Shrinking the bar back leaves the buffer at its largest size.
    bar->resize(100, 20);
    EXPECT_EQ(bar->BufferWidth(), first.width() + 100);
    EXPECT_EQ(bar->BufferHeight(), 20);
    bar->setHdc(nullptr); // chooses the buffer again
    EXPECT_EQ(bar->hdc(), &bar->Buffer());
}

// At Value 45, style 0 fills the left part with blocks, which supplies the green the copy checks
// look for.
TEST(XP_ProgressBarBuffer, PDrawCopiesPixelForPixel) {
    auto bar = MakeBar();
    bar->setValue(45);
    QImage copy(kW, kH, QImage::Format_RGB32);
    copy.fill(Qt::red);
    // With zero for every number, pDraw copies the whole bar, kW x kH, from the buffer's origin.
    bar->pDraw(&copy, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(copy, bar->Buffer().copy(0, 0, kW, kH));
    copy.fill(Qt::red);
    // The checks find green at (100, 10) and the red fill still at (106, 10): the copy covers x
    // 100 but not x 106.
    bar->pDraw(&copy, 4, 8, 6, 3, 100, 10);
    EXPECT_EQ(copy.pixelColor(100, 10), Q(kGreen));
    EXPECT_EQ(copy.pixelColor(106, 10), QColor(Qt::red));
    // What the widget shows is the buffer.
    EXPECT_EQ(bar->grab().toImage().convertToFormat(QImage::Format_RGB32), bar->Buffer().copy(0, 0, kW, kH));
}

// The stored keys differ in case from what the bar writes: the upper-case "VALUE" is still read as
// the value, and "Value" and "Font" come out.
TEST(XP_ProgressBarStorage, ReadAndWrite) {
    PropertyBag stored;
    stored.WriteProperty("font", QFont("Tahoma", 8));
    stored.WriteProperty("color", 7777923);
    // At the default Max of 100, a stored Value of 45 is also Percent 45.
    stored.WriteProperty("VALUE", 45);
    auto bar = MakeBar();
    bar->ReadProperties(stored);
    EXPECT_EQ(bar->Color(), RgbValue(131, 174, 118));
    EXPECT_EQ(bar->Percent(), 45);
    EXPECT_EQ(bar->font().family(), "Tahoma");
    PropertyBag out;
    bar->WriteProperties(out);
    // Loaded without a "BrushStyle" key the bar has 4, which is the stored default.
    EXPECT_EQ(out.ReadProperty("BrushStyle", 4).toInt(), 4);
    EXPECT_TRUE(out.Contains("Font"));
    EXPECT_EQ(out.ReadProperty("Value").toInt(), 45);
    EXPECT_EQ(out.ReadProperty("color").toLongLong(), 7777923);

    // A new bar has 0, which must be written.
    XP_ProgressBar fresh;
    PropertyBag freshOut;
    fresh.WriteProperties(freshOut);
    EXPECT_EQ(freshOut.ReadProperty("BrushStyle", 4).toInt(), 0);
    EXPECT_TRUE(freshOut.Contains("Font"));
    // Max, left at 100, is not written out.
    EXPECT_FALSE(freshOut.Contains("Max"));
}

// DrawLine paints from its start point up to, but not including, its end point, in either
// direction. 2 to 10 covers x 2 to 9, 10 to 2 covers x 10 down to 3, and y 2 to 9 covers rows 2 to
// 8.
TEST(XP_ProgressBarPrimitives, LinesLeaveOutTheirEndPoint) {
    XP_ProgressBar bar;
    QImage img(20, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    bar.DrawLine(2, 5, 10, 5, &img, RgbValue(255, 0, 0));
    bar.DrawLine(10, 7, 2, 7, &img, RgbValue(255, 0, 0));
    bar.DrawLine(15, 2, 15, 9, &img, RgbValue(255, 0, 0));
    const QColor red(255, 0, 0);
    EXPECT_EQ(img.pixelColor(2, 5), red);
    EXPECT_EQ(img.pixelColor(9, 5), red);
    EXPECT_EQ(img.pixelColor(10, 5), kWhiteQ);
    EXPECT_EQ(img.pixelColor(10, 7), red);
    EXPECT_EQ(img.pixelColor(3, 7), red);
    EXPECT_EQ(img.pixelColor(2, 7), kWhiteQ);
    EXPECT_EQ(img.pixelColor(15, 8), red);
    EXPECT_EQ(img.pixelColor(15, 9), kWhiteQ);

    // n = 0 draws one line in lEndColor; the colour variables come back translated.
    OleColor end = 0x8000000D;
    OleColor start = RgbValue(0, 0, 0);
    // Both colour arguments are taken by reference. The system colour passed in comes back as its
    // RGB translation, which the next checks compare against.
    bar.DrawGradient(end, start, 1, 10, 0, 15, &img, true);
    EXPECT_EQ(end, bar.TranslateColor(0x8000000D));
    EXPECT_EQ(img.pixelColor(1, 10), Q(end));
    EXPECT_EQ(img.pixelColor(1, 14), Q(end));
    EXPECT_EQ(img.pixelColor(2, 12), kWhiteQ);
    // Four rows, from red to black in three steps of 85.
    OleColor from = RgbValue(255, 0, 0);
    OleColor to = RgbValue(0, 0, 0);
    // This gradient covers rows 16 to 19 over x 4 to 7, with one colour per row: red 255, 170, 85,
    // 0. x 8 is already outside it.
    bar.DrawGradient(from, to, 4, 16, 8, 3, &img, false);
    EXPECT_EQ(img.pixelColor(4, 16), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(7, 17), QColor(170, 0, 0));
    EXPECT_EQ(img.pixelColor(4, 19), QColor(0, 0, 0));
    EXPECT_EQ(img.pixelColor(8, 19), kWhiteQ);
}

// Each case gives BarRect's right end and the last green column at row 9 for one Percent. Blocks
// run 4-9, 12-17 and so on, so at 45 the last block is 236-241 and BarRect ends at 243. At 0, and
// below it, one block 4-9 is still drawn. At 100, BarRect reaches 539, past the 535-pixel width,
// and the blocks stop at 532.
TEST(XP_ProgressBarStyle0, SegmentedBlocks) {
    struct Case {
        qint32 percent;
        qint32 barRight;
        int lastFilledColumn;
    };
    const Case cases[] = {{45, 243, 241}, {0, 12, 9}, {98, 531, 529}, {100, 539, 532}, {-20, 12, 9}};
    auto bar = MakeBar(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Percent " << c.percent);
        // With Max at 100, setValue sets Percent directly.
        bar->setValue(c.percent);
        EXPECT_EQ(bar->BarRect().right, c.barRight);
        EXPECT_EQ(bar->ClientArea().left, 0); // moved by 3 and back
        // Row 9 is checked from column 3 to two past the last block. Column 3 is white, as are
        // 10-11, 18-19, every pair eight further on, and every column past the last block.
        for (int x = 3; x <= c.lastFilledColumn + 2; ++x) {
            // Blocks of 6 from x = 4 with white gaps of 2 at 10-11, 18-19, ...
            const bool gap = x == 3 || (x - 2) % 8 == 0 || (x - 3) % 8 == 0 || x > c.lastFilledColumn;
            const QColor expected = gap ? kWhiteQ : Q(kGreen);
            // Columns 533 and 534 belong to the frame and are skipped.
            if (x < kW - 2) {
                ASSERT_EQ(Px(*bar, x, 9), expected) << "x " << x;
            }
        }
    }
    // The shading of a block: rows 3 to 7 lighten upwards, 8 to 10 solid, 11 to 17 lighten downwards.
    bar->setValue(45);
    // Row 2 is the frame, the same at every column. Rows 3 and 17 share LightenColor(kGreen, 150),
    // and row 18 is the white margin.
    struct Row {
        int y;
        QColor colour;
    };
    const Row rows[] = {
        {2, QColor(239, 239, 239)},
        {3, QColor(203, 221, 198)},
        {7, QColor(155, 190, 145)},
        {8, Q(kGreen)},
        {10, Q(kGreen)},
        {11, Q(kGreen)},
        {14, QColor(167, 198, 158)},
        {17, QColor(203, 221, 198)},
        {18, kWhiteQ},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Px(*bar, 4, r.y), r.colour) << "row " << r.y;
        EXPECT_EQ(Px(*bar, 241, r.y), r.colour) << "row " << r.y;
        // Column 243 lies past the last block at 45, so only the frame row keeps its colour there.
        EXPECT_EQ(Px(*bar, 243, r.y), r.y == 2 ? r.colour : kWhiteQ) << "row " << r.y;
    }
}

TEST(XP_ProgressBarStyle0, RoundedFrame) {
    auto bar = MakeBar(0);
    bar->setValue(45);
    const int W = kW;
    const int H = kH;
    const QColor grey104(104, 104, 104), grey119(119, 119, 119), grey190(190, 190, 190),
        grey239(239, 239, 239);
    const QColor warmA(172, 171, 166), warmB(172, 171, 167), darkWarm(127, 126, 125);
    struct Pixel {
        int x, y;
        QColor colour;
    };
    // At each corner the outermost pixel is white, and the frame's greys and warm greys bend
    // around it. Along the sides, a 104 grey outer line is followed by 190 and then 239; column W
    // - 3 is already the white track.
    const Pixel pixels[] = {
        // The corners.
        {0, 0, kWhiteQ},
        {0, 1, warmA},
        {0, 2, darkWarm},
        {1, 0, warmB},
        {1, 1, grey119},
        {2, 0, darkWarm},
        {2, 2, grey190},
        {0, H - 1, kWhiteQ},
        {1, H - 1, warmA},
        {2, H - 1, darkWarm},
        {0, H - 3, darkWarm},
        {0, H - 2, warmB},
        {1, H - 2, grey119},
        {W - 1, 0, kWhiteQ},
        {W - 1, 1, grey190},
        {W - 1, 2, darkWarm},
        {W - 2, 2, grey190},
        {W - 2, 1, grey104},
        {W - 1, H - 1, kWhiteQ},
        {W - 1, H - 2, grey190},
        {W - 1, H - 3, darkWarm},
        {W - 2, H - 2, grey119},
        {W - 2, H - 1, grey190},
        {W - 3, H - 1, darkWarm},
        // The sides.
        {100, 0, grey104},
        {100, H - 1, grey104},
        {0, 10, grey104},
        {W - 1, 10, grey104},
        {100, 1, grey190},
        {1, 10, grey190},
        {100, 2, grey239},
        {2, 10, grey239},
        {100, H - 2, grey239},
        {W - 2, 10, grey239},
        {W - 3, 10, kWhiteQ},
    };
    for (const Pixel& p : pixels)
        EXPECT_EQ(Px(*bar, p.x, p.y), p.colour) << "(" << p.x << ", " << p.y << ")";
}

TEST(XP_ProgressBarStyle0, VerticalFillsFromTheBottom) {
    auto bar = MakeBar(0, 40, 200);
    bar->setOrientation(1);
    bar->setValue(45);
    // At 45 percent the fill rises from the bottom up to row 112; row 111 above it stays white.
    EXPECT_EQ(bar->BarRect().top, 112);
    const QColor light(203, 221, 198);
    EXPECT_EQ(Px(*bar, 20, 111), kWhiteQ);
    EXPECT_EQ(Px(*bar, 20, 112), Q(kGreen));
    EXPECT_EQ(Px(*bar, 20, 152), Q(kGreen));
    // Across the fill, columns 4 and 36 at the sides are lightened and column 8 is solid green,
    // mirroring the row shading of the horizontal bar.
    EXPECT_EQ(Px(*bar, 4, 130), light);
    EXPECT_EQ(Px(*bar, 8, 130), Q(kGreen));
    EXPECT_EQ(Px(*bar, 40 - 4, 130), light);
    // Gaps of two rows every eight, from x = 3 across.
    for (int x : {3, 4, 20, 36})
        for (int y : {150, 151, 118, 119}) {
            EXPECT_EQ(Px(*bar, x, y), kWhiteQ) << x << ", " << y;
        }
}

TEST(XP_ProgressBarStyle1, ContinuousFill) {
    auto bar = MakeBar(1);
    bar->setValue(45);
    // Style 1 ends BarRect at 247, where style 0 ended at 243, and has no gaps: columns 4 to 246
    // are solid at row 9.
    EXPECT_EQ(bar->BarRect().right, 247); // an even offset from x = 3
    for (int x = 4; x <= 246; ++x)
        ASSERT_EQ(Px(*bar, x, 9), Q(kGreen)) << x;
    EXPECT_EQ(Px(*bar, 247, 9), kWhiteQ);
    EXPECT_EQ(Px(*bar, 3, 9), kWhiteQ);
    bar->setScrolling(17); // an unknown style draws like 1
    EXPECT_EQ(Px(*bar, 10, 9), Q(kGreen));
}

TEST(XP_ProgressBarStyle2, SearchingBlocks) {
    auto bar = MakeBar(2);
    bar->setValue(45);
    // round(247 + 12 k - 0.55 * 45): the blocks start at 222, 234 and 246.
    const int lefts[] = {222, 234, 246};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(testing::Message() << "block " << k);
        // Each block is ten columns wide, from left to left + 9, with white on both sides. Later
        // blocks are darker: block 0 uses LightenColor 220 on rows 3 and 18 and 200 in the middle,
        // while block 2 uses 140 and 120.
        const QColor c1 = Q(XP_ProgressBar::LightenColor(kGreen, 220 - 40 * k));
        const QColor c2 = Q(XP_ProgressBar::LightenColor(kGreen, 200 - 40 * k));
        EXPECT_EQ(Px(*bar, lefts[k], 3), c1);
        EXPECT_EQ(Px(*bar, lefts[k], 18), c1);
        EXPECT_EQ(Px(*bar, lefts[k] + 9, 10), c2);
        EXPECT_EQ(Px(*bar, lefts[k] + 10, 10), kWhiteQ);
        EXPECT_EQ(Px(*bar, lefts[k] - 1, 10), kWhiteQ);
    }
    EXPECT_EQ(Px(*bar, 100, 10), kWhiteQ); // no fill behind the blocks
    EXPECT_EQ(Px(*bar, 100, 2), QColor(239, 239, 239));

    bar->setShowText(true);
    // In this style the caption is "Searching.." rather than a percentage, drawn in black, and
    // TextRect spans its whole advance.
    EXPECT_GT(CountColour(*bar, TextRectOf(*bar, "Searching.."), kBlackQ), 10);
    const int tw = QFontMetrics(bar->font()).horizontalAdvance("Searching..");
    EXPECT_EQ(bar->TextRect().right - bar->TextRect().left, tw);
}

TEST(XP_ProgressBarStyle3, FlatFill) {
    auto bar = MakeBar(3);
    bar->setValue(50);
    const QColor frame = Q(XP_ProgressBar::LightenColor(kGreen, 100));
    // The frame uses LightenColor 100 on the outermost pixels and the fill uses LightenColor 180:
    // 131 + 124 * 180 / 255 = 218.5, truncated to 218.
    const QColor fill = Q(XP_ProgressBar::LightenColor(kGreen, 180));
    EXPECT_EQ(fill, QColor(218, 231, 214));
    for (auto [x, y] : {std::pair{0, 0}, {0, 10}, {kW - 1, 10}, {300, 0}, {300, kH - 1}})
        EXPECT_EQ(Px(*bar, x, y), frame) << x << ", " << y;
    for (auto [x, y] : {std::pair{1, 1}, {267, 1}, {267, kH - 2}, {100, 10}})
        EXPECT_EQ(Px(*bar, x, y), fill) << x << ", " << y;
    // At 50 percent the fill reaches column 267; column 268 is the white track.
    EXPECT_EQ(Px(*bar, 268, 10), kWhiteQ);
}

TEST(XP_ProgressBarStyle6, DarkWithTwoToneText) {
    auto bar = MakeBar(6);
    bar->setValue(50);
    // The frame colour is BlendColors(kGreen, black, 200), the first entry of the blend table; the
    // track inside it is black.
    const QColor frame(103, 136, 93);
    const QColor e(59, 75, 54); // LightenColor(BlendColors(Color, black, 100), 10)
    EXPECT_EQ(Px(*bar, 0, 0), frame);
    EXPECT_EQ(Px(*bar, 300, kH - 1), frame);
    EXPECT_EQ(Px(*bar, 300, 10), kBlackQ);
    EXPECT_EQ(Px(*bar, 2, 2), kBlackQ);
    // n = round(0.5 * 530) = 265 columns past x = 2, rows 2 to H - 3.
    EXPECT_EQ(Px(*bar, 267, 2), e);
    EXPECT_EQ(Px(*bar, 267, kH - 3), e);
    EXPECT_EQ(Px(*bar, 267, kH - 2), kBlackQ);
    EXPECT_EQ(Px(*bar, 268, 10), kBlackQ);

    bar->setShowText(true);
    // TextRectOf spans the whole "50 %", while TextRect stops at 268, the fill's edge.
    const QRect text = TextRectOf(*bar, "50 %");
    EXPECT_EQ(bar->TextRect().right, 268); // round(267.5)
    const QColor silver(192, 192, 192);
    const QColor over = Q(XP_ProgressBar::LightenColor(kGreen, 80));
    // The fill's edge at x = 267.5 runs through the centred text.
    EXPECT_GT(CountColour(*bar, QRect(QPoint(268, text.top()), text.bottomRight()), silver), 0);
    // Left of the edge the text is drawn in LightenColor(kGreen, 80), with no silver. Right of it,
    // over the black track, the text is silver.
    EXPECT_EQ(CountColour(*bar, QRect(text.topLeft(), QPoint(267, text.bottom())), silver), 0);
    EXPECT_GT(CountColour(*bar, QRect(text.topLeft(), QPoint(267, text.bottom())), over), 0);
}

TEST(XP_ProgressBarStyle8, PatternFill) {
    auto bar = MakeBar(8);
    bar->setValue(50);
    // Two system colours translated to RGB: the first is expected on the top and left edges, the
    // second on the bottom and right.
    const QColor shadow = Q(bar->TranslateColor(0x80000010));
    const QColor highlight = Q(bar->TranslateColor(0x80000014));
    // Without an Image only the sunken edge is drawn.
    EXPECT_EQ(Px(*bar, 100, 0), shadow);
    EXPECT_EQ(Px(*bar, 0, 10), shadow);
    EXPECT_EQ(Px(*bar, 100, kH - 1), highlight);
    EXPECT_EQ(Px(*bar, kW - 1, 10), highlight);
    // Inside the edge every pixel stays white, (kW - 2) * (kH - 2) of them.
    EXPECT_EQ(CountColour(*bar, QRect(1, 1, kW - 2, kH - 2), kWhiteQ), (kW - 2) * (kH - 2));

    // A 2 x 2 checkerboard with red on the diagonal.
    QImage tile(2, 2, QImage::Format_RGB32);
    tile.setPixelColor(0, 0, Qt::red);
    tile.setPixelColor(1, 0, Qt::blue);
    tile.setPixelColor(0, 1, Qt::blue);
    tile.setPixelColor(1, 1, Qt::red);
    bar->setImage(tile);
    // n = round(50 / 101 * 535) = 265: columns 2 to 266, rows 2 to H - 3, tiled from the origin.
    EXPECT_EQ(bar->BarRect().right, 265);
    // The tile is anchored at the picture's origin, so pixel (x, y) takes tile pixel (x % 2, y %
    // 2). (2, 2) and (3, 3) are red, (3, 2) is blue, and the last filled pixel (266, 18) is red
    // again.
    EXPECT_EQ(Px(*bar, 2, 2), QColor(Qt::red));
    EXPECT_EQ(Px(*bar, 3, 2), QColor(Qt::blue));
    EXPECT_EQ(Px(*bar, 3, 3), QColor(Qt::red));
    EXPECT_EQ(Px(*bar, 266, kH - 3), QColor(Qt::red));
    EXPECT_EQ(Px(*bar, 267, 10), kWhiteQ);
    EXPECT_EQ(Px(*bar, 100, kH - 2), kWhiteQ);
}

TEST(XP_ProgressBarStyle9, GlassWithTwoToneText) {
    auto bar = MakeBar(9);
    bar->setValue(50);
    // h = round(18 / 2) = 9, n = round(0.5 * 531) = 266.
    EXPECT_EQ(bar->BarRect().right, 266);
    EXPECT_EQ(Px(*bar, 100, 3), QColor(191, 210, 185)); // upper fill, one step below its lightest
    EXPECT_EQ(Px(*bar, 100, 9), QColor(98, 130, 88));   // BlendColors(Color, black, 190)
    EXPECT_EQ(Px(*bar, 265, 18), Q(kGreen));
    EXPECT_EQ(Px(*bar, 266, 12), QColor(192, 192, 192)); // the lower track, flat silver
    EXPECT_EQ(Px(*bar, 300, 3), QColor(248, 248, 248));  // the upper track, white to silver
    EXPECT_EQ(Px(*bar, 100, 2), QColor(239, 239, 239));  // the frame
    EXPECT_EQ(Px(*bar, 0, 0), kWhiteQ);

    bar->setShowText(true);
    const QRect text = TextRectOf(*bar, "50 %");
    // The caption is white over the fill, left of column 267, and black over the track from 268
    // on; no black appears up to 266.
    EXPECT_GT(CountColour(*bar, QRect(text.topLeft(), QPoint(267, text.bottom())), kWhiteQ), 0);
    EXPECT_GT(CountColour(*bar, QRect(QPoint(268, text.top()), text.bottomRight()), kBlackQ), 0);
    EXPECT_EQ(CountColour(*bar, QRect(text.topLeft(), QPoint(266, text.bottom())), kBlackQ), 0);

    // Full: only the white drawing happens.
    bar->setValue(100);
    const QRect full = TextRectOf(*bar, "100 %");
    EXPECT_GT(CountColour(*bar, full, kWhiteQ), 0);
    EXPECT_EQ(CountColour(*bar, full, kBlackQ), 0);
}

TEST(XP_ProgressBarCaption, CentredPercentage) {
    auto bar = MakeBar(0);
    bar->setValue(7);
    // Before ShowText, the middle of the bar from x 200 to 334 has no black pixel; at 7 percent
    // the blocks end far to its left.
    EXPECT_EQ(CountColour(*bar, QRect(200, 0, 135, kH), kBlackQ), 0);
    bar->setShowText(true);
    const int tw = QFontMetrics(bar->font()).horizontalAdvance("7 %");
    const auto t = bar->TextRect();
    EXPECT_EQ(t.right - t.left, tw);
    // The left edge centres the text and rounds with std::nearbyint, which takes halves to even in
    // the default rounding mode. With a 20-pixel advance, 267.5 - 10 = 257.5 becomes 258.
    EXPECT_EQ(t.left, int(std::nearbyint(kW / 2.0 - tw / 2.0)));
    EXPECT_GT(CountColour(*bar, TextRectOf(*bar, "7 %"), kBlackQ), 3);
    // The area left of the text, stopping 20 columns short of it, holds no black in rows 3 to 17,
    // so the caption is the only thing drawn in black.
    EXPECT_EQ(CountColour(*bar, QRect(0, 3, t.left - 20, kH - 6), kBlackQ), 0);
}

TEST(XP_ProgressBarStyle7, HatchSpacesFollowTheBackgroundMode) {
    auto bar = MakeBar(7);
    bar->setBrushStyle(1); // vertical lines
    bar->setValue(50);
    const QColor line = Q(kGreen);
    const QColor space = Q(XP_ProgressBar::LightenColor(kGreen, 140));
    // Row 10 from x 10 to 209, inside the fill at 50 percent, holds only hatch lines in kGreen and
    // spaces in LightenColor(kGreen, 140).
    const QRect row(10, 10, 200, 1);
    EXPECT_GT(CountColour(*bar, row, line), 10);
    EXPECT_GT(CountColour(*bar, row, space), 100);
    EXPECT_EQ(CountColour(*bar, row, line) + CountColour(*bar, row, space), 200);
    // A caption leaves the target's background transparent: the spaces keep the white.
    bar->setShowText(true);
    // Turning the caption off again does not bring the coloured spaces back on this picture.
    bar->setShowText(false);
    EXPECT_EQ(CountColour(*bar, row, space), 0);
    EXPECT_EQ(CountColour(*bar, row, line) + CountColour(*bar, row, kWhiteQ), 200);
}

TEST(XP_ProgressBarRender, SharpAtPixelRatioTwo) {
    // Every style drawn at ratio 2 is the ratio-1 picture with each pixel doubled: no
    // smoothing, and the hatch and the Image tiles keep their size in logical pixels.
    QImage tile(3, 2, QImage::Format_RGB32);
    tile.fill(Qt::blue);
    tile.setPixelColor(0, 0, Qt::red);
    tile.setPixelColor(2, 1, Qt::yellow);
    // A 120-pixel bar with a three-colour 3 x 2 tile as Image and hatch style 2, drawn at 45
    // percent in every style and both orientations.
    auto bar = MakeBar(0, 120, kH);
    bar->setImage(tile);
    bar->setBrushStyle(2);
    bar->setValue(45);
    for (int style = 0; style <= 9; ++style) {
        for (int orientation : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "style " << style << ", orientation " << orientation);
            bar->setScrolling(style);
            bar->setOrientation(orientation);
            QImage one(120, kH, QImage::Format_RGB32);
            {
                QPainter p(&one);
                bar->renderTo(p);
            }
            QImage two(240, 2 * kH, QImage::Format_RGB32);
            two.setDevicePixelRatio(2);
            {
                QPainter p(&two);
                bar->renderTo(p);
            }
            // The ratio is reset to 1 before comparing, so the 240 x 42 device pixels are compared
            // with the ratio-1 picture scaled by nearest-neighbour sampling.
            two.setDevicePixelRatio(1);
            ASSERT_EQ(two, one.scaled(240, 2 * kH, Qt::IgnoreAspectRatio, Qt::FastTransformation));
            // At 1.5 the pixels cannot double evenly, but no colour is a blend of two.
            QImage oneHalf(180, 3 * kH / 2, QImage::Format_RGB32); // whole rows of the area only
            // 1.5 times 120 x 21 is 180 x 31.5; the image keeps only 31 whole rows.
            oneHalf.setDevicePixelRatio(1.5);
            {
                QPainter p(&oneHalf);
                bar->renderTo(p);
            }
            // Collects every colour of the ratio-1 picture; each pixel drawn at 1.5 must be one of
            // them.
            QSet<QRgb> colours;
            for (int y = 0; y < one.height(); ++y)
                for (int x = 0; x < one.width(); ++x)
                    colours.insert(one.pixel(x, y));
            for (int y = 0; y < oneHalf.height(); ++y)
                for (int x = 0; x < oneHalf.width(); ++x)
                    ASSERT_TRUE(colours.contains(oneHalf.pixel(x, y))) << x << ", " << y;
        }
    }
}

TEST(XP_ProgressBarRender, DrawsIntoAnAreaAndGeometryFollowsTheSize) {
    auto bar = MakeBar(0);
    bar->setValue(45);
    // The bar's own picture, cut to its size, is the reference for renderTo.
    const QImage alone = bar->Buffer().copy(0, 0, kW, kH);
    // Drawn into a rectangle of a larger picture: the same pixels there, nothing outside.
    QImage sheet(kW + 40, kH + 30, QImage::Format_RGB32);
    sheet.fill(Qt::red);
    {
        QPainter p(&sheet);
        // renderTo draws at (20, 10) within the sheet, and the red around that area must stay.
        bar->renderTo(p, QRect(20, 10, kW, kH));
    }
    EXPECT_EQ(sheet.copy(20, 10, kW, kH), alone);
    EXPECT_EQ(sheet.pixelColor(19, 9), QColor(Qt::red));
    EXPECT_EQ(sheet.pixelColor(20 + kW, 10 + kH), QColor(Qt::red));
    // At 100 % the blocks' edge lies past the right end; the drawing stays inside the area.
    bar->setValue(100);
    // Style 2 at 100 percent puts the blocks past the right end. Column 20 + kW, just outside the
    // area, must stay red in every row.
    bar->setScrolling(2);
    sheet.fill(Qt::red);
    {
        QPainter p(&sheet);
        bar->renderTo(p, QRect(20, 10, kW, kH));
    }
    for (int y = 0; y < sheet.height(); ++y)
        ASSERT_EQ(sheet.pixelColor(20 + kW, y), QColor(Qt::red)) << y;

    // The geometry is the new size's at once, before any repaint.
    bar->setScrolling(0);
    bar->setValue(45);
    // Resizing updates BarRect and ClientArea for 300 pixels at once, without waiting for a paint
    // event.
    bar->resize(300, kH);
    EXPECT_EQ(bar->BarRect().right, 139); // round(297 * 45 / 98 + 3), on a block boundary
    EXPECT_EQ(bar->ClientArea(), (XP_ProgressBar::Rect{0, 0, 300, kH}));
}

TEST(XP_ProgressBarStyle7, SpacesStayWhiteWhileACaptionShowsOnANewPicture) {
    auto bar = MakeBar(7);
    bar->setBrushStyle(1);
    bar->setValue(50);
    bar->setShowText(true);
    // 800 is wider than this bar's buffer has ever been, as the BufferWidth check confirms.
    bar->resize(800, kH); // wider than any picture before: the picture is made anew, its background opaque
    ASSERT_EQ(bar->BufferWidth(), 800);
    const QRect row(10, 10, 200, 1);
    // With the caption on, the hatch spaces are white and none has LightenColor(kGreen, 140),
    // unlike the first hatch test before its caption was shown.
    EXPECT_EQ(CountColour(*bar, row, Q(XP_ProgressBar::LightenColor(kGreen, 140))), 0);
    EXPECT_GT(CountColour(*bar, row, kWhiteQ), 100);
}
