#pragma once

#include "audio/AudioTypes.h"
#include "parts/PartList.h"
#include "session/SilenceSearch.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class EditSession;
class IAudioFile;
class QTimer;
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

    // The waveform's peaks of the open source as far as they go (null when there are none):
    // "Find silences…" reads them where they suffice.
    using PeaksNow = std::function<std::shared_ptr<const PeakData>()>;

    PartsPane(QWidget* window, EditSession& session, SessionParts& parts, WaveView* view,
              std::function<std::unique_ptr<IAudioFile>()> newReader, PeaksNow peaks = {});
    ~PartsPane() override;

    QWidget* panel() const { return m_panel; }
    QTableWidget* table() const { return m_table; }
    QLabel* word() const { return m_word; }
    QPushButton* splitButton() const { return m_split; }
    QPushButton* markButton() const { return m_mark; }
    QPushButton* fromMarksButton() const { return m_fromMarks; }
    QToolButton* listsButton() const { return m_lists; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* findButton() const { return m_find; }
    QPushButton* acceptButton() const { return m_accept; }
    QPushButton* dropButton() const { return m_drop; }
    // The parts "Find silences…" proposes, not parts yet; and whether it still searches.
    const std::vector<parts::Part>& proposals() const { return m_proposals; }
    bool searching() const { return m_search != nullptr; }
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
    // "Find silences…": asks for the rule, then searches in the background.
    void findSilencesAsked();
    void findSilences(const SilenceSearch::Rule& rule);
    // The proposals become the parts (one step of undo), or go.
    void acceptProposals();
    void dropProposals();
    // Commands are open while a source is open and no cut runs.
    void setEnabled(bool enabled);
    // Says `text` in the panel's word (empty: the count of parts); a refusal in red.
    void say(const QString& text, bool refusal = true);

signals:
    void heightChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void showBands();
    void searchTick();
    void showProposing();
    void rowChosen();
    // The selection moved: while it is a part's, the part's edge follows it.
    void selectionMoved(Frames begin, Frames end);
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
    QPushButton* m_find = nullptr;
    QPushButton* m_accept = nullptr;
    QPushButton* m_drop = nullptr;
    std::function<std::unique_ptr<IAudioFile>()> m_newReader;
    PeaksNow m_peaksNow;
    std::unique_ptr<SilenceSearch> m_search;
    QTimer* m_searchTimer = nullptr;
    std::vector<parts::Part> m_proposals;
    QTableWidget* m_table = nullptr;
    bool m_filling = false;
    int m_linked = -1; // the part the selection is, whose edges the selection's drag moves
    bool m_open = false;
};
