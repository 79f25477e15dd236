/*
 * Runs the main window's part panel: a button line with a status word, and a table that mirrors
 * SessionParts row by row. Each change to the parts goes through attempt, which shows a thrown
 * error as a red refusal in the word; SessionParts::changed then calls refresh, which rewrites the
 * table, the waveform's bands and marks, and the panel's height. A silence search runs in a
 * SilenceSearch polled by a 100 ms timer, and its proposals are kept apart from the parts until
 * they are accepted or dropped. m_linked ties the session selection to one part, so dragging the
 * selection moves that part's edges, bracketed in gestures for undo.
 */
#include "app/PartsPane.h"

#include "audio/IAudioFile.h"
#include "controls/WaveView.h"
#include "session/EditSession.h"
#include "session/SessionParts.h"
#include "settings/Shell.h"
#include "settings/core/ClockText.h"
#include "settings/core/Step.h"
#include "settings/core/TypedPosition.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// kColumns is the count of columns (5); it sizes both the table and the texts array in refresh.
enum Column { kNumber, kName, kBegin, kEnd, kLength, kColumns };

QPushButton* lineButton(QWidget* parent, const char* name, const QString& caption, const QString& tip) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(tip);
    // Tab focus only: a click on the button leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

PartsPane::PartsPane(QWidget* window, EditSession& session, SessionParts& parts, WaveView* view,
                     std::function<std::unique_ptr<IAudioFile>()> newReader, PeaksNow peaks)
    : QObject(window), m_window(window), m_session(session), m_parts(parts), m_view(view),
      m_newReader(std::move(newReader)), m_peaksNow(std::move(peaks)) {
    m_panel = new QWidget(window);
    m_panel->setObjectName(QStringLiteral("PartsPanel"));
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    column->addLayout(line);

    m_split = lineButton(m_panel, "CmdSplit", QStringLiteral("Split"),
                         QStringLiteral("Split the part under the position there (S)"));
    m_mark = lineButton(m_panel, "CmdMark", QStringLiteral("Mark"),
                        QStringLiteral("Put a split point at the position (M)"));
    m_fromMarks = lineButton(m_panel, "CmdPartsFromMarks", QStringLiteral("Parts from marks"),
                             QStringLiteral("Make the parts between the marks"));
    m_lists = new QToolButton(m_panel);
    m_lists->setObjectName(QStringLiteral("CmdPartLists"));
    m_lists->setText(QStringLiteral("Lists"));
    m_lists->setToolTip(QStringLiteral("Import or export the parts as a cue sheet or a label file"));
    m_lists->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_lists);
    menu->addAction(QStringLiteral("Import cue sheet or label file…"), this, [this] { importList(); });
    menu->addAction(QStringLiteral("Export as cue sheet…"), this, [this] { exportList(true); });
    menu->addAction(QStringLiteral("Export as label file…"), this, [this] { exportList(false); });
    m_lists->setMenu(menu);
    m_save = lineButton(m_panel, "CmdSaveParts", QStringLiteral("Save parts…"),
                        QStringLiteral("Save every part in the output format"));
    m_find = lineButton(m_panel, "CmdFindSilences", QStringLiteral("Find silences…"),
                        QStringLiteral("Propose parts split at the silences"));
    m_accept = lineButton(m_panel, "CmdAcceptProposals", QStringLiteral("Accept"),
                          QStringLiteral("Make the proposed parts the parts"));
    m_drop =
        lineButton(m_panel, "CmdDropProposals", QStringLiteral("Drop"), QStringLiteral("Drop the proposals"));
    // Accept and Drop show only while a search runs or proposals wait (showProposing).
    m_accept->hide();
    m_drop->hide();
    m_word = new QLabel(m_panel);
    m_word->setObjectName(QStringLiteral("LabelParts"));
    m_word->setMinimumWidth(60);
    // The word takes the width that is left; the buttons keep their own.
    line->addWidget(m_word, 1);
    for (QWidget* w : std::initializer_list<QWidget*>{m_accept, m_drop, m_split, m_mark, m_fromMarks, m_find,
                                                      m_lists, m_save}) {
        w->setFixedHeight(kLineHeight - 2);
        line->addWidget(w);
    }

    m_table = new QTableWidget(0, kColumns, m_panel);
    m_table->setObjectName(QStringLiteral("TablePartList"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("Name"), QStringLiteral("Begin"),
                                        QStringLiteral("End"), QStringLiteral("Length")});
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Typing alone never opens an editor, so Delete and Backspace reach eventFilter as commands.
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    QHeaderView* header = m_table->horizontalHeader();
    // Fixed widths for the number and the times: a column sized to its contents measures
    // every row at every change, which a drag with hundreds of parts cannot afford.
    header->setSectionResizeMode(kName, QHeaderView::Stretch);
    const QFontMetrics metrics = m_table->fontMetrics();
    header->setSectionResizeMode(kNumber, QHeaderView::Fixed);
    // Room for part numbers up to four digits, plus padding.
    header->resizeSection(kNumber, metrics.horizontalAdvance(QStringLiteral("0000")) + 8);
    for (const int c : {kBegin, kEnd, kLength}) {
        header->setSectionResizeMode(c, QHeaderView::Fixed);
        header->resizeSection(c, metrics.horizontalAdvance(QStringLiteral("00:00:00.000")) + 12);
    }
    // The table stays hidden until there are parts; refresh shows it and changes the height.
    m_table->hide();
    column->addWidget(m_table, 1);
    m_table->installEventFilter(this);

    connect(m_split, &QPushButton::clicked, this, &PartsPane::split);
    connect(m_mark, &QPushButton::clicked, this, &PartsPane::mark);
    connect(m_fromMarks, &QPushButton::clicked, this, &PartsPane::partsFromMarks);
    connect(m_find, &QPushButton::clicked, this, &PartsPane::findSilencesAsked);
    connect(m_accept, &QPushButton::clicked, this, &PartsPane::acceptProposals);
    connect(m_drop, &QPushButton::clicked, this, &PartsPane::dropProposals);
    // Closing the source also cancels a running search and forgets its proposals.
    connect(&m_session, &EditSession::sourceClosed, this, &PartsPane::dropProposals);
    m_searchTimer = new QTimer(this);
    m_searchTimer->setInterval(100);
    connect(m_searchTimer, &QTimer::timeout, this, &PartsPane::searchTick);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &PartsPane::rowChosen);
    connect(m_table, &QTableWidget::cellChanged, this, &PartsPane::cellEdited);
    connect(&m_parts, &SessionParts::changed, this, &PartsPane::refresh);
    connect(&m_session, &EditSession::selectionChanged, this, &PartsPane::selectionMoved);
    // A drag in the waveform is one step of undo, written to the store at its end.
    m_view->installEventFilter(this);
    connect(&m_parts, &SessionParts::failed, this, [this](const QString& error) { say(error); });
    // Commands start disabled; the window turns them on with setEnabled once a source is open.
    setEnabled(false);
    // The first fill shows the count in the word and the empty, hidden table.
    refresh();
}

