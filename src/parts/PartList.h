#pragma once

#include "audio/AudioTypes.h"

#include <QByteArray>
#include <QString>
#include <vector>

// The parts of one recording that a split writes: where each begins and ends, in the
// source's frames as the program's reader numbers them, and what each is called. The
// readers of cue sheets and label files, the split points of --at and --every, and the
// names the parts get from a template. No widgets and no codecs: the command line
// and the window share it. Failures are AudioError with a sentence a user can read.
// Any thread.
namespace parts {

struct Part {
    Frames begin = 0;
    Frames end = 0;    // exclusive
    QString title;     // from a cue sheet or label file; may be empty
    QString performer; // a cue sheet's track PERFORMER
};

// The parts with what their list says of the whole: a cue sheet's album (its TITLE),
// performer, date and genre, and the FILE it names.
struct PartList {
    std::vector<Part> parts;
    QString album, performer, date, genre;
    QString file;

    bool anyTitle() const;
    bool allTitled() const;
};

// Text of a cue sheet or label file: UTF-8 (a byte-order mark is dropped) when it is
// valid UTF-8, else Latin-1, as older rippers wrote it. Line ends may be LF or CRLF.
QString DecodeListText(const QByteArray& bytes);

// A cue sheet as written: times in 75ths of a second (cue frames). index00 is -1 where
// a track has no pregap.
struct CueTrack {
    int number = 0;
    QString title, performer;
    qint64 index00 = -1;
    qint64 index01 = -1;
};

struct CueSheet {
    QString title, performer, date, genre, file;
    std::vector<CueTrack> tracks;
};

// Reads `TRACK`, `INDEX 00`/`INDEX 01 mm:ss:ff` (any number of minute digits),
// `TITLE`, `PERFORMER`, `REM DATE`, `REM GENRE` and `FILE`; other lines are passed
// over. Throws on a line it cannot read, a track without INDEX 01, a sheet naming
// several files or holding no track.
CueSheet ReadCueSheet(const QByteArray& bytes);

// mm:ss:ff in cue frames at `rate`, rounded to the nearest frame (halves up).
Frames CueTimeToFrames(qint64 cueFrames, int rate);

// One part a track: from its INDEX 01 to the next track's INDEX 01 (so a pregap belongs
// to the part before it), the first from frame 0, the last to `length`. Times out of
// order or at or past the end are refused.
PartList PartsFromCue(const CueSheet& sheet, int rate, Frames length);

// A label file: "start<TAB>end<TAB>name" a line, in seconds with a decimal point.
// A region (start < end) is a part; a point label (start = end) splits: its part runs
// to the next label or the end. When every label is a point, the audio before the first
// one is a part too, as with AtPoints. Lines starting with a backslash (a sound
// editor's frequency range for the label above) are passed over.
PartList ReadLabels(const QByteArray& bytes, int rate, Frames length);

// Seconds as decimal text ("12.345678") to frames at `rate`, rounded with halves to
// even; false when it is no such number.
bool DecimalSecondsToFrames(const QString& text, int rate, Frames& frames);

// [0, p1), [p1, p2), ... [pn, length). Points must increase and lie inside (0, length).
PartList AtPoints(const std::vector<Frames>& points, Frames length);

// Parts of `every` frames; the last one shorter.
PartList Every(Frames every, Frames length);

// ---- names ----

// What a template may name besides the part's number and times.
struct NameFields {
    QString source; // the source's name without its extension
    QString ext;    // the output's extension, without the dot
    QString title, artist, album;
};

// A name taken from a cue sheet, a label file or tags made safe as one file name on
// Linux and Windows: separators, control characters and < > : " | ? * become "_",
// trailing dots and blanks go, and a name of dots alone becomes "_".
QString SafeNameText(const QString& text);

// A file name that Windows reserves (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any
// extension) gets a leading "_".
QString SafeFileName(const QString& name);

// Checks a template: known fields only ({n}, {n:0W}, {N}, {title}, {artist}, {album},
// {source}, {begin}, {end}, {ext}), and {n} when there are several parts. Throws with
// the reason.
void CheckTemplate(const QString& pattern, std::size_t partCount);

// The path of part `index` (from 0) of `count`. Field values are made safe with
// SafeNameText; the template's own text (folders included) is the user's and stays.
QString ExpandTemplate(const QString& pattern, std::size_t index, std::size_t count, const Part& part,
                       const NameFields& fields, int rate);

// A frame as clock text, milliseconds cut (not rounded): "00:01:30.250".
QString ClockForFrame(Frames frame, int rate);

// The same with "." for ":", as {begin} and {end} show it: "00.01.30.250".
QString TimeForName(Frames frame, int rate);

} // namespace parts
