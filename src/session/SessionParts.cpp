/*
 * Keeps the parts (named, tagged frame ranges) and the marks of the source the EditSession has
 * open, with an undo history and a list kept on disk for each source file. It follows the session:
 * sourceOpened and sourceClosed reset the state and load the stored list, and each
 * selectionChanged becomes a step of its own. Every edit copies the state, changes the copy and
 * hands it to commit(), which checks it, records or merges a history entry, applies it (pushing
 * the selection back to the session), saves it and emits changed(). The parts also go out as a
 * label list or a cue sheet and come back in from either.
 */
#include "session/SessionParts.h"

#include "parts/PartList.h"
#include "session/EditSession.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <utility>

namespace {

// Steps of undo kept; older ones go.
constexpr std::size_t kHistoryLimit = 1000;

// Both edges as clocks at `rate`, for the overlap message of check().
QString partRangeText(const SessionPart& p, int rate) {
    return QStringLiteral("%1 to %2")
        .arg(parts::ClockForFrame(p.begin, rate), parts::ClockForFrame(p.end, rate));
}

// Seconds with six decimals, worked out in integers: at any rate up to 500 kHz the
// frame read back (rounded to the nearest) is the frame written.
QString secondsText(Frames frame, int rate) {
    // Example: frame 66150 at 44100 gives whole 1 and micro (22050 * 1000000 + 22050) / 44100 =
    // 500000, so "1.500000"; the remainder is below the rate, so its product with a million stays
    // far inside 64 bits.
    const Frames whole = frame / rate;
    Frames micro = ((frame % rate) * 1000000 + rate / 2) / rate;
    Frames seconds = whole;
    // Rounding up to a whole million carries into the next second instead of printing seven
    // digits.
    if (micro >= 1000000) {
        ++seconds;
        micro -= 1000000;
    }
    return QStringLiteral("%1.%2").arg(seconds).arg(micro, 6, 10, QLatin1Char('0'));
}

// A name on one line of a list: no tabs, no line ends, no quotes in a cue sheet.
QString oneLine(QString text, bool cue) {
    // Compiled once; a run of tabs and line ends becomes a single space.
    static const QRegularExpression kBreaks(QStringLiteral("[\\t\\r\\n]+"));
    text.replace(kBreaks, QStringLiteral(" "));
    // Cue sheet fields are written in double quotes, so a quote in the name would end the field
    // early.
    if (cue)
        text.replace(QLatin1Char('"'), QLatin1Char('\''));
    return text.trimmed();
}

// Counted from 1; rename() and importList() compare names against it to keep a default name unset.
QString unnamedName(std::size_t index) {
    return QStringLiteral("Part %1").arg(index + 1);
}

} // namespace

SessionParts::SessionParts(EditSession* session, QString storeFolder, QObject* parent)
    : QObject(parent), m_session(session), m_storeFolder(std::move(storeFolder)) {
    // No folder given: a "parts" folder under the application's data location.
    if (m_storeFolder.isEmpty())
        m_storeFolder = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                            .filePath(QStringLiteral("parts"));
    // Without a session nothing is connected, and the selection is neither read from nor pushed to
    // a session.
    if (!m_session)
        return;
    // Path, rate and length are read from the session at the moment it reports the source open.
    connect(m_session, &EditSession::sourceOpened, this,
            [this] { setSource(m_session->sourcePath(), m_session->rate(), m_session->length()); });
    connect(m_session, &EditSession::sourceClosed, this, [this] { setSource({}, 0, 0); });
    connect(m_session, &EditSession::selectionChanged, this, &SessionParts::setSelection);
}

SessionParts::~SessionParts() = default;

