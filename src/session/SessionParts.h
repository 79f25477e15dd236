#pragma once

#include "audio/AudioTypes.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <vector>

class EditSession;

// One part of the source marked in the window: the frames [begin, end), the name the
// user gave it (empty until named: it is then shown as "Part n") and its own tags by
// TagLib's property names (the source's tags fill in the rest when it is saved).
struct SessionPart {
    Frames begin = 0;
    Frames end = 0; // exclusive
    QString name;
    QMap<QString, QString> tags;

    bool operator==(const SessionPart&) const = default;
};

// What the undo stack restores: the parts, the marks (split points not yet made into
// parts) and the selection.
struct PartsState {
    std::vector<SessionPart> parts;
    std::vector<Frames> marks;
    Frames selBegin = 0;
    Frames selEnd = 0;

    bool operator==(const PartsState&) const = default;
};

// The parts of the edit session's source, their marks, and the undo history of every
// change to them and to the session's selection.
//
// The parts never overlap and are kept in the order of their begin; each holds at least
// one frame and lies inside the source. A change that would break that is refused with
// an AudioError saying why, and changes nothing. Every change is one step of undo; the
// selection's changes are steps too (a gesture, such as a drag, makes one step however
// many changes it makes).
//
// The parts and the marks of a source are kept in the user's data folder under a key
// made of the source's path, size and modification time, written again (to a new file
// renamed over the old one) after every change and at the end of a gesture, and read
// back when the same file opens again. A failed write is said through failed() and the
// parts stay as they are.
//
// Thread: the thread that made it (the session's).
class SessionParts : public QObject {
    Q_OBJECT
public:
    enum class Edge { Begin, End };

    // Follows `session` (may be null: then setSource() and setSelection() feed it).
    // `storeFolder` is where the parts are kept; empty: "parts" in the user's data folder.
    explicit SessionParts(EditSession* session, QString storeFolder = {}, QObject* parent = nullptr);
    ~SessionParts() override;

    // The source whose parts these are: its parts and marks are read back from the store;
    // the undo history starts afresh. An empty path: no source, no parts.
    void setSource(const QString& path, int rate, Frames length);
    const QString& sourcePath() const { return m_path; }
    int rate() const { return m_rate; }
    Frames length() const { return m_length; }

    const std::vector<SessionPart>& parts() const { return m_state.parts; }
    std::size_t count() const { return m_state.parts.size(); }
    const SessionPart& at(std::size_t index) const { return m_state.parts.at(index); }
    // "Part n" for a part not named yet, else its name.
    QString displayName(std::size_t index) const;
    const std::vector<Frames>& marks() const { return m_state.marks; }
    // The part holding `frame` (begin <= frame < end), or -1.
    int partAt(Frames frame) const;
    // The selection as the undo history knows it (the session's, when there is one).
    Frames selectionBegin() const { return m_state.selBegin; }
    Frames selectionEnd() const { return m_state.selEnd; }

    // ---- changes: each one step of undo, saved at once ----
    // Adds [begin, end) as a part; returns its index.
    std::size_t add(Frames begin, Frames end, const QString& name = {});
    // Adds the session's selection.
    std::size_t addSelection();
    // Splits the part under `frame` there: the first half keeps the name, both keep the
    // tags. Refused where no part holds the frame strictly inside.
    void splitAt(Frames frame);
    // Puts a split point at `frame` (inside the source; a point already there stays one).
    void addMark(Frames frame);
    void clearMarks();
    // Turns the marks into parts: [0, m1), [m1, m2), ... [mn, length), each one that
    // overlaps no part already there; the marks go. Refused without marks or when every
    // stretch is taken. Returns how many parts it added.
    std::size_t partsFromMarks();
    void remove(std::size_t index);
    void rename(std::size_t index, const QString& name);
    // Sets (or with an empty value removes) one of the part's own tags.
    void setTag(std::size_t index, const QString& key, const QString& value);
    // Moves one edge of a part to `frame`, held between its neighbours and at least a
    // frame from its other edge; returns where the edge went.
    Frames moveEdge(std::size_t index, Edge edge, Frames frame);
    // Gives a part new times (the typed ones); refused when it would overlap another.
    void setRange(std::size_t index, Frames begin, Frames end);
    // Puts these parts in place of all the parts (an import, accepted proposals).
    void replaceAll(std::vector<SessionPart> parts);
    // Records a change of the selection (the session's signal calls it).
    void setSelection(Frames begin, Frames end);

    // A gesture (a drag of the mouse): every change made until endGesture() is one step
    // of undo, and the store is written at its end.
    void beginGesture();
    void endGesture();
    // Outside a gesture, makes the changes until endGesture() part of the step just
    // recorded when that step changed the selection only: a part's edge that follows
    // a typed selection goes back with it in one undo. False (and nothing opened) when
    // a gesture is open or the last step was another change.
    bool continueSelectionStep();

    // An undo or redo is putting the session's selection back (its signal is no edit).
    bool applying() const { return m_applying; }

    bool canUndo() const { return m_done > 0; }
    bool canRedo() const { return m_done < m_history.size(); }
    // What Undo and Redo would take back or make again ("Add part"), empty when nothing.
    QString undoText() const;
    QString redoText() const;
    void undo();
    void redo();

    // ---- cue sheets and label files (the formats `split` reads) ----
    // Label lines "start<TAB>end<TAB>name", in seconds with six decimals: read back they
    // give the same frames.
    QByteArray labelText() const;
    // A cue sheet of the parts' begins (to 75ths of a second; a cue sheet holds split
    // points, so read back the parts run from one begin to the next and cover the
    // source), with their names as titles, naming the source as its FILE.
    QByteArray cueText() const;
    // Reads a label file or cue sheet (by its text: a cue sheet has a TRACK line) and
    // puts its parts in place of the parts. Throws with the reader's reason.
    void importList(const QByteArray& bytes);

    // Where the store keeps this source's parts (empty without a source).
    QString storePath() const;
    // The store's key of a file: its path, size and modification time.
    static QString storeKey(const QString& path);

signals:
    // The parts, the marks or the history changed.
    void changed();
    // The store could not be written; the parts are as they were.
    void failed(const QString& error);

private:
    struct Entry {
        QString what;
        PartsState before;
        PartsState after;
        quint64 gesture = 0;
        bool selectionOnly = false; // a change of the selection alone, so far
    };

    void check(const std::vector<SessionPart>& parts) const;
    // Makes `next` the state as one step named `what`.
    void commit(const QString& what, const PartsState& next);
    void apply(const PartsState& state);
    void save();
    void load();
    std::size_t indexChecked(std::size_t index) const;

    EditSession* m_session = nullptr;
    QString m_storeFolder;
    QString m_path;
    QString m_key;
    int m_rate = 0;
    Frames m_length = 0;
    PartsState m_state;
    std::vector<Entry> m_history;
    std::size_t m_done = 0;    // entries in effect: m_history[0, m_done)
    quint64 m_gesture = 0;     // the gesture open, 0: none
    quint64 m_lastGesture = 0; // the number the next gesture takes
    bool m_applying = false;   // an undo or redo moves the session's selection
    bool m_dirty = false;      // changed during the gesture; saved at its end
};
