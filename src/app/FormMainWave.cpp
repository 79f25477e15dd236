// The main window's waveform: its place in the layout, what its pointer and keys do
// to the edit state, and the editor of typed marks.

#include "app/FormMain.h"
#include "audio/IAudioFile.h"
#include "audio/playback/AudioPlayer.h"
#include "controls/QvSlider.h"
#include "controls/WaveFeed.h"
#include "controls/WaveView.h"
#include "controls/XP_ProgressBar.h"
#include "session/Components.h"
#include "session/EditSession.h"
#include "settings/core/ClockText.h"
#include "settings/core/Step.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <cmath>

namespace {

// The waveform's height at the window's smallest, and the gap under it.
constexpr int kWaveHeight = 120;
constexpr int kWaveGap = 4;

} // namespace

void FormMain::createWaveControls() {
    wvPosition = new WaveView(this);
    wvPosition->setObjectName(QStringLiteral("wvPosition"));
    WaveSource = new WaveFeed(wvPosition, m_parts.newWaveReader, PeakCache(m_parts.peakCacheFolder));

    TextMark = new QLineEdit(this);
    TextMark->setObjectName(QStringLiteral("TextMark"));
    TextMark->setToolTip(tr("A time (00:01:23.456), seconds (83.456s) or a frame number.\n"
                            "Enter applies it, Escape leaves it."));
    TextMark->hide();
    LabelMarkError = new QLabel(this);
    LabelMarkError->setObjectName(QStringLiteral("LabelMarkError"));
    // It stands on the line over the progress bar (no cut runs while a mark is typed),
    // and covers a notice there until the editor closes.
    LabelMarkError->setStyleSheet(QStringLiteral("color: #b00000; background-color: palette(base);"));
    LabelMarkError->setAlignment(Qt::AlignCenter);
    LabelMarkError->hide();
    for (QLabel* label : {Label2, Label3})
        label->setToolTip(tr("Double-click to type the time"));

    connect(wvPosition, &WaveView::positionPicked, this, &FormMain::wvPosition_PositionPicked);
    connect(wvPosition, &WaveView::selectionPicked, this, &FormMain::wvPosition_SelectionPicked);
    connect(wvPosition, &WaveView::selectionPlayRequested, this,
            &FormMain::wvPosition_SelectionPlayRequested);
    connect(wvPosition, &WaveView::playPauseRequested, this, [this] { CmdPausePlay->click(); });
    connect(wvPosition, &WaveView::beginAtPositionRequested, this, [this] { CmdSelStart->click(); });
    connect(wvPosition, &WaveView::endAtPositionRequested, this, [this] { CmdSelStop->click(); });
    // Zoomed in, the slider shows where the stretch in view lies.
    connect(wvPosition, &WaveView::viewMoved, this, [this](double start, double end, Frames length) {
        const double whole = static_cast<double>(length);
        if (length > 0)
            slPosition->setViewStretch(start / whole, end / whole);
        else
            slPosition->setViewStretch(0, 1);
    });
    connect(TextMark, &QLineEdit::returnPressed, this, [this] { ApplyMark(); });
    qApp->installEventFilter(this);

    // Every control below the button rows moves down by the waveform's height.
    const int waveTop = slPosition->y();
    // The window's own controls and those in its two frames: the layout of anything
    // deeper belongs to the control that holds it.
    QList<QWidget*> placed = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QGroupBox* frame : {Frame3, Frame1})
        placed += frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : placed) {
        if (child == wvPosition || child == TextMark || child == LabelMarkError || child->isWindow())
            continue;
        m_baseGeometry.append({child, child->geometry()});
        if (child->parentWidget() == this && child->y() >= waveTop)
            m_baseGeometry.last().second.translate(0, kWaveHeight + kWaveGap);
    }
    const QSize smallest = m_baseSize + QSize(0, kWaveHeight + kWaveGap);
    setMinimumSize(smallest);
    resize(smallest);
    layoutControls();
}

// The window's whole layout on a resize: extra width goes to the waveform, the slider
// and the frames (the right-hand buttons keep to the right edge), extra height to the
// waveform alone.
void FormMain::layoutControls() {
    if (!wvPosition)
        return;
    const int dx = std::max(0, width() - m_baseSize.width());
    const int dy = std::max(0, height() - minimumHeight());
    const QList<QWidget*> keepRight = {CmdHelp, CmdAbout, CmdB, CmdF, CmdBB, CmdFF, Label1};
    const QList<QWidget*> stretch = {slPosition,      Frame3,        Frame1,
                                     ProgressConvert, LabelFileName, LabelFormatSource,
                                     LabelFomartStr,  Check1};
    int sliderTop = 0;
    for (const auto& [widget, base] : m_baseGeometry)
        if (widget == slPosition)
            sliderTop = base.y();
    QRect slider;
    for (const auto& [widget, base] : m_baseGeometry) {
        QRect r = base;
        const bool belowWave = widget->parentWidget() == this && base.y() >= sliderTop;
        if (belowWave)
            r.translate(0, dy);
        if (keepRight.contains(widget))
            r.translate(dx, 0);
        else if (widget == Label3)
            r.translate(dx / 2, 0);
        if (stretch.contains(widget))
            r.setWidth(r.width() + dx);
        if (r != widget->geometry() && widget != CmdCancel)
            widget->setGeometry(r);
        if (widget == slPosition)
            slider = r;
    }
    wvPosition->setGeometry(slider.x(), slider.y() - kWaveHeight - kWaveGap - dy, slider.width(),
                            kWaveHeight + dy);
    // "Config" stands hidden while the list's choice has nothing to set (the lossless
    // copy), and the summary takes its place too, for the longer texts of a copy.
    if (m_nothingToSet) {
        const QRect summary = LabelFomartStr->geometry();
        LabelFomartStr->setGeometry(summary.adjusted(CmdSet->x() - summary.x(), 0, 0, 0));
    }
    if (TextMark->isVisible() && m_markLabel)
        EditMark(m_markLabel);
}

void FormMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutControls();
}

void FormMain::showWavePosition(double position) {
    Step([&] {
        const bool playing =
            m_session->playState() == EditSession::PlayState::Playing && use(m_session->player()).IsPlaying();
        wvPosition->setPosition(std::llround(position), playing);
    });
}

// ---------------------------------------------------------------------------------
// The pointer and the keys

void FormMain::wvPosition_PositionPicked(Frames frame) {
    // As a click on the slider does, but to the frame.
    m_session->seek(frame);
}

void FormMain::wvPosition_SelectionPicked(Frames begin, Frames end) {
    SetSelectionFrames(begin, end);
}

void FormMain::wvPosition_SelectionPlayRequested() {
    // From the start of the selection, whether a preview runs or not.
    if (m_session->previewing())
        CmdPreview_Click();
    CmdPreview_Click();
}

bool FormMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick && (watched == Label2 || watched == Label3)) {
        if (m_session->isOpen() && !m_session->cutRunning())
            EditMark(static_cast<QLabel*>(watched));
        return true;
    }
    if (event->type() == QEvent::FocusOut && watched == TextMark) {
        // Leaving the editor for another control leaves the mark as it was.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            CloseMarkEditor();
        return false;
    }
    if (event->type() == QEvent::KeyPress && watched == TextMark) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            CloseMarkEditor();
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress || m_session->cutRunning() || !isActiveWindow())
        return false;
    // Never while a dialog or a menu is up, and the slider keeps its own keys.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && (focus == slPosition || focus == TextMark || !isAncestorOf(focus)) &&
        focus != this)
        return false;
    if (watched != focus && !(focus == nullptr && watched == this))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    return wvPosition->handleKey(key->key(), key->modifiers());
}

// ---------------------------------------------------------------------------------
// Typed marks

void FormMain::EditMark(QLabel* label) {
    m_markLabel = label;
    const bool begin = label == Label2;
    const QRect at = label->geometry();
    const int captionWidth =
        label->fontMetrics().horizontalAdvance(begin ? QStringLiteral("Begin: ") : QStringLiteral("End: "));
    const int width = label->fontMetrics().horizontalAdvance(QStringLiteral("000:00:00.000000")) + 12;
    TextMark->setGeometry(at.x() + captionWidth - 3, at.y() - 3, width, at.height() + 6);
    LabelMarkError->setGeometry(ProgressConvert->geometry().adjusted(1, 1, -1, -1));
    if (!TextMark->isVisible()) {
        TextMark->setText(FrameClockText(begin ? m_session->selectionBegin() : m_session->selectionEnd(),
                                         m_session->rate()));
        LabelMarkError->clear();
        LabelMarkError->hide();
    }
    TextMark->show();
    TextMark->raise();
    TextMark->setFocus();
    TextMark->selectAll();
}

bool FormMain::ApplyMark() {
    if (!m_markLabel || !m_session->isOpen())
        return false;
    const bool begin = m_markLabel == Label2;
    const int rate = m_session->rate();
    const std::int64_t length = m_session->length();
    const QString lengthText = FrameClockText(length, rate);
    const Frames selBegin = m_session->selectionBegin();
    const Frames selEnd = m_session->selectionEnd();
    std::int64_t frame = 0;
    QString refusal;
    const bool hasEnd = selEnd > 0;
    if (!ParsePosition(TextMark->text(), rate, frame))
        refusal = tr("Not a time: type 00:01:23.456, 83.456s or a frame number.");
    else if (frame > length || (begin && frame == length))
        refusal = tr("Beyond the end: the source ends at %1.").arg(lengthText);
    else if (begin && hasEnd && frame >= selEnd)
        refusal = tr("The begin must come before the end (%1).").arg(FrameClockText(selEnd, rate));
    else if (!begin && frame <= selBegin)
        refusal = tr("The end must come after the begin (%1).").arg(FrameClockText(selBegin, rate));
    if (!refusal.isEmpty()) {
        LabelMarkError->setText(refusal);
        LabelMarkError->show();
        LabelMarkError->raise();
        TextMark->setFocus();
        TextMark->selectAll();
        return false;
    }
    CloseMarkEditor();
    if (begin)
        SetSelectionFrames(static_cast<Frames>(frame), hasEnd ? selEnd : 0);
    else
        SetSelectionFrames(selBegin, static_cast<Frames>(frame));
    return true;
}

void FormMain::CloseMarkEditor() {
    if (!TextMark)
        return;
    TextMark->hide();
    LabelMarkError->hide();
    m_markLabel = nullptr;
}