// Every switch of source starts over: an open gesture, a pending save and the whole history are
// dropped. An empty path leaves no key, rate or length, so nothing loads or saves. The session's
// current selection is taken as the starting state without a history entry.
void SessionParts::setSource(const QString& path, int rate, Frames length) {
    m_gesture = 0;
    m_dirty = false;
    m_path = path;
    m_key = path.isEmpty() ? QString() : storeKey(path);
    m_rate = path.isEmpty() ? 0 : rate;
    m_length = path.isEmpty() ? 0 : length;
    m_state = PartsState{};
    if (m_session) {
        m_state.selBegin = m_session->selectionBegin();
        m_state.selEnd = m_session->selectionEnd();
    }
    m_history.clear();
    m_done = 0;
    if (!m_key.isEmpty() && m_rate > 0 && m_length > 0)
        load();
    emit changed();
}

QString SessionParts::displayName(std::size_t index) const {
    const SessionPart& p = at(index);
    return p.name.isEmpty() ? unnamedName(index) : p.name;
}

// Parts are sorted by begin and never overlap, so only the last part beginning at or before
// `frame` can hold it. Example: with [0,100) and [200,300), frame 150 finds the first part but
// lies past its end, giving -1; frame 250 gives 1. Ends are exclusive.
int SessionParts::partAt(Frames frame) const {
    const auto& list = m_state.parts;
    const auto it = std::upper_bound(list.begin(), list.end(), frame,
                                     [](Frames f, const SessionPart& p) { return f < p.begin; });
    if (it == list.begin())
        return -1;
    const auto candidate = std::prev(it);
    return frame < candidate->end ? static_cast<int>(candidate - list.begin()) : -1;
}

// Throws at the first fault it finds. The list must be in order of begin, each part nonempty and
// inside [0, length]; a part may begin exactly where the one before ends.
void SessionParts::check(const std::vector<SessionPart>& list) const {
    if (m_path.isEmpty())
        throw AudioError(QStringLiteral("Open a file first"));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const SessionPart& p = list[i];
        if (p.end <= p.begin)
            throw AudioError(QStringLiteral("A part needs an end after its begin"));
        if (p.begin < 0 || p.end > m_length)
            throw AudioError(QStringLiteral("A part must lie inside the file (%1 long)")
                                 .arg(parts::ClockForFrame(m_length, m_rate)));
        // Seen in order, an overlap shows as a begin before the previous end; `i` is that previous
        // part's number counted from 1.
        if (i > 0 && p.begin < list[i - 1].end)
            throw AudioError(QStringLiteral("Parts cannot overlap: %1 would overlap part %2 (%3)")
                                 .arg(partRangeText(p, m_rate))
                                 .arg(i)
                                 .arg(partRangeText(list[i - 1], m_rate)));
    }
}

std::size_t SessionParts::indexChecked(std::size_t index) const {
    if (index >= m_state.parts.size())
        throw AudioError(QStringLiteral("There is no part %1").arg(index + 1));
    return index;
}

// The check comes first, so a rejected edit throws with state, history and store untouched; a
// state equal to the current one records no step.
void SessionParts::commit(const QString& what, const PartsState& next) {
    check(next.parts);
    if (next == m_state)
        return;
    const bool partsChanged = next.parts != m_state.parts || next.marks != m_state.marks;
    // A new step drops every undone step after m_done, so redo is no longer possible.
    m_history.resize(m_done);
    // Within one gesture the steps merge into one entry: its `before` stays where the gesture
    // began and only `after` moves.
    if (m_gesture != 0 && !m_history.empty() && m_history.back().gesture == m_gesture) {
        Entry& entry = m_history.back();
        entry.after = next;
        // The step is named by what it changed beyond the selection.
        if (entry.selectionOnly && partsChanged) {
            entry.what = what;
            entry.selectionOnly = false;
        }
    } else {
        // A new entry is marked selection-only when parts and marks are unchanged; past the limit
        // the oldest entry goes, and m_done is set to the new size either way.
        m_history.push_back(Entry{what, m_state, next, m_gesture, !partsChanged});
        if (m_history.size() > kHistoryLimit)
            m_history.erase(m_history.begin());
    }
    m_done = m_history.size();
    apply(next);
    // During a gesture the save waits for endGesture(); changes to the selection alone are never
    // saved.
    if (partsChanged) {
        if (m_gesture != 0)
            m_dirty = true;
        else
            save();
    }
    emit changed();
}

