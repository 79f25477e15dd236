#pragma once

#include "controls/OleColor.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <functional>

class PropertyBag;
class QPainter;

// XP_ProgressBar: the segmented progress bar.
//
// It holds a fill level Percent (normally 0 to 100) and draws it in one of ten styles
// chosen by Scrolling, optionally with the percentage as text. renderTo draws the whole
// bar for the current state onto any painter and changes nothing; the paint event only
// calls it, and every setter only stores its value and asks for a repaint. The bar also
// keeps an off-screen picture of itself (a QImage at the screen's pixel ratio) that pDraw
// copies from; it is drawn again when read after a change, grows with the widget, never
// shrinks, and is freed with the widget. The bar references its Font (the widget's font)
// and Image; it owns only the picture. User-interface thread only. All lengths are
// logical pixels, origin top left; rectangles are left, top, right, bottom with right and
// bottom exclusive; lines cover their start point but not their end point.
//
// Properties (getter Name(), setter setName(parameter)); "repaints" asks for a repaint:
//   BrushStyle   write only, 0: hatch of style 7 (0 horizontal, 1 vertical, 2 and 3 the
//                diagonals, 4 cross, 5 diagonal cross)
//   Color        OleColor, the highlight colour: stored as RGB (system colours translated
//                through the palette); repaints
//   Font         QWidget::font / setFont; used by the caption only
//   hwnd         the widget whose size is the drawing area, this bar by default
//   hdc          where the bar is drawn: the off-screen picture, or the bar itself when
//                there is none; setting it chooses again whatever is passed
//   Image        QImage tiling the fill of style 8, none by default; repaints
//   Min 0, Max 100
//   Orientation  0 horizontal (fills left to right), else vertical (fills bottom up);
//                styles 0 to 2 only; repaints
//   Scrolling    the style: 0 segmented blocks, 1 continuous (and every unlisted value),
//                2 searching, 3 flat, 4 etched, 5 shaded, 6 dark, 7 hatch, 8 pattern,
//                9 glass; repaints
//   ShowText     draws "45 %" (style 2: "Searching..") centred; repaints. The
//                spaces of the hatch of style 7 are white while a caption shows, and
//                after one has shown until the picture is made anew (the bar grows)
//   Value        sets Percent = round((Value - Min) * 100 / (Max - Min)), repaints; reads
//                back round(Percent / 100 * (Max - Min) + Min). Not clamped: Percent reads
//                a level above 100 as 100 and a negative one as it is.
//
// The main window's bar is 535 x 21 px with Color 7777923 (RGB 131, 174, 118) in style 0;
// the cut job sets Value from 0 to 100 as it copies.
//
// Storage: ReadProperties and WriteProperties with a PropertyBag (keys in any case).
class XP_ProgressBar : public QWidget {
    Q_OBJECT

public:
    // A rectangle as the drawing keeps it: right and bottom exclusive.
    struct Rect {
        qint32 left = 0;
        qint32 top = 0;
        qint32 right = 0;
        qint32 bottom = 0;
        friend bool operator==(const Rect&, const Rect&) = default;
    };

    static constexpr OleColor kHighlight = 0x8000000Du;

    // The drawing styles, by the number Scrolling holds.
    enum class Style {
        Segmented = 0,
        Continuous = 1,
        Searching = 2,
        Flat = 3,
        Etched = 4,
        Shaded = 5,
        Dark = 6,
        Hatch = 7,
        Pattern = 8,
        Glass = 9,
    };
    // The style Scrolling draws: its own, Continuous for every unlisted number.
    Style DrawingStyle() const;

    explicit XP_ProgressBar(QWidget* parent = nullptr);
    ~XP_ProgressBar() override;

    void setBrushStyle(qint32 Style);
    OleColor Color() const { return m_color; }
    void setColor(OleColor lColor);
    QWidget* hwnd() const { return m_hwnd; }
    void setHwnd(QWidget* chWnd);
    QPaintDevice* hdc() const { return m_hdc; }
    void setHdc(QPaintDevice* cHdc);
    QImage Image() const { return m_image; }
    void setImage(const QImage& handle);
    qint32 Min() const { return m_min; }
    void setMin(qint32 cMin);
    qint32 Max() const { return m_max; }
    void setMax(qint32 cMax);
    qint32 Orientation() const { return m_orientation; }
    void setOrientation(qint32 cOrientation);
    qint32 Scrolling() const { return m_scrolling; }
    void setScrolling(qint32 lScrolling);
    bool ShowText() const { return m_showText; }
    void setShowText(bool bShowText);
    qint32 Value() const;
    void setValue(qint32 cValue);

    // Where the bar draws, for the drawing area's current size (the hwnd's): worked out
    // from the state, the same as renderTo uses. ClientArea is the whole area; BarRect the
    // fill (for styles 0 to 2 the blocks, at least a stub of 12 px when horizontal);
    // TextRect the caption (empty without ShowText; in styles 6 and 9 it ends at the
    // fill's edge when that runs through the text); FillFraction the share of the length
    // the fill takes (styles 0 to 2 count full at 98 %; vertical: the share left empty).
    qint32 Percent() const { return std::min(m_percent, qint32(100)); }
    Rect ClientArea() const { return layoutFor(drawingSize()).clientArea; }
    Rect BarRect() const { return layoutFor(drawingSize()).barRect; }
    Rect TextRect() const { return layoutFor(drawingSize()).textRect; }
    double FillFraction() const { return layoutFor(drawingSize()).fillFraction; }

    // The off-screen picture (null when there is none); it may be larger than the bar.
    // Reading it draws it again first when the bar changed since.
    bool UseBuffer() const { return m_useBuffer; }
    qint32 BufferWidth() const { return m_bufferWidth; }
    qint32 BufferHeight() const { return m_bufferHeight; }
    const QImage& Buffer() const;