PartsPane::~PartsPane() = default;

int PartsPane::height() const {
    return m_open ? kOpenHeight : kLineHeight;
}

void PartsPane::setEnabled(bool enabled) {
    // Accept and Drop are not in this list, so their state does not change here.
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_split, m_mark, m_fromMarks, m_find, m_lists, m_save, m_table})
        w->setEnabled(enabled);
}

void PartsPane::say(const QString& text, bool refusal) {
    // Nothing to say: the count of parts and marks.
    const bool count = text.isEmpty();
    QString full = text;
    if (count) {
        const std::size_t n = m_parts.count();
        const std::size_t marks = m_parts.marks().size();
        full = n == 0   ? QStringLiteral("No parts")
               : n == 1 ? QStringLiteral("1 part")
                        : QStringLiteral("%1 parts").arg(n);
        if (marks > 0)
            full += marks == 1 ? QStringLiteral(", 1 mark") : QStringLiteral(", %1 marks").arg(marks);
    }
    const QString shown =
        m_word->fontMetrics().elidedText(full, Qt::ElideRight, std::max(m_word->width(), 60));
    m_word->setText(shown);
    // The tooltip holds the whole text unless it is the count and fits; cellEdited reads a refusal
    // back from it.
    m_word->setToolTip(count && shown == full ? QString() : full);
    m_word->setStyleSheet(!count && refusal ? QStringLiteral("color: #b00000") : QString());
    // A refusal too long for its place is shown whole under it at once.
    if (!count && refusal && shown != full && m_word->isVisible())
        QToolTip::showText(m_word->mapToGlobal(QPoint(0, m_word->height())), full, m_word);
}