// m_applying makes setSelection() ignore the session's echo of this change, which would otherwise
// commit it again as a new step.
void SessionParts::apply(const PartsState& state) {
    m_state = state;
    if (m_session &&
        (m_session->selectionBegin() != state.selBegin || m_session->selectionEnd() != state.selEnd)) {
        m_applying = true;
        m_session->setSelection(state.selBegin, state.selEnd);
        m_applying = false;
    }
}

// An empty range throws before anything is copied. The part goes in after any part with the same
// begin so the list stays sorted; commit()'s check then rejects overlaps and ranges outside the
// source.
std::size_t SessionParts::add(Frames begin, Frames end, const QString& name) {
    if (end <= begin)
        throw AudioError(QStringLiteral("Mark a begin and an end first: a part needs at least one frame"));
    PartsState next = m_state;
    const auto at = std::upper_bound(next.parts.begin(), next.parts.end(), begin,
                                     [](Frames f, const SessionPart& p) { return f < p.begin; });
    const auto index = static_cast<std::size_t>(at - next.parts.begin());
    next.parts.insert(at, SessionPart{begin, end, name, {}});
    commit(QStringLiteral("Add part"), next);
    return index;
}

// Takes the selection as last recorded here, which mirrors the session's.
std::size_t SessionParts::addSelection() {
    return add(m_state.selBegin, m_state.selEnd);
}

void SessionParts::splitAt(Frames frame) {
    const int index = partAt(frame);
    // A frame at a part's begin would leave an empty first half, and a frame at its end is outside
    // it by partAt(); max(m_rate, 1) keeps the clock text from dividing by zero with no source.
    if (index < 0 || m_state.parts[static_cast<std::size_t>(index)].begin == frame)
        throw AudioError(QStringLiteral("No part to split at %1: the position must lie inside a part")
                             .arg(parts::ClockForFrame(frame, std::max(m_rate, 1))));
    PartsState next = m_state;
    const auto i = static_cast<std::size_t>(index);
    // The second half keeps the tags but not the name. Example: [100,300) split at 200 gives
    // [100,200) and [200,300).
    SessionPart second = next.parts[i];
    second.name.clear();
    second.begin = frame;
    next.parts[i].end = frame;
    next.parts.insert(next.parts.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(second));
    commit(QStringLiteral("Split"), next);
}

void SessionParts::addMark(Frames frame) {
    if (m_path.isEmpty())
        throw AudioError(QStringLiteral("Open a file first"));
    // A mark at 0 or at the length would only make an empty stretch in partsFromMarks().
    if (frame <= 0 || frame >= m_length)
        throw AudioError(QStringLiteral("A mark goes inside the file, not at its start or end"));
    PartsState next = m_state;
    const auto at = std::lower_bound(next.marks.begin(), next.marks.end(), frame);
    // A mark already there is no error and no step.
    if (at != next.marks.end() && *at == frame)
        return;
    next.marks.insert(at, frame);
    commit(QStringLiteral("Mark"), next);
}

void SessionParts::clearMarks() {
    // Clearing with no marks yields the same state, so commit() records nothing; it still throws
    // when no source is open.
    PartsState next = m_state;
    next.marks.clear();
    commit(QStringLiteral("Clear marks"), next);
}

