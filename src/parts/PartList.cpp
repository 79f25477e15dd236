/*
 * Turns cue sheets, label files, split points and fixed lengths into a PartList of [begin, end)
 * frame ranges, and builds part file names from templates. Text input goes through DecodeListText
 * and linesOf. Any input that cannot make parts which follow each other inside the source throws
 * AudioError with the line or track at fault. ReadCueSheet only parses; PartsFromCue then needs
 * the sample rate and the length to place the tracks. CheckTemplate is meant to vet a pattern
 * before ExpandTemplate fills it for each part.
 */
#include "parts/PartList.h"

#include <QRegularExpression>
#include <QStringConverter>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace parts {

namespace {

QString frameText(Frames frame, int rate) {
    // Example: frame 8623020 at 44100 Hz gives "frame 8623020 (00:03:15.533)".
    return QStringLiteral("frame %1 (%2)").arg(frame).arg(ClockForFrame(frame, rate));
}

QStringList linesOf(const QByteArray& bytes) {
    QString text = DecodeListText(bytes);
    // CRLF is replaced before a lone CR, so Windows line ends do not become two breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

// The rest of a cue line after its keyword: a quoted text, or the words as written.
QString cueValue(const QString& rest) {
    QString t = rest.trimmed();
    if (t.startsWith(QLatin1Char('"'))) {
        const qsizetype close = t.indexOf(QLatin1Char('"'), 1);
        // A quote with no closing quote keeps everything after the opening one.
        return close < 0 ? t.mid(1) : t.mid(1, close - 1);
    }
    return t;
}

} // namespace

bool PartList::anyTitle() const {
    return std::any_of(parts.begin(), parts.end(), [](const Part& p) { return !p.title.isEmpty(); });
}

bool PartList::allTitled() const {
    // An empty list counts as not titled.
    return !parts.empty() &&
           std::all_of(parts.begin(), parts.end(), [](const Part& p) { return !p.title.isEmpty(); });
}

QString DecodeListText(const QByteArray& bytes) {
    QByteArray data = bytes;
    // A UTF-8 byte order mark is dropped before decoding.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Stateless strict UTF-8; if any byte sequence is invalid, the whole text is read as Latin-1
    // instead.
    QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(data);
}

CueSheet ReadCueSheet(const QByteArray& bytes) {
    static const QRegularExpression kTime(QStringLiteral("^(\\d+):(\\d{1,2}):(\\d{1,2})$"));
    CueSheet sheet;
    // track points into sheet.tracks. It is set again right after each push_back, so a
    // reallocation never leaves it stale.
    CueTrack* track = nullptr;
    int lineNumber = 0;
    int files = 0;
    for (const QString& raw : linesOf(bytes)) {
        ++lineNumber;
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const QString keyword = line.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toUpper();
        // The keyword is the first word of the trimmed line, so its case-blind first match is at
        // the start; rest is everything after it.
        const QString rest = line.mid(line.indexOf(keyword, 0, Qt::CaseInsensitive) + keyword.size());
        const auto bad = [&](const QString& why) {
            return AudioError(
                QStringLiteral("Cannot read the cue sheet: line %1: %2").arg(lineNumber).arg(why));
        };
        if (keyword == QLatin1String("FILE")) {
            if (++files > 1)
                throw bad(QStringLiteral("it names a second FILE; one cue sheet, one source"));
            // FILE "name" WAVE: the type word is not part of the name.
            const QString value = rest.trimmed();
            // Unquoted, the last word is taken as the type and dropped. A single word leaves
            // nothing, and the fallback below then keeps it whole.
            sheet.file = value.startsWith(QLatin1Char('"'))
                             ? cueValue(value)
                             : value.section(QLatin1Char(' '), 0, -2).trimmed();
            if (sheet.file.isEmpty())
                sheet.file = value;
        } else if (keyword == QLatin1String("TRACK")) {
            bool ok = false;
            // Only the first word counts: "TRACK 01 AUDIO" gives 1.
            const int number = rest.trimmed().section(QLatin1Char(' '), 0, 0).toInt(&ok);
            if (!ok || number <= 0)
                throw bad(QStringLiteral("'%1' is no track number").arg(rest.trimmed()));
            sheet.tracks.push_back(CueTrack{number, {}, {}, -1, -1});
            track = &sheet.tracks.back();
        } else if (keyword == QLatin1String("INDEX")) {
            if (!track)
                throw bad(QStringLiteral("an INDEX before any TRACK"));
            const QStringList words = rest.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            bool ok = false;
            const int index = words.value(0).toInt(&ok);
            const auto m = kTime.match(words.value(1));
            // Seconds run 0 to 59 and cue frames 0 to 74, at 75 a second. Indexes other than 00
            // and 01 are checked but not kept.
            if (!ok || words.size() != 2 || !m.hasMatch() || m.captured(2).toInt() > 59 ||
                m.captured(3).toInt() > 74)
                throw bad(QStringLiteral("'%1' is no INDEX nn mm:ss:ff").arg(line));
            // Example: "INDEX 01 03:15:40" gives (3*60 + 15)*75 + 40 = 14665.
            const qint64 time = (m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 75 +
                                m.captured(3).toLongLong();
            if (index == 0)
                track->index00 = time;
            else if (index == 1)
                track->index01 = time;
        } else if (keyword == QLatin1String("TITLE")) {
            (track ? track->title : sheet.title) = cueValue(rest);
        } else if (keyword == QLatin1String("PERFORMER")) {
            (track ? track->performer : sheet.performer) = cueValue(rest);
        } else if (keyword == QLatin1String("REM")) {
            const QString what = rest.trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
            const QString value = cueValue(rest.trimmed().section(QLatin1Char(' '), 1));
            if (!track && what == QLatin1String("DATE"))
                sheet.date = value;
            else if (!track && what == QLatin1String("GENRE"))
                sheet.genre = value;
        }
    }
    // Each track needs INDEX 01 because PartsFromCue places tracks by it.
    if (sheet.tracks.empty())
        throw AudioError(QStringLiteral("Cannot read the cue sheet: it holds no TRACK"));
    for (const CueTrack& t : sheet.tracks)
        if (t.index01 < 0)
            throw AudioError(
                QStringLiteral("Cannot read the cue sheet: track %1 has no INDEX 01").arg(t.number));
    return sheet;
}

Frames CueTimeToFrames(qint64 cueFrames, int rate) {
    // Exact in 64 bits for any cue time and rate a file can have.
    return (2 * cueFrames * rate + 75) / 150;
}

PartList PartsFromCue(const CueSheet& sheet, int rate, Frames length) {
    PartList list;
    list.album = sheet.title;
    list.performer = sheet.performer;
    list.date = sheet.date;
    list.genre = sheet.genre;
    list.file = sheet.file;
    for (std::size_t i = 0; i < sheet.tracks.size(); ++i) {
        const CueTrack& t = sheet.tracks[i];
        // The first part starts at frame 0, so audio before track 1's INDEX 01 goes into track 1.
        // The check below still uses that INDEX 01 against the length.
        const Frames begin = i == 0 ? 0 : CueTimeToFrames(t.index01, rate);
        const Frames start = CueTimeToFrames(t.index01, rate);
        if (start >= length)
            throw AudioError(
                QStringLiteral("The cue sheet's track %1 starts at %2, at or past the source's end "
                               "(%3 frames)")
                    .arg(t.number)
                    .arg(frameText(start, rate))
                    .arg(length));
        // Example at 44100 Hz: INDEX 01 at 00:00:32 and 04:10:00 give [0, 11025000) and [11025000,
        // length). Equal begins are rejected, so no part is empty.
        if (!list.parts.empty() && begin <= list.parts.back().begin)
            throw AudioError(
                QStringLiteral("The cue sheet's track %1 starts at %2, not after the track before it")
                    .arg(t.number)
                    .arg(frameText(begin, rate)));
        if (t.index00 >= 0 && t.index00 > t.index01)
            throw AudioError(
                QStringLiteral("The cue sheet's track %1 has its INDEX 00 after its INDEX 01").arg(t.number));
        if (!list.parts.empty())
            list.parts.back().end = begin;
        // Each part first reaches the end of the source. The next track cuts it back to where that
        // track begins.
        list.parts.push_back(Part{begin, length, t.title, t.performer});
    }
    return list;
}

bool DecimalSecondsToFrames(const QString& text, int rate, Frames& frames) {
    static const QRegularExpression kNumber(QStringLiteral("^(\\d+)(?:\\.(\\d*))?$"));
    const auto m = kNumber.match(text.trimmed());
    // There is no sign and no exponent; "3." is accepted. At most 12 whole digits keep whole *
    // rate within 64 bits.
    if (!m.hasMatch() || m.captured(1).size() > 12)
        return false;
    // Nine decimals (a nanosecond) are far below a frame; exact integers from there.
    QString digits = m.captured(2).left(9);
    // more records a nonzero digit past the ninth, which makes an exact half round up.
    const bool more = m.captured(2).size() > 9 && m.captured(2).mid(9).contains(QRegularExpression("[1-9]"));
    digits = digits.leftJustified(9, QLatin1Char('0'));
    const qint64 whole = m.captured(1).toLongLong();
    const qint64 nanos = digits.toLongLong();
    const qint64 scaled = nanos * rate; // below 10^9 * 10^6
    qint64 q = scaled / 1000000000;
    const qint64 r = scaled % 1000000000;
    // Halves round to even unless more is set. Example: "1.5" at 44100 Hz gives nanos 500000000, q
    // 22050, r 0, so 44100 + 22050 = 66150 frames.
    if (r > 500000000 || (r == 500000000 && (more || q % 2 == 1)))
        ++q;
    frames = whole * rate + q;
    return true;
}

PartList ReadLabels(const QByteArray& bytes, int rate, Frames length) {
    struct Label {
        Frames start, end;
        QString name;
        int line;
    };
    std::vector<Label> labels;
    int lineNumber = 0;
    for (const QString& line : linesOf(bytes)) {
        ++lineNumber;
        // A line starting with a backslash is skipped, as are blank lines.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('\\')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        Frames start = 0, end = 0;
        if (fields.size() < 2 || !DecimalSecondsToFrames(fields[0], rate, start) ||
            !DecimalSecondsToFrames(fields[1], rate, end))
            throw AudioError(
                QStringLiteral("Cannot read the label file: line %1 is not start<TAB>end<TAB>name")
                    .arg(lineNumber));
        if (end < start)
            throw AudioError(
                QStringLiteral("Cannot read the label file: line %1 ends before it starts").arg(lineNumber));
        // Tabs inside the name are kept: every field after the second is joined back.
        labels.push_back(Label{start, end, fields.mid(2).join(QLatin1Char('\t')).trimmed(), lineNumber});
    }
    if (labels.empty())
        throw AudioError(QStringLiteral("The label file holds no label"));
    PartList list;
    // Labels with start equal to end are point labels. When every label is a point, they mark
    // cuts: audio before the first point becomes an untitled part of its own.
    const bool allPoints =
        std::all_of(labels.begin(), labels.end(), [](const Label& l) { return l.start == l.end; });
    if (allPoints && labels.front().start > 0)
        list.parts.push_back(Part{0, labels.front().start, {}, {}});
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const Label& l = labels[i];
        const Frames next = i + 1 < labels.size() ? labels[i + 1].start : length;
        // A point label's part runs to the next label's start, or to the source's end for the last
        // one. Example: points at 10 s and 20 s in a 30 s source give [0,10), [10,20) and [20,30).
        const Frames end = l.start == l.end ? next : l.end;
        if (l.start >= length || end > length)
            throw AudioError(
                QStringLiteral("The label on line %1 reaches %2, past the source's end (%3 frames)")
                    .arg(l.line)
                    .arg(frameText(std::max(l.start, end), rate))
                    .arg(length));
        // A part may not reach past the next label's start, the next label must start after this
        // one, and no part may begin before the previous part ends.
        if (end > next || (i + 1 < labels.size() && next <= l.start) ||
            (!list.parts.empty() && l.start < list.parts.back().end))
            throw AudioError(
                QStringLiteral("The label on line %1 is out of order: labels must follow each other without "
                               "overlapping")
                    .arg(l.line));
        if (end == l.start)
            continue; // a point label at the source's end splits nothing
        list.parts.push_back(Part{l.start, end, l.name, {}});
    }
    if (list.parts.empty())
        throw AudioError(QStringLiteral("The label file holds no part"));
    return list;
}

PartList AtPoints(const std::vector<Frames>& points, Frames length) {
    PartList list;
    Frames begin = 0;
    for (const Frames p : points) {
        // Points must rise strictly and lie inside the source. Example: points 100 and 250 in 400
        // frames give [0,100), [100,250) and [250,400). No points give one part covering the whole
        // source.
        if (p <= begin || p >= length)
            throw AudioError(
                QStringLiteral("The split point %1 is %2: split points must increase and lie "
                               "inside the source (%3 frames)")
                    .arg(p)
                    .arg(p >= length ? QStringLiteral("at or past the end") : QStringLiteral("out of order"))
                    .arg(length));
        list.parts.push_back(Part{begin, p, {}, {}});
        begin = p;
    }
    list.parts.push_back(Part{begin, length, {}, {}});
    return list;
}

PartList Every(Frames every, Frames length) {
    if (every <= 0)
        throw AudioError(QStringLiteral("The length of a part must be more than nothing"));
    PartList list;
    // The last part may be shorter than the others: every 100 over 250 frames gives [0,100),
    // [100,200) and [200,250). A length of 0 gives no parts.
    for (Frames begin = 0; begin < length; begin += every)
        list.parts.push_back(Part{begin, std::min(begin + every, length), {}, {}});
    return list;
}

// ---- names ----

QString SafeNameText(const QString& text) {
    static const QString kForbidden = QStringLiteral("/\\<>:\"|?*");
    QString out;
    out.reserve(text.size());
    // Control characters, DEL and the characters that are forbidden in Windows file names become
    // "_".
    for (const QChar c : text)
        out += (c.unicode() < 0x20 || c.unicode() == 0x7F || kForbidden.contains(c)) ? QLatin1Char('_') : c;
    // "." and ".." name folders; Windows drops trailing dots and blanks.
    if (!out.isEmpty() && out.count(QLatin1Char('.')) == out.size())
        return QStringLiteral("_");
    // Chopping can leave nothing: text made only of blanks comes back empty.
    while (!out.isEmpty() && (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char(' '))))
        out.chop(1);
    // Example: "...x." loses its trailing dot, giving "...x", and then its first dot, giving
    // "_..x".
    if (text.startsWith(QLatin1Char('.')) && out.startsWith(QLatin1Char('.')))
        out[0] = QLatin1Char('_'); // no hidden files from a title
    return out;
}

