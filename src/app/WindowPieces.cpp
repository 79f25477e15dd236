/*
 * Small window helpers: drawn skip-arrow icons, a check box with a wrapping caption, a label that
 * shortens a path in the middle, and functions that shift controls on a row so a caption or
 * control gets the width it needs. It also turns a reader's error text into a short reason and
 * builds the fade row whose fields are read into a FadeRequest. The check box measures its text
 * area in one place, textRect, which sizeHint and paintEvent both use.
 */
#include "app/WindowPieces.h"

#include "output/EdgeFade.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

namespace {

// One arrowhead in a box of `size` pixels, drawn twice (offset) for the double arrows.
QPixmap arrowPixmap(SkipArrow arrow, const QColor& colour, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);

    const bool forward = arrow == SkipArrow::Forward || arrow == SkipArrow::FastForward;
    const bool twice = arrow == SkipArrow::FastBack || arrow == SkipArrow::FastForward;
    // The arrowhead is 62% of the box high and 62% of that wide, and the one or two heads are
    // centred together. For size 16: h = 9.92, w ≈ 6.15, top = 3.04; a double arrow spans ≈ 12.3
    // and starts at ≈ 1.85.
    const double h = size * 0.62;
    const double w = h * 0.62;
    const double top = (size - h) / 2.0;
    const double total = twice ? 2 * w : w;
    const double start = (size - total) / 2.0;
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
        const double left = start + i * w;
        QPainterPath head;
        if (forward) {
            head.moveTo(left, top);
            head.lineTo(left + w, top + h / 2);
            head.lineTo(left, top + h);
        } else {
            head.moveTo(left + w, top);
            head.lineTo(left, top + h / 2);
            head.lineTo(left + w, top + h);
        }
        head.closeSubpath();
        painter.drawPath(head);
    }
    return pixmap;
}

} // namespace

QIcon skipArrowIcon(SkipArrow arrow) {
    QIcon icon;
    // Each icon holds 16 and 32 px pixmaps, black when normal and grey when disabled.
    for (int size : {16, 32}) {
        icon.addPixmap(arrowPixmap(arrow, QColor(0, 0, 0), size), QIcon::Normal);
        icon.addPixmap(arrowPixmap(arrow, QColor(160, 160, 160), size), QIcon::Disabled);
    }
    return icon;
}

QRect WrappingCheckBox::textRect() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    const int spacing = style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
    // The caption's area starts past the indicator plus the style's label spacing and runs to the
    // box's right edge.
    return rect().adjusted(indicator.right() + 1 + spacing, 0, 0, 0);
}

QSize WrappingCheckBox::sizeHint() const {
    const QRect r = textRect();
    // The wrapped text is measured at the current width, so the hint keeps the width and only
    // grows the height, never below a plain check box's height.
    const QRect needed = fontMetrics().boundingRect(r, Qt::TextWordWrap | Qt::AlignLeft, text());
    return {width(), std::max(needed.height(), QCheckBox::sizeHint().height())};
}

void WrappingCheckBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);

    QStyleOptionButton indicator = option;
    QRect box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    // The indicator is centred vertically to match the caption, which is drawn with AlignVCenter.
    box.moveTop((height() - box.height()) / 2);
    indicator.rect = box;
    painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, indicator);

    const QRect r = textRect();
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(r, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, text());

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // The focus frame surrounds only the wrapped text, not the whole box.
        focus.rect =
            fontMetrics().boundingRect(r, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, text());
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

bool WrappingCheckBox::hitButton(const QPoint& pos) const {
    // Any point in the widget toggles it, not only the indicator and the text.
    return rect().contains(pos);
}

QString PathLabel::shownText() const {
    // Shortened to the width inside the frame and margins each time it is painted, so resizing
    // changes how much of the path shows.
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

QSize PathLabel::minimumSizeHint() const {
    // A minimum width of 0 lets a layout shrink the label, and the middle elision takes up the
    // shortfall.
    return {0, QLabel::minimumSizeHint().height()};
}

void PathLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(),
                          shownText(), foregroundRole());
}

// Example: caption at x 10, text 52 px, no margins, so needed = 56. With the first follower at x
// 60, shift = 10 + 56 − 60 = 6, and the followers move to 66 and beyond. The caption's width is
// then at most 66 − 10 = 56.
void giveCaptionRoom(QLabel* caption, const std::vector<QWidget*>& followers) {
    if (followers.empty())
        return;
    // A few pixels between the text and the control it names.
    constexpr int kGap = 4;
    const QMargins margins = caption->contentsMargins();
    const int needed = caption->fontMetrics().horizontalAdvance(caption->text()) + margins.left() +
                       margins.right() + 2 * caption->margin() + kGap;
    const int shift = std::max(0, caption->x() + needed - followers.front()->x());
    for (QWidget* follower : followers)
        follower->move(follower->x() + shift, follower->y());
    QWidget* last = followers.back();
    // The last follower gives up width only when there are two or more followers; a single
    // follower just moves.
    if (shift > 0 && followers.size() > 1)
        last->resize(std::max(0, last->width() - shift), last->height());
    const int room = followers.front()->x() - caption->x();
    // The caption is at least as wide as its text, without the gap, but never wider than the room
    // up to the first follower.
    caption->resize(std::min(std::max(caption->width(), needed - kGap), room), caption->height());
}

