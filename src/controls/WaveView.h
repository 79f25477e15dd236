#pragma once

#include "audio/AudioTypes.h"
#include "audio/peaks/PeakData.h"
#include "audio/peaks/SampleWindowReader.h"
#include "controls/WaveGeometry.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

class QFontMetrics;

// The waveform of the open source: each channel's lowest and highest sample per
// pixel column (or, zoomed in far enough, a line through the samples with each
// sample marked), the selection as a band with two draggable edges, the play
// position as a line, and a time ruler in the clock text of the window.
//
// It holds no audio of its own: the peaks and the exact samples of the stretch in
// view are handed in (setPeaks, setSamples) and it asks for samples when the view is
// finer than the peaks (samplesWanted). The edit state stays with its owner: the view
// shows the selection and position it is given and reports what the user picks
// (positionPicked, selectionPicked, ...) in frames of the source; selections are
// [begin, end) between frame boundaries. User-interface thread only.
class WaveView : public QWidget {
    Q_OBJECT
public:
    enum class Edge { Begin, End };
    static constexpr int kRulerHeight = 18;
    // How near (pixels) the pointer must come to an edge to take it.
    static constexpr int kEdgeReach = 4;
    // How far the pointer must move before a press becomes a drag.
    static constexpr int kDragDistance = 3;

    explicit WaveView(QWidget* parent = nullptr);

    // A new source: no peaks, samples or selection yet, the position at 0, the whole
    // source in view. A length of 0 empties the view.
    void setSource(Frames length, int rate, int channels);
    void clear() { setSource(0, 0, 0); }
    void setPeaks(std::shared_ptr<const PeakData> peaks);
    void setSamples(std::shared_ptr<const SampleWindowReader::Window> window);
    void setSelection(Frames begin, Frames end);
    // Parts drawn under the selection, each a band with its label at the top, tinted
    // in turn; `proposed` bands (not parts yet) are hatched instead.
    struct Band {
        Frames begin = 0;
        Frames end = 0;
        QString label;
        bool proposed = false;
    };
    void setBands(std::vector<Band> bands);
    // What a band of `room` pixels shows of its label ("number name"): the whole label,
    // or its number and as much of the name as fits, or the number alone, or nothing;
    // never a number cut short.
    static QString bandText(const QString& label, int room, const QFontMetrics& metrics);
    const std::vector<Band>& bands() const { return m_bands; }
    // Split points not made into parts yet: a dashed line each.
    void setMarks(std::vector<Frames> marks);
    const std::vector<Frames>& marks() const { return m_marks; }
    // While `playing`, the line moves on smoothly between calls and the view pages
    // along when the line leaves it.
    void setPosition(Frames frame, bool playing);

    Frames length() const { return m_length; }
    int rate() const { return m_rate; }
    Frames selBegin() const { return m_selBegin; }
    Frames selEnd() const { return m_selEnd; }
    Frames position() const { return m_position; }
    // The edge that Shift+Left/Right moves: the one dragged or set last.
    Edge activeEdge() const { return m_activeEdge; }

    const WaveGeometry& view() const { return m_view; }
    void setView(double start, double framesPerPixel);
    // Zooms by `factor` (below 1 zooms in) keeping the frame under `x` in place.
    void zoomAround(double x, double factor);
    void fitSelection();
    // The step of Left and Right: ten pixels' worth at the present zoom, at least a frame.
    Frames keyStep() const;

    // The keys of the view, whichever control has the focus: Space, [ and ], Home,
    // End, Left, Right (with Shift: the active edge by one frame), + and -, Z.
    // Returns false for any other key.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);

    // One tick of the time ruler in view: its place and the text beside it, in the
    // ruler's coordinates. Texts lie wholly inside the ruler and never overlap; a tick
    // with no room for its text has none.
    struct RulerLabel {
        qreal tickX;
        QRectF textRect;
        QString text;
    };
    std::vector<RulerLabel> rulerLabels(const QRectF& ruler) const;

    // Paints the view into `rect` of `painter`'s device; sharp at the device's pixel ratio.
    void renderTo(QPainter& painter, const QRect& rect) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void positionPicked(Frames frame);
    void selectionPicked(Frames begin, Frames end);
    void selectionPlayRequested();
    void playPauseRequested();
    void beginAtPositionRequested();
    void endAtPositionRequested();
    void samplesWanted(Frames begin, Frames end);
    // The stretch in view changed: frames [start, end) of the source's length.
    void viewMoved(double start, double end, Frames length);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Drag { None, Pending, Select, Edge };

    void viewChanged();
    void applySelection(Frames begin, Frames end);
    void moveEdge(Edge edge, Frames to, bool mayCross);
    void pickPosition(Frames frame);
    void ensureVisible(Frames frame);
    double shownPosition() const;
    bool edgeNear(double x, Edge& edge) const;
    void paintLanes(QPainter& p, const QRectF& lanes, qreal dpr) const;
    void paintRuler(QPainter& p, const QRectF& ruler, qreal dpr) const;
    void paintBands(QPainter& p, const QRectF& lanes, qreal dpr) const;

    Frames m_length = 0;
    int m_rate = 0;
    int m_channels = 0;
    WaveGeometry m_view;
    std::shared_ptr<const PeakData> m_peaks;
    Frames m_peaksFilled = -1;
    std::shared_ptr<const SampleWindowReader::Window> m_samples;
    Frames m_wantedBegin = -1;
    Frames m_wantedEnd = -1;
    Frames m_selBegin = 0;
    Frames m_selEnd = 0;
    std::vector<Band> m_bands;
    std::vector<Frames> m_marks;
    Frames m_position = 0;
    bool m_playing = false;
    QElapsedTimer m_positionClock;
    QTimer m_animation;
    Edge m_activeEdge = Edge::End;
    Drag m_drag = Drag::None;
    double m_pressX = 0;
    Frames m_anchor = 0;
};
