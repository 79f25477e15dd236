#pragma once

#include "controls/OleColor.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

class PropertyBag;
class QPainter;

// XP_ProgressBar: the segmented progress bar.
//
// It holds a fill level Percent (normally 0 to 100) and draws it in one of ten styles
// chosen by Scrolling, optionally with the percentage as text, into an off-screen QImage
// buffer that pDraw then copies to the widget in one piece. The buffer grows with the
// widget, never shrinks, and is freed with the widget. The bar references its Font (the
// widget's font) and Image; it owns only the buffer. User-interface thread only. All
// lengths are pixels, origin top left; rectangles are left, top, right, bottom with right
// and bottom exclusive; lines cover their start point but not their end point.
//
// Properties (getter Name(), setter setName(parameter)); "notifies" emits PropertyChanged,
// "redraws" runs DrawProgressBar:
//   BrushStyle   write only, 0: hatch of style 7 (0 horizontal, 1 vertical, 2 and 3 the
//                diagonals, 4 cross, 5 diagonal cross); notifies
//   Color        OleColor, the highlight colour: stored as RGB (system colours translated
//                through the palette); redraws
//   Font         QWidget::font / setFont; used by the caption only
//   hwnd         the widget whose rectangle is the drawing area, this bar by default
//   hdc          the drawing target: the buffer, or the bar itself when there is none;
//                setting it chooses the target again whatever is passed
//   Image        QImage tiling the fill of style 8, none by default; notifies, redraws
//   Min 0, Max 100   notify
//   Orientation  0 horizontal (fills left to right), else vertical (fills bottom up);
//                styles 0 to 2 only; notifies, redraws
//   Scrolling    the style: 0 segmented blocks, 1 continuous (and every unlisted value),
//                2 searching, 3 flat, 4 etched, 5 shaded, 6 dark, 7 hatch, 8 pattern,
//                9 glass; notifies, redraws
//   ShowText     draws "45 %" (style 2: "Searching..") centred; notifies, redraws
//   Value        sets Percent = round((Value - Min) * 100 / (Max - Min)), redraws; reads
//                back round(Percent / 100 * (Max - Min) + Min). Not clamped: drawing lowers
//                Percent above 100 to 100 and leaves a negative one as it is.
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

    // Drawing state, readable for tests and for the container.
    qint32 Percent() const { return m_percent; }
    bool UseBuffer() const { return m_useBuffer; }
    qint32 BufferWidth() const { return m_bufferWidth; }
    qint32 BufferHeight() const { return m_bufferHeight; }
    // The off-screen buffer (null when there is none); it may be larger than the bar.
    const QImage& Buffer() const { return m_buffer; }
    Rect ClientArea() const { return m_clientArea; }
    Rect BarRect() const { return m_barRect; }
    Rect TextRect() const { return m_textRect; }
    double FillFraction() const { return m_fillFraction; }

    // Draws the whole bar for the current state and copies it to the widget.
    void DrawProgressBar();
    // A one-pixel line from (X, Y) to the end point (Width, Height), end excluded.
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

signals:
    // A property changed, for the container's saving of properties.
    void PropertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void chooseTarget();
    QPaintDevice* EnsureBuffer(int w, int h);
    void CreateBuffer(int w, int h);
    void FreeBuffer();

    // Runs `draw` with a painter on `device`: the one open while DrawProgressBar runs, or
    // a new one. The widget itself can only be painted in its paint event; outside it a
    // repaint is asked for instead, which draws everything again.
    void paintOn(QPaintDevice* device, const std::function<void(QPainter&)>& draw);
    void FillSolid(const Rect& r, OleColor c);
    void FrameSolid(const Rect& r, OleColor c);
    void setPixel(int x, int y, OleColor c);
    void drawEdge(const Rect& r, int outerTopLeft, int outerBottomRight, int innerTopLeft,
                  int innerBottomRight);
    void gradient(OleColor lEndColor, OleColor lStartcolor, qint32 X, qint32 Y, qint32 X2, qint32 Y2,
                  bool bH);

    void LayoutBar();
    void DrawBlockFill();
    void DrawSearchBlocks();
    void DrawGaps();
    void DrawFrame();
    void DrawCaption();
    void drawFlat();
    void drawEtched();
    void drawShaded();
    void drawDark();
    void drawHatch();
    void drawPattern();
    void drawGlass();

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
    qint32 m_percent = 0;

    bool m_useBuffer = false;
    QImage m_buffer;
    qint32 m_bufferWidth = 0;
    qint32 m_bufferHeight = 0;

    Rect m_clientArea;
    Rect m_barRect;
    Rect m_gapRect;
    Rect m_textRect;
    double m_fillFraction = 0;
    qint32 m_blockWidth = 0;
    qint32 m_gapWidth = 0;

    // The target's background mode: opaque on a fresh buffer, transparent once a caption
    // has been drawn on it; the spaces of the hatch of style 7 depend on it.
    bool m_transparentBackground = false;
    // The painter open on the target while DrawProgressBar runs.
    QPainter* m_painter = nullptr;
    bool m_inPaintEvent = false;
};
