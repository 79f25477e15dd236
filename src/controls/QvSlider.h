#pragma once

#include "controls/OleColor.h"

#include <QImage>
#include <QWidget>

class PropertyBag;
class QPainter;

// QvSlider: the horizontal position slider with a selection band.
//
// It owns an integer Value shown as a thumb picture over a track picture, optional tick
// marks under the track, and a selected stretch (SelStart, SelLength) drawn as a begin
// marker, an end marker and a blue band in the groove. It owns the two pictures, drawn
// once per process. User-interface thread only.
//
// Units: every length and position is in twips (15 twips to a logical pixel); the
// widget's pixel size is converted at the edges (twips = px * 15, px = twips / 15 rounded
// down). The height is fixed at 510 twips (34 px). The value v stands at
// x = TrackLeft + TrackLength * v / Max, with TrackLeft = 82 (half the thumb picture's
// 165 twips, halves to even) and TrackLength = width - 165: the left end stands for 0,
// not for Min, which is only a lower bound when Value is set. The position slider of the
// main window is 7995 twips wide (533 px), giving TrackLength 7830.
//
// Properties (getter Name(), setter setName(New_Name)):
//   BackColor   OleColor, 15916757 (RGB 213, 222, 242): the colour the surface clears to
//   ForeColor   OleColor, 0x80000012 (button text); no drawing uses it
//   Enabled     QWidget::setEnabled / isEnabled; a disabled slider takes no input
//   Font        QWidget::setFont / font (the container's by default); no drawing uses it
//   BackStyle   1 opaque (clears to BackColor before drawing), 0 transparent
//   BorderStyle 0 none, 1 a one-pixel line in the window-frame colour round the surface
//   Value       32-bit, 0: above Max becomes Max, then below Min becomes Min; repaints
//   Min 0, SmallChange 1, LargeChange 10, ShowTicks true, Max 1000, TickNumber 10:
//               stored only, shown at the next repaint; Value is not re-clamped
//   SelStart, SelLength  32-bit, 0: stored, surface cleared, repainted
//
// Events, emitted as signals after the slider's own handling of the same input:
//   Resize()                           geometry worked out
//   Click()                            Value taken from LastUpX (the last release)
//   DblClick()                         second press of a double click (no MouseDown)
//   KeyDown(KeyCode, Shift)            Page Up/Down (33/34) by LargeChange, Left/Right
//                                      (37/39) by SmallChange, bounded by Min and Max
//   KeyPress(KeyAscii)                 a key that gives a character
//   KeyUp(KeyCode, Shift)              auto-repeat releases are not reported
//   MouseDown(Button, Shift, X, Y)     Dragging becomes true (any button)
//   MouseMove(Button, Shift, X, Y)     while Dragging, Value taken from X
//   MouseUp(Button, Shift, X, Y)       Dragging false, LastUpX = X rounded
//   Paint()                            after every repaint of the widget
// KeyCode is the Windows virtual-key code; Shift is 1 Shift, 2 Ctrl, 4 Alt; Button is
// 1 left, 2 right, 4 middle (for MouseMove the buttons held); X and Y are twips from the
// top left corner. A press and release on the slider gives MouseDown, MouseMoves,
// MouseUp, then Click. Qt's implicit mouse grab keeps a drag going when the pointer
// leaves the slider.
//
// Storage: InitProperties for a new instance, ReadProperties and WriteProperties with a
// PropertyBag (keys in any case, values read back as they were stored, without clamping).
class QvSlider : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTwipsPerPixel = 15;
    static constexpr int kHeightTwips = 510;
    static constexpr int kThumbWidthTwips = 165;
    static constexpr int kThumbHeightTwips = 345;
    static constexpr OleColor kDefaultBackColor = RgbValue(213, 222, 242);

    // The codes the events carry. Button: one bit per button (for MouseMove the buttons
    // held); Shift: one bit per modifier key.
    static constexpr qint16 kLeftButton = 1;
    static constexpr qint16 kRightButton = 2;
    static constexpr qint16 kMiddleButton = 4;
    static constexpr qint16 kShiftDown = 1;
    static constexpr qint16 kCtrlDown = 2;
    static constexpr qint16 kAltDown = 4;
    // The Windows virtual-key codes of the keys the slider moves with.
    static constexpr qint16 kKeyPageUp = 33;
    static constexpr qint16 kKeyPageDown = 34;
    static constexpr qint16 kKeyLeft = 37;
    static constexpr qint16 kKeyRight = 39;
    static constexpr OleColor kDefaultForeColor = 0x80000012u;

    explicit QvSlider(QWidget* parent = nullptr);
    ~QvSlider() override;

    OleColor BackColor() const { return m_backColor; }
    void setBackColor(OleColor New_BackColor);
    OleColor ForeColor() const { return m_foreColor; }
    void setForeColor(OleColor New_ForeColor);
    qint16 BackStyle() const { return m_backStyle; }
    void setBackStyle(qint16 New_BackStyle);
    qint16 BorderStyle() const { return m_borderStyle; }
    void setBorderStyle(qint16 New_BorderStyle);

    qint32 Value() const { return m_value; }
    void setValue(qint32 New_Value);
    qint32 Min() const { return m_min; }
    void setMin(qint32 New_Min);
    qint32 SmallChange() const { return m_smallChange; }
    void setSmallChange(qint32 New_SmallChange);
    qint32 LargeChange() const { return m_largeChange; }
    void setLargeChange(qint32 New_LargeChange);
    bool ShowTicks() const { return m_showTicks; }
    void setShowTicks(bool New_ShowTicks);
    qint32 Max() const { return m_max; }
    void setMax(qint32 New_Max);
    qint32 TickNumber() const { return m_tickNumber; }
    void setTickNumber(qint32 New_TickNumber);
    qint32 SelStart() const { return m_selStart; }
    void setSelStart(qint32 New_SelStart);
    qint32 SelLength() const { return m_selLength; }
    void setSelLength(qint32 New_SelLength);

    // The stretch a zoomed view shows, as fractions of the whole track [0, 1]: drawn as
    // a thin bar under the thumb, at least a few pixels wide. A stretch that covers
    // the whole track, or none (from >= to), draws nothing.
    void setViewStretch(double from, double to);
    double ViewFrom() const { return m_viewFrom; }
    double ViewTo() const { return m_viewTo; }
    // The pixels the bar covers in a slider `widthPx` wide; empty when none is drawn.
    QRect viewStretchRect(int widthPx) const;

    // Repaints the whole slider now.
    void Refresh();

    // Internal state, readable for the container and for tests.
    bool Dragging() const { return m_dragging; }
    qint32 LastUpX() const { return m_lastUpX; }
    qint32 TrackLeft() const { return m_trackLeft; }
    qint32 TrackLength() const { return m_trackLength; }
    // Left edge of the thumb for the current value, in twips.
    qint32 ThumbX() const { return thumbXFor(m_trackLength); }
    // Width and height of the surface in twips.
    qint32 ScaleWidth() const { return width() * kTwipsPerPixel; }
    qint32 ScaleHeight() const { return height() * kTwipsPerPixel; }

    // The value that the x position `x` (twips) stands for, bounded by Min and Max.
    qint32 ValueFromX(double x) const;

    // Property storage: a new instance, reading stored data, writing it.
    void InitProperties();
    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

    // Draws the whole slider for its current state, in its drawing order, into `area`
    // of `painter`'s device (the slider's own rectangle by default). Changes nothing;
    // paintEvent only calls this, and every setter only asks for a repaint.
    void renderTo(QPainter& painter, const QRect& area) const;
    void renderTo(QPainter& painter) const { renderTo(painter, rect()); }

    // The two pictures: the track (430 x 30 px) and the thumb (11 x 23 px).
    static const QImage& TrackPicture();
    static const QImage& ThumbPicture();

    QSize sizeHint() const override;