// The stretches run from 0 through each mark to the length; each one that touches no part already
// there becomes an unnamed part. Example: length 1000, marks 300 and 700, part [250,400): [0,300)
// and [300,700) overlap it, so only [700,1000) is added and 1 is returned.
std::size_t SessionParts::partsFromMarks() {
    if (m_state.marks.empty())
        throw AudioError(QStringLiteral("Put marks first (key M): the parts run from mark to mark"));
    PartsState next = m_state;
    std::vector<Frames> edges{0};
    edges.insert(edges.end(), next.marks.begin(), next.marks.end());
    edges.push_back(m_length);
    std::size_t added = 0;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        const Frames b = edges[i];
        const Frames e = edges[i + 1];
        // Half-open overlap test: a part that only touches the stretch at an edge does not take
        // it.
        const bool taken = std::any_of(next.parts.begin(), next.parts.end(),
                                       [&](const SessionPart& p) { return p.begin < e && b < p.end; });
        if (taken)
            continue;
        const auto at = std::upper_bound(next.parts.begin(), next.parts.end(), b,
                                         [](Frames f, const SessionPart& p) { return f < p.begin; });
        next.parts.insert(at, SessionPart{b, e, {}, {}});
        ++added;
    }
    if (added == 0)
        throw AudioError(QStringLiteral("Every stretch between the marks overlaps a part already there"));
    // The marks are used up only when at least one part came of them.
    next.marks.clear();
    commit(QStringLiteral("Parts from marks"), next);
    return added;
}

void SessionParts::remove(std::size_t index) {
    PartsState next = m_state;
    // indexChecked() throws before the erase, so a bad index changes nothing.
    next.parts.erase(next.parts.begin() + static_cast<std::ptrdiff_t>(indexChecked(index)));
    commit(QStringLiteral("Delete part"), next);
}

void SessionParts::rename(std::size_t index, const QString& name) {
    PartsState next = m_state;
    SessionPart& p = next.parts[indexChecked(index)];
    // Surrounding blanks go; an empty name leaves the part unnamed as well.
    const QString trimmed = name.trimmed();
    // Naming a part as it is shown unnamed leaves it unnamed, so that it keeps its number.
    p.name = trimmed == unnamedName(index) ? QString() : trimmed;
    commit(QStringLiteral("Rename part"), next);
}

void SessionParts::setTag(std::size_t index, const QString& key, const QString& value) {
    PartsState next = m_state;
    SessionPart& p = next.parts[indexChecked(index)];
    // An empty value removes the tag; removing one that is not there leaves the state equal, so no
    // step.
    if (value.isEmpty())
        p.tags.remove(key);
    else
        p.tags.insert(key, value);
    commit(QStringLiteral("Change tag"), next);
}

Frames SessionParts::moveEdge(std::size_t index, Edge edge, Frames frame) {
    PartsState next = m_state;
    const std::size_t i = indexChecked(index);
    SessionPart& p = next.parts[i];
    // Clamped between the neighbours and one frame short of the other edge, so the part never
    // overlaps or empties. Example: with [0,100) and [150,300), moving the second part's begin to
    // 50 stops it at 100.
    if (edge == Edge::Begin) {
        const Frames low = i > 0 ? next.parts[i - 1].end : 0;
        p.begin = std::clamp(frame, low, p.end - 1);
    } else {
        const Frames high = i + 1 < next.parts.size() ? next.parts[i + 1].begin : m_length;
        p.end = std::clamp(frame, p.begin + 1, high);
    }
    // The frame reached after clamping, so the caller can show where the edge really went.
    const Frames reached = edge == Edge::Begin ? p.begin : p.end;
    commit(QStringLiteral("Move edge"), next);
    return reached;
}

// Not clamped and not re-sorted: a range moved past a neighbour fails commit()'s check as an
// overlap and the part keeps its old range.
void SessionParts::setRange(std::size_t index, Frames begin, Frames end) {
    PartsState next = m_state;
    SessionPart& p = next.parts[indexChecked(index)];
    p.begin = begin;
    p.end = end;
    commit(QStringLiteral("Change times"), next);
}

