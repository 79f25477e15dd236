/*
 * Builds, inside the window, the waveform view and its peak feed, plus a line editor for typing
 * the begin or end mark and a red label that shows why an entry was refused. Double-clicks on the
 * mark labels, Escape and focus changes come in through filterMarkEvent from the window's own
 * event filter. Enter runs applyMark, which checks the typed position against the source length
 * and the other mark. It then either sets the session's selection or shows the reason and keeps
 * the editor open. m_markLabel records which mark is being edited, and editMark, followLabel,
 * applyMark and closeMarkEditor all share it.
 */
#include "app/WavePane.h"

#include "audio/playback/AudioPlayer.h"
#include "controls/WaveFeed.h"
#include "controls/WaveView.h"
#include "session/Components.h"
#include "session/EditSession.h"
#include "settings/core/ClockText.h"
#include "settings/core/Step.h"
#include "settings/core/TypedPosition.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

WavePane::WavePane(QWidget* window, EditSession& session, Marks marks,
                   const PeakBuilder::ReaderFactory& newReader, const QString& peakCacheFolder)
    : QObject(window), m_window(window), m_session(session), m_marks(marks) {
    m_view = new WaveView(window);
    m_view->setObjectName(QStringLiteral("wvPosition"));
    m_feed = new WaveFeed(m_view, newReader, PeakCache(peakCacheFolder));

    m_editor = new QLineEdit(window);
    m_editor->setObjectName(QStringLiteral("TextMark"));
    m_editor->setToolTip(tr("A time (00:01:23.456), seconds (83.456s) or a frame number.\n"
                            "Enter applies it, Escape leaves it."));
    m_editor->hide();
    m_word = new QLabel(window);
    m_word->setObjectName(QStringLiteral("LabelMarkError"));
    // It stands on the line over the progress bar (no cut runs while a mark is typed),
    // and covers a notice there until the editor closes.
    m_word->setStyleSheet(QStringLiteral("color: #b00000; background-color: palette(base);"));
    m_word->setAlignment(Qt::AlignCenter);
    m_word->hide();
    // Both mark labels say how to open the editor, because a double-click on them is the only way
    // to open it.
    for (QLabel* label : {m_marks.begin, m_marks.end})
        label->setToolTip(tr("Double-click to type the time"));
    // Enter applies the text. A refused entry leaves the editor open with the reason shown.
    connect(m_editor, &QLineEdit::returnPressed, this, [this] { applyMark(); });
}

void WavePane::showPosition(Frames position) {
    Step([&] {
        // The view is told that the position moves on by itself only when the session is in the
        // Playing state and the player reports that it is playing.
        const bool playing =
            m_session.playState() == EditSession::PlayState::Playing && use(m_session.player()).IsPlaying();
        m_view->setPosition(position, playing);
    });
}

void WavePane::showSelection(Frames begin, Frames end) {
    m_view->setSelection(begin, end);
}

bool WavePane::filterMarkEvent(QObject* watched, QEvent* event, bool editable) {
    // A double-click on a mark label is consumed even when `editable` is false, so nothing else
    // handles it.
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == m_marks.begin || watched == m_marks.end)) {
        if (editable)
            editMark(static_cast<QLabel*>(watched));
        return true;
    }
    if (event->type() == QEvent::FocusOut && watched == m_editor) {
        // Leaving the editor for another control leaves the mark as it was.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus lost to a popup, such as the editor's context menu, or to another application's
        // window keeps the editor open.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            closeMarkEditor();
        // Returns false so the line editor still gets its own focus-out event.
        return false;
    }
    if (event->type() == QEvent::KeyPress && watched == m_editor) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            closeMarkEditor();
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------
// Typed marks

void WavePane::editMark(QLabel* label) {
    // Remembered so that followLabel can place the editor again and applyMark knows which mark to
    // set.
    m_markLabel = label;
    const bool begin = label == m_marks.begin;
    const QRect at = label->geometry();
    const int captionWidth =
        label->fontMetrics().horizontalAdvance(begin ? QStringLiteral("Begin: ") : QStringLiteral("End: "));
    const int width = label->fontMetrics().horizontalAdvance(QStringLiteral("000:00:00.000000")) + 12;
    // The editor starts where the "Begin: " or "End: " caption ends and stands 3 px outside the
    // label above and below. It is wide enough for "000:00:00.000000" plus 12 px.
    m_editor->setGeometry(at.x() + captionWidth - 3, at.y() - 3, width, at.height() + 6);
    m_word->setGeometry(m_marks.wordPlace->geometry().adjusted(1, 1, -1, -1));
    // The text is reset only when the editor was hidden. When followLabel places it again, what
    // the user has typed stays.
    if (!m_editor->isVisible()) {
        m_editor->setText(
            FrameClockText(begin ? m_session.selectionBegin() : m_session.selectionEnd(), m_session.rate()));
        m_word->clear();
        m_word->hide();
    }
    m_editor->show();
    m_editor->raise();
    m_editor->setFocus();
    m_editor->selectAll();
}

void WavePane::followLabel() {
    if (m_editor->isVisible() && m_markLabel)
        editMark(m_markLabel);
}

bool WavePane::applyMark() {
    if (!m_markLabel || !m_session.isOpen())
        return false;
    const bool begin = m_markLabel == m_marks.begin;
    const int rate = m_session.rate();
    const std::int64_t length = m_session.length();
    const QString lengthText = FrameClockText(length, rate);
    const Frames selBegin = m_session.selectionBegin();
    const Frames selEnd = m_session.selectionEnd();
    std::int64_t frame = 0;
    QString refusal;
    // An end of 0 counts as no end set, so a begin is then checked only against the length.
    const bool hasEnd = selEnd > 0;
    // A begin must be below the length and below the end when there is one; an end may equal the
    // length but must be above the begin. For example, at length 44100 a begin of 44100 is refused
    // and an end of 44100 is accepted.
    if (!ParsePosition(m_editor->text(), rate, frame))
        refusal = tr("Not a time: type 00:01:23.456, 83.456s or a frame number.");
    else if (frame > length || (begin && frame == length))
        refusal = tr("Beyond the end: the source ends at %1.").arg(lengthText);
    else if (begin && hasEnd && frame >= selEnd)
        refusal = tr("The begin must come before the end (%1).").arg(FrameClockText(selEnd, rate));
    else if (!begin && frame <= selBegin)
        refusal = tr("The end must come after the begin (%1).").arg(FrameClockText(selBegin, rate));
    // The reason shows over the place named by `wordPlace`, and focus returns to the editor with
    // its text selected, ready to be typed over.
    if (!refusal.isEmpty()) {
        m_word->setText(refusal);
        m_word->show();
        m_word->raise();
        m_editor->setFocus();
        m_editor->selectAll();
        return false;
    }
    // The editor is closed before the selection changes.
    closeMarkEditor();
    // Setting a begin while no end is set passes 0 as the end, so there is still no end.
    if (begin)
        m_session.setSelection(static_cast<Frames>(frame), hasEnd ? selEnd : 0);
    else
        m_session.setSelection(selBegin, static_cast<Frames>(frame));
    return true;
}

void WavePane::closeMarkEditor() {
    // Clearing m_markLabel makes followLabel a no-op and makes applyMark refuse until editMark
    // runs again.
    m_editor->hide();
    m_word->hide();
    m_markLabel = nullptr;
}