signals:
    void Resize();
    void Click();
    void DblClick();
    void KeyDown(qint16 KeyCode, qint16 Shift);
    void KeyPress(qint16 KeyAscii);
    void KeyUp(qint16 KeyCode, qint16 Shift);
    void MouseDown(qint16 Button, qint16 Shift, float X, float Y);
    void MouseMove(qint16 Button, qint16 Shift, float X, float Y);
    void MouseUp(qint16 Button, qint16 Shift, float X, float Y);
    void Paint();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // The geometry of a slider `widthPx` pixels wide, in twips: where the track starts
    // and how long it is. Pure; the mouse and the painting share them.
    static qint32 trackLeftTwips();
    static qint32 trackLengthTwips(int widthPx);
    // The thumb's left edge for the current value on a track of `trackLength` twips.
    qint32 thumbXFor(qint32 trackLength) const;

    void applyColors();
    void clearSurface();
    void workOutGeometry();

    OleColor m_backColor = kDefaultBackColor;
    OleColor m_foreColor = kDefaultForeColor;
    qint16 m_backStyle = 1;
    qint16 m_borderStyle = 0;
    qint32 m_value = 0;
    qint32 m_min = 0;
    qint32 m_smallChange = 1;
    qint32 m_largeChange = 10;
    bool m_showTicks = true;
    qint32 m_max = 1000;
    qint32 m_tickNumber = 10;
    qint32 m_selStart = 0;
    qint32 m_selLength = 0;
    double m_viewFrom = 0;
    double m_viewTo = 1;

    bool m_dragging = false;
    qint32 m_lastUpX = 0;
    qint32 m_trackLeft = 0;
    qint32 m_trackLength = 0;

    // Buttons pressed on the slider whose release is a click; a double click's second
    // press is not, as it raised DblClick instead of MouseDown.
    Qt::MouseButtons m_clickButtons;
};