void SessionParts::replaceAll(std::vector<SessionPart> list) {
    PartsState next = m_state;
    // Stable, so parts with equal begins keep their given order until check() rejects them.
    std::stable_sort(list.begin(), list.end(),
                     [](const SessionPart& a, const SessionPart& b) { return a.begin < b.begin; });
    next.parts = std::move(list);
    commit(QStringLiteral("Replace parts"), next);
}

void SessionParts::setSelection(Frames begin, Frames end) {
    // Skipped while apply() pushes a selection, with no source, or when the selection has not
    // changed.
    if (m_applying || m_path.isEmpty() || (begin == m_state.selBegin && end == m_state.selEnd))
        return;
    PartsState next = m_state;
    next.selBegin = begin;
    next.selEnd = end;
    // Applying it sets the session's selection to what it already is: nothing moves.
    commit(QStringLiteral("Selection"), next);
}

void SessionParts::beginGesture() {
    // A begin inside an open gesture keeps that gesture; ids count up from 1 and 0 means none.
    if (m_gesture == 0)
        m_gesture = ++m_lastGesture;
}

bool SessionParts::continueSelectionStep() {
    // Reopens the last entry as a gesture, so that the selection steps following it merge into it;
    // only when no gesture is open, nothing is undone and that entry changed the selection alone.
    if (m_gesture != 0 || m_history.empty() || m_done != m_history.size() || !m_history.back().selectionOnly)
        return false;
    m_gesture = ++m_lastGesture;
    m_history.back().gesture = m_gesture;
    return true;
}

void SessionParts::endGesture() {
    if (m_gesture == 0)
        return;
    // A gesture that came back to where it began is no step.
    if (!m_history.empty() && m_done == m_history.size() && m_history.back().gesture == m_gesture &&
        m_history.back().before == m_history.back().after) {
        m_history.pop_back();
        m_done = m_history.size();
        emit changed();
    }
    m_gesture = 0;
    // One save for the whole gesture, when it changed parts or marks.
    if (std::exchange(m_dirty, false))
        save();
}

QString SessionParts::undoText() const {
    // The name of the step undo() would take back; empty when there is none.
    return canUndo() ? m_history[m_done - 1].what : QString();
}

QString SessionParts::redoText() const {
    return canRedo() ? m_history[m_done].what : QString();
}

void SessionParts::undo() {
    if (!canUndo())
        return;
    // Closes an open gesture first, saving what it left, so the step undone is complete.
    endGesture();
    const Entry& entry = m_history[--m_done];
    // Compared with the current state before applying, so stepping back over a selection-only
    // entry writes nothing.
    const bool partsChanged = entry.before.parts != m_state.parts || entry.before.marks != m_state.marks;
    apply(entry.before);
    if (partsChanged)
        save();
    emit changed();
}

void SessionParts::redo() {
    if (!canRedo())
        return;
    endGesture();
    // The entry redone is the one just past m_done, which then moves over it.
    const Entry& entry = m_history[m_done++];
    const bool partsChanged = entry.after.parts != m_state.parts || entry.after.marks != m_state.marks;
    apply(entry.after);
    if (partsChanged)
        save();
    emit changed();
}

// ---- lists ----

QByteArray SessionParts::labelText() const {
    // One line per part: begin, a tab, end, a tab, the shown name. Example: unnamed part 0 over
    // [44100, 88200) at 44100 gives "1.000000\t2.000000\tPart 1".
    QString text;
    for (std::size_t i = 0; i < count(); ++i) {
        const SessionPart& p = at(i);
        text += QStringLiteral("%1\t%2\t%3\n")
                    .arg(secondsText(p.begin, m_rate), secondsText(p.end, m_rate),
                         oneLine(displayName(i), false));
    }
    return text.toUtf8();
}