// Only std::exception is caught; its message is shown as a refusal, in red, and nothing is
// rethrown.
template <typename F> void PartsPane::attempt(F&& change) {
    try {
        change();
    } catch (const std::exception& e) {
        say(QString::fromUtf8(e.what()));
    }
}

void PartsPane::addPart() {
    attempt([&] {
        // The new part's row is selected, which rowChosen turns into the session selection.
        const std::size_t index = m_parts.addSelection();
        m_table->selectRow(static_cast<int>(index));
    });
}

void PartsPane::split() {
    attempt([&] { m_parts.splitAt(m_session.position()); });
}

void PartsPane::mark() {
    attempt([&] { m_parts.addMark(m_session.position()); });
}

void PartsPane::partsFromMarks() {
    attempt([&] { m_parts.partsFromMarks(); });
}

void PartsPane::deleteCurrent() {
    const int row = m_table->currentRow();
    // With no current row there is nothing to delete.
    if (row < 0)
        return;
    attempt([&] { m_parts.remove(static_cast<std::size_t>(row)); });
}

void PartsPane::undo() {
    attempt([&] { m_parts.undo(); });
}

void PartsPane::redo() {
    attempt([&] { m_parts.redo(); });
}

void PartsPane::importList() {
    const QString path = Shell().openFileName(
        m_window, QFileInfo(m_parts.sourcePath()).absolutePath(),
        {QStringLiteral("Cue sheets and label files (*.cue *.txt)"), QStringLiteral("All files (*)")});
    // An empty path is a cancelled dialog.
    if (path.isEmpty())
        return;
    attempt([&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw AudioError(
                QStringLiteral("Cannot read '%1': %2").arg(QFileInfo(path).fileName(), file.errorString()));
        // At most the first 16 MiB of the file is read.
        m_parts.importList(file.read(qint64{16} * 1024 * 1024));
    });
}

void PartsPane::exportList(bool cue) {
    // Refused before the dialog opens, so no empty file is ever written.
    if (m_parts.count() == 0) {
        say(QStringLiteral("There are no parts to export"));
        return;
    }
    const QFileInfo source(m_parts.sourcePath());
    const QString suffix = cue ? QStringLiteral("cue") : QStringLiteral("txt");
    // The proposed name is the source's with the last suffix replaced: "live.set.flac" gives
    // "live.set.cue" beside it.
    const QString path = Shell().saveFileName(
        m_window, source.dir().filePath(source.completeBaseName() + QLatin1Char('.') + suffix),
        cue ? QStringLiteral("Cue sheets (*.cue)") : QStringLiteral("Label files (*.txt)"), suffix);
    if (path.isEmpty())
        return;
    attempt([&] {
        QSaveFile file(path);
        const QByteArray bytes = cue ? m_parts.cueText() : m_parts.labelText();
        // QSaveFile replaces the target only on commit, so a failed write leaves any old file as
        // it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw AudioError(
                QStringLiteral("Cannot write '%1': %2").arg(QFileInfo(path).fileName(), file.errorString()));
        // Success is said with refusal false, so it is not red.
        say(QStringLiteral("Exported %1 parts to %2").arg(m_parts.count()).arg(QFileInfo(path).fileName()),
            false);
    });
}

