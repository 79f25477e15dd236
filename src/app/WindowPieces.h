#pragma once

#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QRect>
#include <cmath>
#include <vector>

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

// A label for a path: text() is the whole path, and what does not fit is left out in
// the middle with "…", so that the start and the file's name both show.
class PathLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The text as painted in the label's width.
    QString shownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Gives `caption` the room its text needs in the face actually used: when the text
// would reach under the first of `followers` (the controls to its right on the same
// row, left to right), they all move right by what is missing, and the last, which
// reaches to the right edge, gives up as much of its width. The caption is as wide as
// its text, and never reaches under the first follower.
void giveCaptionRoom(QLabel* caption, const std::vector<QWidget*>& followers);

// Widens `control` to `needed` pixels when it is narrower: `followers` (to its right on
// the same row, left to right) move right by as much, and the last gives up that much
// of its width.
void giveControlRoom(QWidget* control, int needed, const std::vector<QWidget*>& followers);

// The short reason shown for a file that cannot be opened, from the reader's own
// description ("Cannot open 'x.mp3': the file is empty" gives "The file is empty").
QString unreadableReason(const QString& readerDescription);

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