QByteArray SessionParts::cueText() const {
    // MP3 and WAVE by the extension in any case; any other extension is written as BINARY.
    const QString ext = QFileInfo(m_path).suffix().toLower();
    const QString type = ext == QLatin1String("mp3")   ? QStringLiteral("MP3")
                         : ext == QLatin1String("wav") ? QStringLiteral("WAVE")
                                                       : QStringLiteral("BINARY");
    QString text = QStringLiteral("FILE \"%1\" %2\n").arg(oneLine(QFileInfo(m_path).fileName(), true), type);
    for (std::size_t i = 0; i < count(); ++i) {
        const SessionPart& p = at(i);
        // The nearest 75th of a second, worked out in integers.
        const qint64 cue = (2 * p.begin * 75 + m_rate) / (2 * static_cast<qint64>(m_rate));
        // Track numbers count from 01, two digits wide.
        text += QStringLiteral("  TRACK %1 AUDIO\n").arg(i + 1, 2, 10, QLatin1Char('0'));
        text += QStringLiteral("    TITLE \"%1\"\n").arg(oneLine(displayName(i), true));
        // Only the ARTIST tag goes out, as PERFORMER; other tags stay out of the sheet.
        if (const QString artist = p.tags.value(QStringLiteral("ARTIST")); !artist.isEmpty())
            text += QStringLiteral("    PERFORMER \"%1\"\n").arg(oneLine(artist, true));
        text += QStringLiteral("    INDEX 01 %1:%2:%3\n")
                    .arg(cue / qint64{4500}, 2, 10, QLatin1Char('0')) // 4,500 cue frames a minute
                    .arg(cue / 75 % 60, 2, 10, QLatin1Char('0'))
                    .arg(cue % 75, 2, 10, QLatin1Char('0'));
    }
    return text.toUtf8();
}

void SessionParts::importList(const QByteArray& bytes) {
    if (m_path.isEmpty())
        throw AudioError(QStringLiteral("Open a file first"));
    // A line starting with TRACK in any case marks a cue sheet; anything else is read as a label
    // list.
    static const QRegularExpression kTrack(QStringLiteral("^\\s*TRACK\\s"),
                                           QRegularExpression::MultilineOption |
                                               QRegularExpression::CaseInsensitiveOption);
    const bool cue = kTrack.match(parts::DecodeListText(bytes)).hasMatch();
    const parts::PartList list = cue ? parts::PartsFromCue(parts::ReadCueSheet(bytes), m_rate, m_length)
                                     : parts::ReadLabels(bytes, m_rate, m_length);
    std::vector<SessionPart> imported;
    for (std::size_t i = 0; i < list.parts.size(); ++i) {
        const parts::Part& p = list.parts[i];
        // A title equal to the default name at its place comes back unnamed, matching what
        // labelText() and cueText() write for unnamed parts.
        SessionPart part{p.begin, p.end, p.title == unnamedName(i) ? QString() : p.title, {}};
        if (!p.performer.isEmpty())
            part.tags.insert(QStringLiteral("ARTIST"), p.performer);
        imported.push_back(std::move(part));
    }
    // The imported parts replace every part in one step; marks and selection stay, and commit()'s
    // check rejects an import that overlaps or leaves the source.
    PartsState next = m_state;
    next.parts = std::move(imported);
    commit(QStringLiteral("Import parts"), next);
}

// ---- the store ----

QString SessionParts::storeKey(const QString& path) {
    const QFileInfo info(path);
    // The absolute path stands in when the canonical one cannot be found, as for a file that does
    // not exist.
    const QString canonical =
        info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    // Size and modification time go into the key, so a changed file gets a new key and its old
    // list is not found.
    const QByteArray identity = QStringLiteral("%1\n%2\n%3")
                                    .arg(canonical)
                                    .arg(info.size())
                                    .arg(info.lastModified().toMSecsSinceEpoch())
                                    .toUtf8();
    // SHA-1 in hex, usable as a file name.
    return QString::fromLatin1(QCryptographicHash::hash(identity, QCryptographicHash::Sha1).toHex());
}

