/*
 * Implements the "info" command, which reports one audio file's stream facts and tags as plain
 * text or as JSON. runInfoCommand parses the arguments and reads rate, channels and length through
 * an AudioFile that it closes again. It then asks LosslessCut whether the format can be copied,
 * and reads the tags through AudioInformation inside Step, gathering everything into one Info.
 * printText or printJson then renders that Info; JSON is built line by line, with every text
 * passed through jsonString.
 */
#include "cli/InfoCommand.h"

#include "audio/components/AudioFile.h"
#include "audio/components/AudioInformation.h"
#include "audio/decode/Decoder.h"
#include "audio/lossless/LosslessCut.h"
#include "cli/Commands.h"
#include "settings/core/ClockText.h"
#include "settings/core/Step.h"

#include <QFileInfo>
#include <algorithm>
#include <limits>

namespace cli {
namespace {

// Everything the command reports, filled in by runInfoCommand. In the text output, a genre of -1
// and a year or track of 0 mean "not set".
struct Info {
    QString path;
    QString description;
    QString format;
    int rate = 0;
    int channels = 0;
    qint64 length = 0;
    qint64 durationMs = 0;
    QString title, artist, album, comment;
    int year = 0;
    int genre = -1;
    int track = 0;
    bool losslessCut = false;
    TagExtras extras;
};

// Whole milliseconds in `frames` at `rate`, ties to the even neighbour. Whole seconds
// and the rest are scaled apart, so that no length overflows.
qint64 durationMs(qint64 frames, int rate) {
    // A missing rate or an empty stream gives 0 ms rather than dividing by zero.
    if (rate <= 0 || frames <= 0)
        return 0;
    const qint64 seconds = frames / rate;
    // Keeps seconds * 1000 plus the sub-second part within qint64; anything longer saturates at
    // the maximum.
    if (seconds > std::numeric_limits<qint64>::max() / 1000 - 1)
        return std::numeric_limits<qint64>::max();
    // frames % rate is below rate, an int, so times 1000 it cannot overflow.
    const qint64 scaled = frames % rate * 1000;
    qint64 ms = seconds * 1000 + scaled / rate;
    const qint64 rest = scaled % rate;
    // Rounds half to even. At rate 8000, 12 frames is 1.5 ms: ms=1, rest=4000, a tie with ms odd,
    // so 2. 4 frames is 0.5 ms: a tie with ms even, so it stays 0.
    if (2 * rest > rate || (2 * rest == rate && ms % 2 != 0))
        ++ms;
    return ms;
}

QString jsonString(const QString& text) {
    QString out = QStringLiteral("\"");
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (ch.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += ch;
        }
    }
    return out + QLatin1Char('"');
}

// Prints the whole Info as one JSON object, one printLine per line with commas placed by hand.
// Unset year or track and a negative genre are written as 0, so every tag number stays a number.
void printJson(const Info& i) {
    printLine(QStringLiteral("{"));
    printLine(QStringLiteral("  \"path\": %1,").arg(jsonString(i.path)));
    printLine(QStringLiteral("  \"description\": %1,").arg(jsonString(i.description)));
    printLine(QStringLiteral("  \"format\": %1,").arg(jsonString(i.format)));
    printLine(QStringLiteral("  \"sample_rate\": %1,").arg(i.rate));
    printLine(QStringLiteral("  \"channels\": %1,").arg(i.channels));
    printLine(QStringLiteral("  \"length_samples\": %1,").arg(i.length));
    printLine(QStringLiteral("  \"duration_ms\": %1,").arg(i.durationMs));
    printLine(QStringLiteral("  \"lossless_cut\": %1,").arg(i.losslessCut ? "true" : "false"));
    printLine(QStringLiteral("  \"tags\": {"));
    printLine(QStringLiteral("    \"title\": %1,").arg(jsonString(i.title)));
    printLine(QStringLiteral("    \"artist\": %1,").arg(jsonString(i.artist)));
    printLine(QStringLiteral("    \"album\": %1,").arg(jsonString(i.album)));
    printLine(QStringLiteral("    \"year\": %1,").arg(i.year > 0 ? i.year : 0));
    printLine(QStringLiteral("    \"genre\": %1,").arg(i.genre >= 0 ? i.genre : 0));
    printLine(QStringLiteral("    \"track\": %1,").arg(i.track > 0 ? i.track : 0));
    printLine(QStringLiteral("    \"comment\": %1").arg(jsonString(i.comment)));
    printLine(QStringLiteral("  },"));
    printLine(QStringLiteral("  \"pictures\": {"));
    printLine(QStringLiteral("    \"count\": %1,").arg(i.extras.pictures.size()));
    QStringList pictures;
    for (const TagPicture& p : i.extras.pictures) {
        // std::max turns negative dimensions, as an invalid QSize has, into 0 in the JSON.
        const QSize size = PictureSize(p.data);
        pictures << QStringLiteral(
                        "      {\"type\": %1, \"type_name\": %2, \"mime_type\": %3, \"description\": %4, "
                        "\"width\": %5, \"height\": %6, \"bytes\": %7}")
                        .arg(p.type)
                        .arg(jsonString(PictureTypeName(p.type)), jsonString(p.mimeType),
                             jsonString(p.description))
                        .arg(std::max(size.width(), 0))
                        .arg(std::max(size.height(), 0))
                        .arg(p.data.size());
    }
    // An empty list stays on one line; otherwise the entries are joined with ",\n" inside the
    // brackets.
    printLine(pictures.isEmpty()
                  ? QStringLiteral("    \"list\": []")
                  : QStringLiteral("    \"list\": [\n%1\n    ]").arg(pictures.join(QStringLiteral(",\n"))));
    printLine(QStringLiteral("  },"));
    QStringList properties;
    // Each property key maps to a JSON array holding all of its values, in stored order.
    for (auto it = i.extras.properties.cbegin(); it != i.extras.properties.cend(); ++it) {
        QStringList values;
        for (const QString& value : it.value())
            values << jsonString(value);
        properties
            << QStringLiteral("    %1: [%2]").arg(jsonString(it.key()), values.join(QStringLiteral(", ")));
    }
    printLine(
        properties.isEmpty()
            ? QStringLiteral("  \"properties\": {}")
            : QStringLiteral("  \"properties\": {\n%1\n  }").arg(properties.join(QStringLiteral(",\n"))));
    printLine(QStringLiteral("}"));
}

// "Front cover, image/jpeg, 600x600, 48213 bytes"
QString pictureLine(const TagPicture& p) {
    // Unlike the JSON, the size part is dropped when the size is empty. The description is quoted
    // but not escaped.
    const QSize size = PictureSize(p.data);
    QStringList parts{PictureTypeName(p.type),
                      p.mimeType.isEmpty() ? QStringLiteral("unknown type") : p.mimeType};
    if (!size.isEmpty())
        parts << QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    parts << QStringLiteral("%1 bytes").arg(p.data.size());
    if (!p.description.isEmpty())
        parts << QStringLiteral("\"%1\"").arg(p.description);
    return parts.join(QStringLiteral(", "));
}

// Returns an empty text when `value` equals the sentinel `none`, so the line shows no number.
QString numberOrNothing(int value, int none) {
    return value == none ? QString() : QString::number(value);
}

// Prints the text report: first the description line, then labels padded to one column. Duration
// shows the exact seconds through SecondsText next to the rounded milliseconds.
void printText(const Info& i) {
    printLine(i.description);
    printLine(QStringLiteral("Sample rate: %1 Hz").arg(i.rate));
    printLine(QStringLiteral("Channels:    %1").arg(i.channels));
    printLine(QStringLiteral("Length:      %1 frames").arg(i.length));
    printLine(QStringLiteral("Duration:    %1 (%2 ms)")
                  .arg(SecondsText(i.rate > 0 ? static_cast<double>(i.length) / i.rate : 0.0))
                  .arg(i.durationMs));
    printLine(QStringLiteral("Title:       %1").arg(i.title));
    printLine(QStringLiteral("Artist:      %1").arg(i.artist));
    printLine(QStringLiteral("Album:       %1").arg(i.album));
    printLine(QStringLiteral("Year:        %1").arg(numberOrNothing(i.year, 0)));
    printLine(QStringLiteral("Genre:       %1").arg(numberOrNothing(i.genre, -1)));
    printLine(QStringLiteral("Track:       %1").arg(numberOrNothing(i.track, 0)));
    printLine(QStringLiteral("Comment:     %1").arg(i.comment));
    // The further fields and the pictures, where the file has any.
    static const QStringList kSeven{"TITLE", "ARTIST", "ALBUM", "COMMENT", "GENRE", "DATE", "TRACKNUMBER"};
    QStringList further;
    // Keys in kSeven are left out here because the fixed lines above already show them. A key with
    // several values shows them joined with "; ".
    for (auto it = i.extras.properties.cbegin(); it != i.extras.properties.cend(); ++it)
        if (!kSeven.contains(it.key()))
            further << QStringLiteral("  %1: %2").arg(it.key(), it.value().join(QStringLiteral("; ")));
    if (!further.isEmpty()) {
        printLine(QStringLiteral("Other fields:"));
        for (const QString& line : further)
            printLine(line);
    }
    if (!i.extras.pictures.isEmpty()) {
        printLine(QStringLiteral("Pictures:    %1").arg(i.extras.pictures.size()));
        for (const TagPicture& p : i.extras.pictures)
            printLine(QStringLiteral("  ") + pictureLine(p));
    }
}

} // namespace