QString SafeFileName(const QString& name) {
    static const QRegularExpression kReserved(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"),
                                              QRegularExpression::CaseInsensitiveOption);
    // Windows device names, bare or with any extension, get a leading "_": "con.mp3" becomes
    // "_con.mp3". "COM10" does not match and is left as it is.
    return kReserved.match(name).hasMatch() ? QLatin1Char('_') + name : name;
}

QString ClockForFrame(Frames frame, int rate) {
    // Milliseconds are truncated, and a rate of 0 or less shows zero. Example: frame 66150 at
    // 44100 Hz gives "00:00:01.500". Hours take more than two digits past 99.
    const qint64 ms = rate > 0 ? frame * 1000 / rate : 0;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QString TimeForName(Frames frame, int rate) {
    return ClockForFrame(frame, rate).replace(QLatin1Char(':'), QLatin1Char('.'));
}

namespace {
const QRegularExpression& fieldPattern() {
    // One field is a brace pair with no brace inside it.
    static const QRegularExpression kField(QStringLiteral("\\{([^{}]*)\\}"));
    return kField;
}
const QRegularExpression& numberPattern() {
    // This matches "n", or "n:0" with a width from 1 to 9: "n:03" pads to three digits.
    static const QRegularExpression kNumber(QStringLiteral("^n(?::0([1-9]))?$"));
    return kNumber;
}
} // namespace

void CheckTemplate(const QString& pattern, std::size_t partCount) {
    static const QStringList kFields{"N", "title", "artist", "album", "source", "begin", "end", "ext"};
    bool numbered = false;
    auto it = fieldPattern().globalMatch(pattern);
    while (it.hasNext()) {
        const QString field = it.next().captured(1);
        if (numberPattern().match(field).hasMatch())
            numbered = true;
        else if (!kFields.contains(field))
            throw AudioError(QStringLiteral("The name template has an unknown field {%1}; it may hold {n}, "
                                            "{n:02}, {N}, {title}, {artist}, {album}, {source}, {begin}, "
                                            "{end} and {ext}")
                                 .arg(field));
    }
    // Without {n}, every part would get the same name.
    if (!numbered && partCount > 1)
        throw AudioError(QStringLiteral("The name template '%1' has no {n}, and there are %2 parts")
                             .arg(pattern)
                             .arg(partCount));
}

QString ExpandTemplate(const QString& pattern, std::size_t index, std::size_t count, const Part& part,
                       const NameFields& fields, int rate) {
    QString out;
    qsizetype at = 0;
    auto it = fieldPattern().globalMatch(pattern);
    while (it.hasNext()) {
        const auto m = it.next();
        // The text between fields is copied as written, so slashes in the pattern itself make
        // folders.
        out += pattern.mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        const QString field = m.captured(1);
        const auto number = numberPattern().match(field);
        if (number.hasMatch()) {
            const int width = number.captured(1).isEmpty() ? 0 : number.captured(1).toInt();
            const qulonglong position = index;
            // index counts from 0 but names count from 1. Example: "{n:03}_{title}" for index 2
            // titled "Intro" gives "003_Intro".
            out += QStringLiteral("%1").arg(position + 1, width, 10, QLatin1Char('0'));
        } else if (field == QLatin1String("N")) {
            out += QString::number(count);
        } else if (field == QLatin1String("title")) {
            // A part without a title of its own takes the shared title. Field values go through
            // SafeNameText, so they cannot add folders.
            out += SafeNameText(part.title.isEmpty() ? fields.title : part.title);
        } else if (field == QLatin1String("artist")) {
            out += SafeNameText(part.performer.isEmpty() ? fields.artist : part.performer);
        } else if (field == QLatin1String("album")) {
            out += SafeNameText(fields.album);
        } else if (field == QLatin1String("source")) {
            out += SafeNameText(fields.source);
        } else if (field == QLatin1String("begin")) {
            out += TimeForName(part.begin, rate);
        } else if (field == QLatin1String("end")) {
            out += TimeForName(part.end, rate);
        } else if (field == QLatin1String("ext")) {
            out += fields.ext;
        } else {
            // An unknown field is left as it was written. CheckTemplate rejects such a pattern
            // before expansion.
            out += m.captured(0);
        }
    }
    out += pattern.mid(at);
    // The last component is the file's own name.
    const qsizetype slash = std::max(out.lastIndexOf(QLatin1Char('/')), out.lastIndexOf(QLatin1Char('\\')));
    return out.left(slash + 1) + SafeFileName(out.mid(slash + 1));
}

} // namespace parts
