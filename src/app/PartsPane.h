#pragma once

#include "audio/AudioTypes.h"

#include <QObject>
#include <QString>

class EditSession;
class QEvent;
class QLabel;
class QPushButton;
class QTableWidget;
class QToolButton;
class QWidget;
class SessionParts;
class WaveView;

// The main window's part list, over the session's parts: one line with the part
// commands and a word, and below it, once the source has parts, a table of them
// (number, name edited in place, begin, end, length, in the window's clock text with
// milliseconds). Selecting a row selects that part and moves the play position to its
// begin; Delete removes it; a double-click on a time edits it. The waveform shows the
// parts as bands and the marks as lines. Where the panel stands is the window's
// business: it says when its height changes. User-interface thread.
class PartsPane : public QObject {
    Q_OBJECT
public:
    // The panel's height with the table folded away, and with it shown.
    static constexpr int kLineHeight = 26;
    static constexpr int kOpenHeight = 136;

    PartsPane(QWidget* window, EditSession& session, SessionParts& parts, WaveView* view);

    QWidget* panel() const { return m_panel; }
    QTableWidget* table() const { return m_table; }
    QLabel* word() const { return m_word; }
    QPushButton* splitButton() const { return m_split; }
    QPushButton* markButton() const { return m_mark; }
    QPushButton* fromMarksButton() const { return m_fromMarks; }
    QToolButton* listsButton() const { return m_lists; }
    QPushButton* saveButton() const { return m_save; }
    int height() const;

    // The commands, also for the window's keys. Each says a refusal in the panel's word.
    void addPart();
    void split();
    void mark();
    void partsFromMarks();
    void deleteCurrent();
    void undo();
    void redo();
    void importList();
    void exportList(bool cue);
    // Commands are open while a source is open and no cut runs.
    void setEnabled(bool enabled);
    // Says `text` in the panel's word (empty: the count of parts).
    void say(const QString& text);

signals:
    void heightChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void rowChosen();
    void cellEdited(int row, int column);
    // Runs a change and says its refusal.
    template <typename F> void attempt(F&& change);

    QWidget* m_window;
    EditSession& m_session;
    SessionParts& m_parts;
    WaveView* m_view;
    QWidget* m_panel = nullptr;
    QLabel* m_word = nullptr;
    QPushButton* m_split = nullptr;
    QPushButton* m_mark = nullptr;
    QPushButton* m_fromMarks = nullptr;
    QToolButton* m_lists = nullptr;
    QPushButton* m_save = nullptr;
    QTableWidget* m_table = nullptr;
    bool m_filling = false;
    bool m_open = false;
};