    // Draws the whole bar for its current state into `area` of `painter`'s device (the
    // drawing area at the origin by default), clipped to it. Changes nothing.
    void renderTo(QPainter& painter, const QRect& area) const;
    void renderTo(QPainter& painter) const { renderTo(painter, QRect(QPoint(0, 0), drawingSize())); }

    // Asks for a repaint of the whole bar.
    void DrawProgressBar();
    // A one-pixel line from (X, Y) to the end point (Width, Height), end excluded. These
    // three draw at once on an image; on the bar itself they ask for a repaint instead.
    void DrawLine(qint32 X, qint32 Y, qint32 Width, qint32 Height, QPaintDevice* cHdc, OleColor Color);
    // One-pixel lines shading from lEndColor to lStartcolor: with bH true X2 + 1 vertical
    // lines from (X + i, Y) to Y2, else Y2 + 1 horizontal lines from (X, Y + i) to X2.
    // Both colour variables receive their translated values.
    void DrawGradient(OleColor& lEndColor, OleColor& lStartcolor, qint32 X, qint32 Y, qint32 X2, qint32 Y2,
                      QPaintDevice* hdc, bool bH);
    // Copies the buffer's rectangle at (xSrc, ySrc) to (xDst, yDst) on hdc; a width or
    // height of 0 or less means the buffer's whole width or height.
    void pDraw(QPaintDevice* hdc, qint32 xSrc, qint32 ySrc, qint32 WidthSrc, qint32 HeightSrc, qint32 xDst,
               qint32 yDst);

    // Each channel x becomes a + (255 - a) * x / 255 (integer division), at most 255.
    static OleColor LightenColor(OleColor c, qint32 a);
    // Each channel round((255 - w) * c2 / 255 + w * c1 / 255), both colours translated.
    OleColor BlendColors(OleColor c1, OleColor c2, qint32 w) const;
    OleColor TranslateColor(OleColor c) const;

    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Where everything goes in an area of `size`; see the getters above.
    struct Layout {
        Rect clientArea;
        Rect barRect;
        Rect textRect;
        // The caption's whole rectangle (TextRect may end before it).
        Rect captionRect;
        QString caption;
        double fillFraction = 0;
        qint32 blockWidth = 0;
        qint32 gapWidth = 0;
    };
    // What the off-screen picture was last drawn for.
    struct BufferState {
        QSize size;
        qreal ratio = 0;
        qint32 percent = 0;
        OleColor color = 0;
        qint32 brushStyle = 0;
        qint64 image = 0;
        qint32 orientation = 0;
        qint32 scrolling = 0;
        bool showText = false;
        bool transparentBackground = false;
        QString font;
        qint64 palette = 0;
        bool operator==(const BufferState&) const = default;
    };

    QSize drawingSize() const;
    Layout layoutFor(const QSize& size) const;
    QFont captionFont() const;
    BufferState currentState() const;

    void chooseTarget();
    QPaintDevice* EnsureBuffer(int w, int h);
    void CreateBuffer(int w, int h);
    // Makes the picture's image for w x h pixels at the current ratio; false without memory.
    bool allocateBuffer(int w, int h) const;
    void FreeBuffer();

    // Runs `draw` with a painter on `device`; the bar itself is asked for a repaint instead.
    void paintOn(QPaintDevice* device, const std::function<void(QPainter&)>& draw);

    void FillSolid(QPainter& p, const Rect& r, OleColor c) const;
    void FrameSolid(QPainter& p, const Rect& r, OleColor c) const;
    void drawEdge(QPainter& p, const Rect& r, int outerTopLeft, int outerBottomRight, int innerTopLeft,
                  int innerBottomRight) const;
    void gradient(QPainter& p, OleColor lEndColor, OleColor lStartcolor, qint32 X, qint32 Y, qint32 X2,
                  qint32 Y2, bool bH) const;

    void DrawBlockFill(QPainter& p, const Layout& l) const;
    void DrawSearchBlocks(QPainter& p, const Layout& l) const;
    void DrawGaps(QPainter& p, const Layout& l) const;
    void DrawFrame(QPainter& p, const Layout& l) const;
    void DrawCaption(QPainter& p, const Layout& l) const;
    void drawFlat(QPainter& p, const Layout& l) const;
    void drawEtched(QPainter& p, const Layout& l) const;
    void drawShaded(QPainter& p, const Layout& l) const;
    void drawDark(QPainter& p, const Layout& l) const;
    void drawHatch(QPainter& p, const Layout& l) const;
    void drawPattern(QPainter& p, const Layout& l) const;
    void drawGlass(QPainter& p, const Layout& l) const;

    qint32 m_brushStyle = 0;
    OleColor m_color = 0;
    QPointer<QWidget> m_hwnd;
    QPaintDevice* m_hdc = nullptr;
    QImage m_image;
    qint32 m_min = 0;
    qint32 m_max = 100;
    qint32 m_orientation = 0;
    qint32 m_scrolling = 0;
    bool m_showText = false;
    // As set; Percent() reads it no higher than 100.
    qint32 m_percent = 0;

    // The off-screen picture: a cache of renderTo's drawing, brought up to date when read.
    bool m_useBuffer = false;
    mutable QImage m_buffer;
    qint32 m_bufferWidth = 0;
    qint32 m_bufferHeight = 0;
    mutable BufferState m_bufferState;

    // Opaque on a new picture, transparent once a caption has been shown; the spaces of
    // the hatch of style 7 take the background colour only while it is opaque and no
    // caption shows.
    bool m_transparentBackground = false;
};