// Returns a usage error unless exactly one FILE is given. After "--" every argument is a file,
// even one starting with '-', and a lone "-" is always taken as a file.
int runInfoCommand(const QStringList& args) {
    bool json = false;
    bool optionsEnded = false;
    QStringList files;
    for (const QString& a : args) {
        if (!optionsEnded && a == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && isHelp(a)) {
            return commandHelp(kInfoCommand);
        } else if (!optionsEnded && a == QLatin1String("--json")) {
            json = true;
        } else if (!optionsEnded && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return usageError(QStringLiteral("info: unknown option '%1'").arg(a));
        } else {
            files << a;
        }
    }
    if (files.isEmpty())
        return usageError(QStringLiteral("info: no FILE given"));
    if (files.size() > 1)
        return usageError(QStringLiteral("info: one FILE at a time"));

    Info info;
    info.path = files.first();
    AudioFile reader;
    reader.OpenForRead(info.path, 0, 1);
    if (reader.OpenResult() < 0) {
        // After a failed open the reader's calls give the reason.
        try {
            // If the seek raises no AudioError, the generic "not an audio file" text below is used
            // instead.
            reader.SeekSamples(0);
        } catch (const AudioError& e) {
            return fail(e.description());
        }
        return fail(sondavo::decode::openErrorText(info.path, QStringLiteral("not an audio file")));
    }
    // Stream facts are read only after a successful open; durationMs is derived from length and
    // rate here.
    info.rate = reader.SampleRate();
    info.channels = reader.Channels();
    info.length = reader.LengthSamples();
    info.durationMs = durationMs(info.length, info.rate);
    reader.CloseFile();
    // Whether the format can be copied without re-encoding, told from the first bytes;
    // a copy examines the whole stream and may still refuse a damaged one.
    info.losslessCut = lossless::CheckSource(info.path, false).canCopy();

    // The tags stand on their own: a file whose tags cannot be read still has a length.
    AudioInformation tags;
    // The tag fields are assigned one after another, so a failure partway through leaves the later
    // fields at their Info defaults.
    Step([&] {
        tags.ReadInfo(info.path);
        info.description = tags.InfoText();
        info.title = tags.Title();
        info.artist = tags.Artist();
        info.album = tags.Album();
        info.comment = tags.Comment();
        info.year = tags.Year();
        info.genre = tags.Genre();
        info.track = tags.Track();
        info.extras = tags.Extras();
    });
    // The container name is always needed for JSON's "format" field. Text output uses it only when
    // the tags gave no description.
    if (info.description.isEmpty() || json)
        info.format = sondavo::decode::containerName(info.path);
    if (info.description.isEmpty())
        info.description = info.format;

    if (json)
        printJson(info);
    else
        printText(info);
    // Every path that gets this far succeeds; failures returned earlier through usageError or
    // fail.
    return kExitOk;
}

} // namespace cli