void giveControlRoom(QWidget* control, int needed, const std::vector<QWidget*>& followers) {
    // Example: a control 80 px wide with needed 100 gives shift 20. The control becomes 100 px
    // wide and each follower moves 20 px right.
    const int shift = std::max(0, needed - control->width());
    if (shift == 0)
        return;
    control->resize(needed, control->height());
    for (QWidget* follower : followers)
        follower->move(follower->x() + shift, follower->y());
    // Here even a single follower is narrowed, clamped at 0 width.
    if (!followers.empty()) {
        QWidget* last = followers.back();
        last->resize(std::max(0, last->width() - shift), last->height());
    }
}

QString unreadableReason(const QString& readerDescription) {
    QString reason = readerDescription.trimmed();
    // The reader names the file first ("Cannot open 'name': reason"); the window shows
    // the name already.
    const qsizetype quoted = reason.lastIndexOf(QStringLiteral("': "));
    if (quoted >= 0)
        reason = reason.mid(quoted + 3);
    // Example: "Cannot open 'a.wav': permission denied" becomes "permission denied", which is
    // given its own wording here.
    if (reason.compare(QStringLiteral("permission denied"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("No permission to read it");
    if (reason.isEmpty())
        return QStringLiteral("Not an audio file");
    // Only the first character is raised to upper case; the rest stays as the reader wrote it.
    reason[0] = reason[0].toUpper();
    return reason;
}

EdgeFadeRow::EdgeFadeRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("EdgeFadeRow"));
    // Positions in twips from the row's own top left corner.
    const auto field = [this](const char* name) {
        auto* box = new QSpinBox(this);
        box->setObjectName(QLatin1String(name));
        // Zero to 3,600,000 ms, which is one hour, in steps of 10 ms.
        box->setRange(0, 3'600'000);
        box->setSingleStep(10);
        box->setSuffix(QStringLiteral(" ms"));
        box->setAlignment(Qt::AlignRight);
        // A plain field: typed, or stepped with the arrow keys and the wheel.
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        return box;
    };
    LabelFadeIn = new QLabel(QStringLiteral("Fade in"), this);
    LabelFadeIn->setObjectName(QStringLiteral("LabelFadeIn"));
    // Example: twipRect(780, 0, 1230, 300) for the field gives x 52, width 134 − 52 = 82 and
    // height 20 in pixels.
    LabelFadeIn->setGeometry(twipRect(0, 30, 765, 240));
    TextFadeIn = field("TextFadeIn");
    TextFadeIn->setGeometry(twipRect(780, 0, 1230, 300));
    TextFadeIn->setToolTip(QStringLiteral("Fade the start of the cut in from silence"));
    LabelFadeIn->setBuddy(TextFadeIn);
    LabelFadeOut = new QLabel(QStringLiteral("Fade out"), this);
    LabelFadeOut->setObjectName(QStringLiteral("LabelFadeOut"));
    LabelFadeOut->setGeometry(twipRect(2250, 30, 855, 240));
    TextFadeOut = field("TextFadeOut");
    TextFadeOut->setGeometry(twipRect(3120, 0, 1230, 300));
    TextFadeOut->setToolTip(QStringLiteral("Fade the end of the cut out to silence"));
    LabelFadeOut->setBuddy(TextFadeOut);
    CheckSmoothEdges = new QCheckBox(QStringLiteral("Smooth edges"), this);
    CheckSmoothEdges->setObjectName(QStringLiteral("CheckSmoothEdges"));
    CheckSmoothEdges->setGeometry(twipRect(4590, 0, 2010, 300));
    CheckSmoothEdges->setToolTip(
        QStringLiteral("A 5 ms fade at each end, against clicks where a cut falls mid-wave"));
}

FadeRequest EdgeFadeRow::request() const {
    FadeRequest request;
    // The milliseconds in each field become seconds; for example, 250 gives 0.25.
    request.in = FadeLength::seconds(TextFadeIn->value() / 1000.0);
    request.out = FadeLength::seconds(TextFadeOut->value() / 1000.0);
    request.smoothEdges = CheckSmoothEdges->isChecked();
    return request;
}