void PartsPane::refresh() {
    // A rate of 0 is taken as 1 for the clock texts.
    const int rate = std::max(m_parts.rate(), 1);
    {
        // The blocker and m_filling keep rowChosen, cellEdited and selectionMoved from taking this
        // fill as the user's edits.
        const QSignalBlocker blocker(m_table);
        m_filling = true;
        const int rows = static_cast<int>(m_parts.count());
        // Rows beyond the count are removed; new rows get their items below as they are met.
        m_table->setRowCount(rows);
        int chosen = -1;
        for (int r = 0; r < rows; ++r) {
            const auto i = static_cast<std::size_t>(r);
            const SessionPart& p = m_parts.at(i);
            const QString texts[kColumns] = {QString::number(r + 1), m_parts.displayName(i),
                                             FrameClockText(p.begin, rate), FrameClockText(p.end, rate),
                                             FrameClockText(p.end - p.begin, rate)};
            for (int c = 0; c < kColumns; ++c) {
                QTableWidgetItem* item = m_table->item(r, c);
                if (!item) {
                    item = new QTableWidgetItem;
                    m_table->setItem(r, c, item);
                }
                // Only what changed is set: each change repaints its cell.
                if (item->text() != texts[c])
                    item->setText(texts[c]);
                Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
                // Name, begin and end can be edited; the number and the length follow from them.
                if (c == kName || c == kBegin || c == kEnd)
                    flags |= Qt::ItemIsEditable;
                if (item->flags() != flags)
                    item->setFlags(flags);
                const Qt::Alignment alignment =
                    (c == kName ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
                if (item->textAlignment() != static_cast<int>(alignment.toInt()))
                    item->setTextAlignment(alignment);
            }
            // The row whose part matches the session selection exactly is selected; when several
            // match, the last one wins.
            if (p.begin == m_session.selectionBegin() && p.end == m_session.selectionEnd())
                chosen = r;
        }
        // The selection that leaves one edge of its part where it was is that part's,
        // being dragged: the part follows it (selectionMoved).
        if (chosen < 0 && m_linked >= 0 && m_linked < rows) {
            const SessionPart& p = m_parts.at(static_cast<std::size_t>(m_linked));
            if (p.begin != m_session.selectionBegin() && p.end != m_session.selectionEnd())
                m_linked = -1;
        } else {
            m_linked = chosen;
        }
        if (chosen >= 0) {
            // The row, keeping the column the keys move in.
            if (m_table->currentRow() != chosen || !m_table->selectionModel()->isRowSelected(chosen, {}))
                m_table->setCurrentCell(chosen, std::max(m_table->currentColumn(), 0));
        } else {
            m_table->clearSelection();
        }
        m_filling = false;
    }
    showBands();
    m_view->setMarks(m_parts.marks());
    // A search's progress or its proposal count stays in the word until the proposals are accepted
    // or dropped.
    if (m_proposals.empty() && !m_search)
        say({});
    const bool open = m_parts.count() > 0;
    // The table opens when the first part appears and folds when the last goes; the window hears
    // of it through heightChanged.
    if (open != m_open) {
        m_open = open;
        m_table->setVisible(open);
        emit heightChanged();
    }
}

void PartsPane::showBands() {
    std::vector<WaveView::Band> bands;
    for (std::size_t i = 0; i < m_parts.count(); ++i)
        bands.push_back({m_parts.at(i).begin, m_parts.at(i).end,
                         QStringLiteral("%1 %2").arg(i + 1).arg(m_parts.displayName(i)), false});
    for (std::size_t i = 0; i < m_proposals.size(); ++i)
        bands.push_back({m_proposals[i].begin, m_proposals[i].end, QStringLiteral("%1?").arg(i + 1), true});
    m_view->setBands(std::move(bands));
}

void PartsPane::findSilencesAsked() {
    QDialog dialog(m_window);
    dialog.setWindowTitle(QStringLiteral("Find silences"));
    auto* form = new QFormLayout(&dialog);
    // The boxes belong to the dialog and go with it; each one shows one decimal.
    const auto spin = [&](const char* name, double value, double low, double high, const QString& suffix) {
        auto* box = new QDoubleSpinBox(&dialog);
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(low, high);
        box->setDecimals(1);
        box->setValue(value);
        box->setSuffix(suffix);
        return box;
    };
    // A default Rule gives the starting values of the three boxes.
    const SilenceSearch::Rule defaults;
    QDoubleSpinBox* db = spin("SpinThreshold", defaults.db, -120, -1, QStringLiteral(" dBFS"));
    QDoubleSpinBox* silence = spin("SpinMinSilence", defaults.minSilence, 0.1, 600, QStringLiteral(" s"));
    QDoubleSpinBox* part = spin("SpinMinPart", defaults.minPart, 0, 36000, QStringLiteral(" s"));
    form->addRow(QStringLiteral("Silence is quieter than:"), db);
    form->addRow(QStringLiteral("Shortest silence:"), silence);
    form->addRow(QStringLiteral("Shortest part:"), part);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Cancel leaves the parts and any proposals as they are.
    if (dialog.exec() != QDialog::Accepted)
        return;
    findSilences({db->value(), silence->value(), part->value()});
}

void PartsPane::findSilences(const SilenceSearch::Rule& rule) {
    // Without a source, or while a search runs, the request is ignored: only one search runs at a
    // time.
    if (!m_session.isOpen() || m_search)
        return;
    m_proposals.clear();
    // The peaks are taken once, at the start; with no callback the search gets null.
    m_search = std::make_unique<SilenceSearch>(m_newReader, m_session.sourcePath(), rule,
                                               m_peaksNow ? m_peaksNow() : nullptr);
    m_search->start();
    m_searchTimer->start();
    // The Find button gives way to Drop, which can cancel the search.
    showProposing();
    say(QStringLiteral("Finding silences… 0%"), false);
}

void PartsPane::searchTick() {
    if (!m_search)
        return;
    // Still running: only the percentage is updated, and the timer keeps polling.
    if (!m_search->finished()) {
        say(QStringLiteral("Finding silences… %1%").arg(m_search->percent()), false);
        return;
    }
    // The worker is joined before its results are read and before the search object is freed.
    m_search->wait();
    m_searchTimer->stop();
    const bool cancelled = m_search->cancelled();
    const QString error = m_search->error();
    // A cancelled search proposes nothing, even if it had found parts.
    m_proposals = cancelled ? std::vector<parts::Part>{} : m_search->proposals();
    m_search.reset();
    showBands();
    showProposing();
    // An error is said as a refusal; with no error and no proposals the word returns to the count.
    if (!error.isEmpty())
        say(error);
    else if (!m_proposals.empty())
        say(m_proposals.size() == 1 ? QStringLiteral("1 part proposed")
                                    : QStringLiteral("%1 parts proposed").arg(m_proposals.size()),
            false);
    else
        say({});
}

void PartsPane::showProposing() {
    // Drop shows while searching, so that it can cancel; Accept shows only once there are
    // proposals; Find hides in both cases.
    const bool proposing = m_search || !m_proposals.empty();
    m_accept->setVisible(!m_proposals.empty());
    m_drop->setVisible(proposing);
    m_find->setVisible(!proposing);
}

void PartsPane::acceptProposals() {
    if (m_proposals.empty())
        return;
    // Proposals become parts with empty names and fields.
    std::vector<SessionPart> list;
    for (const parts::Part& p : m_proposals)
        list.push_back(SessionPart{p.begin, p.end, {}, {}});
    const std::vector<parts::Part> kept = m_proposals;
    // Cleared before replaceAll, so that the refresh it causes says the new count instead of
    // keeping the proposal message.
    m_proposals.clear();
    bool done = false;
    attempt([&] {
        m_parts.replaceAll(std::move(list));
        done = true;
    });
    // When replaceAll throws, the proposals come back and the refusal stays said.
    if (!done)
        m_proposals = kept;
    showBands();
    showProposing();
}

void PartsPane::dropProposals() {
    // A running search is cancelled and joined before it is freed.
    if (m_search) {
        m_search->cancel();
        m_search->wait();
        m_search.reset();
        m_searchTimer->stop();
    }
    m_proposals.clear();
    showBands();
    showProposing();
    say({});
}

void PartsPane::rowChosen() {
    if (m_filling)
        return;
    // Single selection: the first range's top row is the chosen part.
    const QList<QTableWidgetSelectionRange> ranges = m_table->selectedRanges();
    if (ranges.isEmpty())
        return;
    const auto row = static_cast<std::size_t>(ranges.first().topRow());
    // A row past the parts can be left from a fill in progress; it is ignored.
    if (row >= m_parts.count())
        return;
    const SessionPart& p = m_parts.at(row);
    // The edges are copied before the session changes, since its signals reach selectionMoved and
    // refresh.
    const Frames begin = p.begin;
    const Frames end = p.end;
    // Linked first, so selectionMoved sees an exact match and leaves the part as it is.
    m_linked = static_cast<int>(row);
    Step([&] {
        m_session.setSelection(begin, end);
        m_session.seek(begin);
    });
}

void PartsPane::selectionMoved(Frames begin, Frames end) {
    // Skipped during a fill, while SessionParts applies an undo or redo, and when no part is
    // linked or the link is out of range.
    if (m_filling || m_parts.applying() || m_linked < 0 ||
        static_cast<std::size_t>(m_linked) >= m_parts.count())
        return;
    const auto index = static_cast<std::size_t>(m_linked);
    const SessionPart p = m_parts.at(index);
    if (begin == p.begin && end == p.end)
        return;
    SessionParts::Edge edge = SessionParts::Edge::End;
    Frames to = end;
    // The unchanged edge tells which edge is being dragged: part 1000–5000 with the selection at
    // 1000–6200 moves End to 6200, and 300–5000 moves Begin to 300. An empty selection, or one
    // with both edges moved, unlinks the part.
    if (begin == p.begin && end > begin) {
        edge = SessionParts::Edge::End;
    } else if (end == p.end && end > begin) {
        edge = SessionParts::Edge::Begin;
        to = begin;
    } else {
        m_linked = -1; // another selection: the part stays as it is
        return;
    }
    // The edge goes back with the selection that moved it, in one undo.
    const bool continued = m_parts.continueSelectionStep();
    attempt([&] {
        const Frames reached = m_parts.moveEdge(index, edge, to);
        // Held by a neighbour: the selection stops where the part does.
        if (reached != to)
            Step([&] {
                if (edge == SessionParts::Edge::End)
                    m_session.setSelection(begin, reached);
                else
                    m_session.setSelection(reached, end);
            });
    });
    if (continued)
        m_parts.endGesture();
}

void PartsPane::cellEdited(int row, int column) {
    if (m_filling || row < 0 || static_cast<std::size_t>(row) >= m_parts.count())
        return;
    const auto index = static_cast<std::size_t>(row);
    const QString text = m_table->item(row, column)->text();
    bool changed = false;
    attempt([&] {
        if (column == kName) {
            m_parts.rename(index, text);
            changed = true;
            return;
        }
        Frames frame = 0;
        // A frame count, seconds or clock text are accepted at the source's rate; anything else is
        // refused before the part changes.
        if (!ParsePosition(text, m_parts.rate(), frame))
            throw AudioError(QStringLiteral("Not a time: type 00:01:23.456, 83.456s or a frame number."));
        const SessionPart& p = m_parts.at(index);
        // Only the edited edge takes the new value; the other stays the part's own.
        const Frames begin = column == kBegin ? frame : p.begin;
        const Frames end = column == kEnd ? frame : p.end;
        // The selection follows the part it shows, in the same step of undo.
        m_parts.beginGesture();
        // The guard closes the gesture even when setRange throws.
        const auto closing = qScopeGuard([&] { m_parts.endGesture(); });
        m_parts.setRange(index, begin, end);
        changed = true;
        // The selection follows only when it is this part's.
        if (m_linked == row)
            Step([&] { m_session.setSelection(begin, end); });
    });
    if (!changed) {
        // The refusal stays said; the cell shows the part as it is.
        const QString word = m_word->toolTip();
        refresh();
        say(word);
    }
}

bool PartsPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view) {
        // A press and its release in the waveform bracket one gesture, so a whole drag is one step
        // of undo.
        if (event->type() == QEvent::MouseButtonPress)
            m_parts.beginGesture();
        else if (event->type() == QEvent::MouseButtonRelease)
            m_parts.endGesture();
        // The waveform still gets every mouse event.
        return false;
    }
    // Keys typed into a cell's editor go to the editor, not here.
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) {
            deleteCurrent();
            // The key is consumed, so the table does not act on it as well.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
