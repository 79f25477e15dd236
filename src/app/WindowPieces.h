#pragma once

#include <QCheckBox>
#include <QIcon>
#include <QRect>
#include <cmath>

// Small pieces the main window is built from.

// Window geometry is given in twips, 1/1440 inch: 15 to a logical pixel.
inline int twipsToPixels(int twips) {
    return static_cast<int>(std::lround(twips / 15.0));
}

// The pixel rectangle of a control placed at (left, top) with a size, all in twips.
// Edges are converted one by one, so controls that touch in twips touch in pixels.
inline QRect twipRect(int left, int top, int width, int height) {
    const int l = twipsToPixels(left);
    const int t = twipsToPixels(top);
    return {l, t, twipsToPixels(left + width) - l, twipsToPixels(top + height) - t};
}

// The arrows of the four skip buttons: one or two arrowheads pointing left or right.
enum class SkipArrow { Back, Forward, FastBack, FastForward };
QIcon skipArrowIcon(SkipArrow arrow);

// A check box whose caption wraps onto further lines inside its width, as a long
// caption in a wide, low box does. The whole box takes the click.
class WrappingCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QRect textRect() const;
};

class QLabel;
class QSpinBox;
struct FadeRequest;

// The row under the tag check box that shapes the ends of a cut: "Fade in" and "Fade
// out" in milliseconds (0, the start-up value, leaves that end as it is) and "Smooth
// edges". Its values last while the window does. User-interface thread.
class EdgeFadeRow : public QWidget {
    Q_OBJECT
public:
    explicit EdgeFadeRow(QWidget* parent = nullptr);

    FadeRequest request() const;

    QLabel* LabelFadeIn = nullptr;
    QSpinBox* TextFadeIn = nullptr;
    QLabel* LabelFadeOut = nullptr;
    QSpinBox* TextFadeOut = nullptr;
    QCheckBox* CheckSmoothEdges = nullptr;
};