QString SessionParts::storePath() const {
    return m_key.isEmpty() ? QString() : QDir(m_storeFolder).filePath(m_key + QStringLiteral(".json"));
}

void SessionParts::save() {
    const QString path = storePath();
    if (path.isEmpty())
        return;
    try {
        // With no parts and no marks left the stored file is removed rather than written empty.
        if (m_state.parts.empty() && m_state.marks.empty()) {
            if (QFileInfo::exists(path) && !QFile::remove(path))
                throw AudioError(QStringLiteral("Cannot remove '%1'").arg(path));
            return;
        }
        QJsonArray list;
        for (const SessionPart& p : m_state.parts) {
            QJsonObject tags;
            for (auto it = p.tags.cbegin(); it != p.tags.cend(); ++it)
                tags.insert(it.key(), it.value());
            list.append(QJsonObject{{"begin", static_cast<qint64>(p.begin)},
                                    {"end", static_cast<qint64>(p.end)},
                                    {"name", p.name},
                                    {"tags", tags}});
        }
        QJsonArray marks;
        for (const Frames m : m_state.marks)
            marks.append(static_cast<qint64>(m));
        const QJsonObject root{{"source", m_path},
                               {"sample_rate", m_rate},
                               {"length_samples", static_cast<qint64>(m_length)},
                               {"parts", list},
                               {"marks", marks}};
        // The folder is made on the first save that needs it.
        if (!QDir().mkpath(m_storeFolder))
            throw AudioError(QStringLiteral("Cannot make the folder '%1'").arg(m_storeFolder));
        // A new file renamed over the old one: a crash leaves the old list or the new one.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw AudioError(QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString()));
        const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);
        // Nothing replaces the old file unless every byte was written and the commit succeeded.
        if (file.write(bytes) != bytes.size() || !file.commit())
            throw AudioError(QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString()));
    } catch (const AudioError& e) {
        // Failures are reported through failed() and not thrown, so an edit that triggered the
        // save still stands.
        emit failed(QStringLiteral("The parts could not be kept for the next run: %1").arg(e.description()));
    }
}

void SessionParts::load() {
    QFile file(storePath());
    // A missing or unreadable file means no stored list: the source opens without parts.
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Text that is not a JSON object gives an empty object, whose rate reads as 0 and never
    // matches, since setSource() loads only with a positive rate.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    // A list made for another length or rate (the file was replaced by one of the same
    // size and time) is not this file's.
    if (root.value("sample_rate").toInt() != m_rate ||
        root.value("length_samples").toInteger() != static_cast<qint64>(m_length))
        return;
    // Starts from the state setSource() just reset, so the selection taken from the session is
    // kept.
    PartsState state = m_state;
    const QJsonArray partList = root.value("parts").toArray();
    for (const auto& v : partList) {
        const QJsonObject o = v.toObject();
        SessionPart p{
            o.value("begin").toInteger(), o.value("end").toInteger(), o.value("name").toString(), {}};
        const QJsonObject tags = o.value("tags").toObject();
        for (auto it = tags.begin(); it != tags.end(); ++it)
            p.tags.insert(it.key(), it.value().toString());
        state.parts.push_back(std::move(p));
    }
    const QJsonArray markList = root.value("marks").toArray();
    for (const auto& v : markList) {
        const Frames m = v.toInteger();
        // Marks outside the source are dropped, and after sorting duplicates too, keeping the same
        // rules as addMark().
        if (m > 0 && m < m_length)
            state.marks.push_back(m);
    }
    std::sort(state.marks.begin(), state.marks.end());
    state.marks.erase(std::unique(state.marks.begin(), state.marks.end()), state.marks.end());
    try {
        // Parts are not sorted here, so a stored list out of order is rejected along with
        // overlapping or out-of-range ones.
        check(state.parts);
    } catch (const AudioError&) {
        return; // a damaged list is passed over: the source opens without parts
    }
    m_state = std::move(state);
}
