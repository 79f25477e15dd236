#pragma once

#include "audio/AudioTypes.h"
#include "audio/peaks/PeakBuilder.h"

#include <QObject>
#include <QString>

class EditSession;
class QEvent;
class QLabel;
class QLineEdit;
class QWidget;
class WaveFeed;
class WaveView;

// The main window's waveform and the editor of typed marks, over the edit session.
//
// It makes, in the window, the waveform view (with the feed that hands it the peaks) and
// the editor that opens over the begin or end label on a double-click, with its word
// when an entry is refused. A click in the view moves the session's position and a drag
// sets its selection; the view follows the session's position and selection. Where the
// controls stand is the window's business. User-interface thread.
class WavePane : public QObject {
    Q_OBJECT
public:
    // The labels that show the begin and the end, and the control over whose place the
    // editor's word is shown.
    struct Marks {
        QLabel* begin = nullptr;
        QLabel* end = nullptr;
        QWidget* wordPlace = nullptr;
    };

    WavePane(QWidget* window, EditSession& session, Marks marks, const PeakBuilder::ReaderFactory& newReader,
             const QString& peakCacheFolder);

    WaveView* view() const { return m_view; }
    WaveFeed* feed() const { return m_feed; }
    QLineEdit* editor() const { return m_editor; }
    QLabel* word() const { return m_word; }

    // The position in the view, and whether it moves on by itself.
    void showPosition(Frames position);
    void showSelection(Frames begin, Frames end);

    // Opens the editor over `label` (the begin's or the end's).
    void editMark(QLabel* label);
    // Applies the editor's text; false, with the reason shown, when it is refused.
    bool applyMark();
    void closeMarkEditor();
    // Places the editor again over its label, after the window's layout has changed.
    void followLabel();
    // The editor's share of the window's event filter: the double-clicks on the mark
    // labels, Escape and leaving the editor. True when the event was used up.
    bool filterMarkEvent(QObject* watched, QEvent* event, bool editable);

private:
    QWidget* m_window;
    EditSession& m_session;
    Marks m_marks;
    WaveView* m_view = nullptr;
    WaveFeed* m_feed = nullptr;
    QLineEdit* m_editor = nullptr;
    QLabel* m_word = nullptr;
    QLabel* m_markLabel = nullptr; // the label the editor stands over
};
