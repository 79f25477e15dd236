/*
 * Runs the split command: it parses and checks the options, opens the source for its rate,
 * channels and length, builds the part list from exactly one of --at, --every, --cue, --labels and
 * --silence, and names each part from a template. Every name is checked for clashes, for being the
 * source and for an existing file before anything is written. The targets are then reserved, the
 * parts written in parallel with a shared progress, and all placed only when every part is saved.
 * Command-line mistakes travel as UsageError to usageError, other failures go to fail, and a
 * caught signal gives 128 plus its number.
 */
#include "cli/SplitCommand.h"

#include "audio/OutputFormatCatalogue.h"
#include "audio/OutputPaths.h"
#include "audio/components/AudioFile.h"
#include "audio/components/AudioInformation.h"
#include "audio/lossless/LosslessCut.h"
#include "audio/tags/TagIo.h"
#include "cli/Commands.h"
#include "cli/CutCommand.h"
#include "output/CopySelection.h"
#include "output/SplitJob.h"
#include "output/TagCopy.h"
#include "parts/PartList.h"
#include "parts/Silence.h"
#include "settings/core/SettingsStore.h"
#include "settings/core/Step.h"
#include "settings/core/TypedPosition.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

namespace cli {
namespace {

// Thrown for a mistake in the command line; runSplitCommand catches it apart from AudioError, so
// that it is reported through usageError rather than fail.
struct UsageError {
    QString text;
};

// The options exactly as typed, before any check: an empty string means the option was not given,
// and jobs stays 0 without --jobs.
struct SplitOptions {
    QString source;
    QString pattern; // -o
    QString at, every, cue, labels;
    bool silence = false;
    QString silenceText;
    bool dropSilence = false;
    bool cueAnyFile = false;
    QString format;
    bool lossless = false;
    bool tags = true;
    bool force = false;
    bool dryRun = false;
    bool json = false;
    int jobs = 0;
    bool smoothEdges = false;
    QString fadeIn, fadeOut;
    bool help = false;
    // Passed to configureWriter for the probe and for each part; any entry at all makes --lossless
    // a usage error.
    std::map<QString, QString> values; // format options as given
};

// Whether the argument after a bare --silence is its spec: a number, optionally negative, then at
// most two comma fields. "-40,1s" is taken, while "-o" or "song.wav" is not, so a following option
// or source file is left for the loop.
bool silenceText(const QString& text) {
    static const QRegularExpression kSpec(QStringLiteral("^-?\\d+(\\.\\d+)?(,[^,]*(,[^,]*)?)?$"));
    return kSpec.match(text).hasMatch();
}

SplitOptions parse(const QStringList& args) {
    SplitOptions o;
    static const QStringList kValued{"-o",       "--output", "--at",   "--every",   "--cue",
                                     "--labels", "--format", "--jobs", "--fade-in", "--fade-out"};
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString arg = args[i];
        QString value;
        bool hasValue = false;
        // Only arguments starting with "--" split at "=", and at the first one: "--output=a=b.wav"
        // gives the value "a=b.wav".
        if (arg.startsWith("--") && arg.contains('=')) {
            value = arg.section('=', 1);
            arg = arg.section('=', 0, 0);
            hasValue = true;
        }
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--no-tags") {
            o.tags = false;
        } else if (arg == "--force") {
            o.force = true;
        } else if (arg == "--lossless") {
            o.lossless = true;
        } else if (arg == "--smooth-edges") {
            o.smoothEdges = true;
        } else if (arg == "--dry-run") {
            o.dryRun = true;
        } else if (arg == "--json") {
            o.json = true;
        } else if (arg == "--drop-silence") {
            o.dropSilence = true;
        } else if (arg == "--cue-any-file") {
            o.cueAnyFile = true;
        } else if (arg == "--silence") {
            o.silence = true;
            // The spec is optional. Given with "=" it is always taken and checked only in
            // partList; otherwise the next argument is taken only when silenceText accepts it.
            // With neither, silenceText stays empty and partList uses its defaults.
            if (hasValue)
                o.silenceText = value;
            else if (i + 1 < args.size() && silenceText(args[i + 1]))
                o.silenceText = args[++i];
        } else if (kValued.contains(arg) || isFormatOption(arg)) {
            // A valued option as the last argument has nothing to take.
            if (!hasValue) {
                if (i + 1 >= args.size())
                    throw UsageError{QStringLiteral("%1 needs a value").arg(arg)};
                value = args[++i];
            }
            if (arg == "-o" || arg == "--output")
                o.pattern = value;
            else if (arg == "--at")
                o.at = value;
            else if (arg == "--every")
                o.every = value;
            else if (arg == "--cue")
                o.cue = value;
            else if (arg == "--labels")
                o.labels = value;
            else if (arg == "--format")
                o.format = value.toLower();
            else if (arg == "--fade-in")
                o.fadeIn = value;
            else if (arg == "--fade-out")
                o.fadeOut = value;
            else if (arg == "--jobs") {
                bool ok = false;
                o.jobs = value.toInt(&ok);
                // toInt fails on "4x" or an empty value, and 0 would mean no --jobs, so the range
                // starts at 1.
                if (!ok || o.jobs < 1 || o.jobs > 256)
                    throw UsageError{
                        QStringLiteral("--jobs takes a whole number from 1 to 256, not '%1'").arg(value)};
            } else
                o.values[arg] = value;
        } else if (arg.startsWith('-') && arg.size() > 1) {
            // A lone "-" is not an option here and passes on as a source name.
            throw UsageError{QStringLiteral("unknown option %1").arg(arg)};
        } else if (o.source.isEmpty()) {
            // The first other argument is the source; any second one is refused below.
            o.source = arg;
        } else {
            throw UsageError{QStringLiteral("one source file only: '%1' is one too many").arg(arg)};
        }
    }
    return o;
}

// Parses one position, or with duration also a length in milliseconds, and turns a failure into a
// usage error that names the accepted forms.
TypedPosition position(const QString& text, bool duration) {
    const auto p = duration ? parseDuration(text) : parsePosition(text);
    if (!p)
        throw UsageError{QStringLiteral("'%1' is no %2: give frames (44100), seconds (12.5s)%3 or clock text "
                                        "(01:02.5)")
                             .arg(text, duration ? QStringLiteral("length") : QStringLiteral("position"),
                                  duration ? QStringLiteral(", milliseconds (500ms)") : QString())};
    return *p;
}

// Reads a cue sheet or label file whole; what names the kind of file in both error messages.
QByteArray readList(const QString& path, const QString& what) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AudioError(QStringLiteral("Cannot read the %1 '%2': %3").arg(what, path, f.errorString()));
    // A list is text: a few hundred kilobytes at most.
    QByteArray bytes = f.read(16 << 20);
    // read() returns what it got even when it fails part-way, so the device's error is checked
    // afterwards. At most 16 MiB is read, and anything past that is not part of the list.
    if (f.error() != QFileDevice::NoError)
        throw AudioError(QStringLiteral("Cannot read the %1 '%2': %3").arg(what, path, f.errorString()));
    return bytes;
}

QString clock(Frames frame, int rate) {
    return parts::ClockForFrame(frame, rate);
}

// The tags of one part: the source's, with the part's own title and number and what
// the cue sheet says of the whole. Each value is a step on its own; the write is not.
void writePartTags(AudioInformation& info, const QString& source, int handle, const QString& written,
                   const parts::PartList& list, std::size_t index, AudioCarried carried) {
    // The lambda edits the source's values before they are written. TRACKTOTAL is always the
    // number of parts and the track is index + 1, so the third of 12 parts gets "3" of "12". An
    // empty part title or performer leaves the source's value. The genre is written only when
    // tags::GenreNumber knows the cue sheet's genre, and then as that number.
    const parts::Part& part = list.parts[index];
    TagValues read;
    WriteTagsInto(info, source, handle, written, read, carried, [&](TagValues& values, TagExtras& extras) {
        extras.properties.insert(QStringLiteral("TRACKTOTAL"), {QString::number(list.parts.size())});
        if (!part.title.isEmpty())
            values.title = part.title;
        if (!part.performer.isEmpty())
            values.artist = part.performer;
        else if (!list.performer.isEmpty())
            values.artist = list.performer;
        if (!list.album.isEmpty())
            values.album = list.album;
        if (!list.date.isEmpty())
            values.year = list.date;
        if (!list.genre.isEmpty() && tags::GenreNumber(list.genre) >= 0)
            values.genre = QString::number(tags::GenreNumber(list.genre));
        values.track = QString::number(index + 1);
    });
}

// Read once from the opened reader and checked positive before partList runs, so findSilences
// never divides by zero channels.
struct SourceFacts {
    int rate = 0;
    int channels = 0;
    Frames length = 0;
};

// Picks the message from the file's state: missing, unreadable, or else taken to be no audio. Only
// the file name is shown, not its folder.
AudioError cannotOpen(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return AudioError(QStringLiteral("Cannot open '%1': no such file").arg(info.fileName()));
    if (!info.isReadable())
        return AudioError(QStringLiteral("Cannot open '%1': Permission denied").arg(info.fileName()));
    return AudioError(QStringLiteral("Cannot open '%1': not an audio file").arg(info.fileName()));
}

// The source's silences, read once from start to end.
std::vector<parts::Silence> findSilences(AudioFile& reader, const QString& source, const SourceFacts& facts,
                                         double db, Frames minSilence, bool showProgress) {
    parts::SilenceFinder finder(db, minSilence, facts.channels);
    // Rewinds to frame 0 so the scan covers the whole source wherever the reader stands.
    reader.SeekSamples(0, IAudioFile::kSeekAbsolute);
    Frames done = 0;
    int shown = -1;
    while (done < facts.length) {
        // On a signal this returns no silences; runSplitCommand checks for the signal right after
        // partList and returns before the resulting list is used.
        if (StopSignals::caught() != 0)
            return {};
        // Asks for at most one second at a time: at 44100 Hz a 100000-frame source is read as
        // 44100, 44100 and 11800 frames.
        const SampleBlock block = reader.ReadSamples(std::min<Frames>(facts.rate, facts.length - done));
        // The block holds samples over all channels, so dividing by channels gives frames.
        const auto frames = static_cast<Frames>(block.size()) / facts.channels;
        // A read that returns nothing before the announced length would loop forever; it becomes
        // an error that gives both counts.
        if (frames == 0)
            throw AudioError(
                QStringLiteral("Cannot read '%1': its audio ends after %2 frames, not %3 as it said")
                    .arg(QFileInfo(source).fileName())
                    .arg(done)
                    .arg(facts.length));
        finder.feed(block.data(), frames);
        done += frames;
        const int percent = static_cast<int>(done * 100 / std::max<Frames>(facts.length, 1));
        if (showProgress && percent != shown)
            drawProgressBar(shown = percent);
    }
    // A carriage return, not a newline, so the write's bar later draws over this one.
    if (showProgress)
        std::fputs("\r", stderr);
    return finder.finish();
}

} // namespace

namespace {

// What the parts are, from the one option that says where they come from.
parts::PartList partList(const SplitOptions& o, AudioFile& reader, const SourceFacts& facts,
                         bool showProgress) {
    // The options are tried in a fixed order, and runSplitCommand has made sure exactly one is
    // given, so reaching the end means --silence.
    const int rate = facts.rate;
    if (!o.at.isEmpty()) {
        std::vector<Frames> points;
        for (const QString& text : o.at.split(QLatin1Char(','))) {
            const TypedPosition p = position(text.trimmed(), false);
            // Each point rounds to the nearest frame: "1:30" at 44100 Hz is 90 s, frame 3969000.
            points.push_back(static_cast<Frames>(std::nearbyint(p.frames(rate))));
        }
        return parts::AtPoints(points, facts.length);
    }
    if (!o.every.isEmpty()) {
        const TypedPosition p = position(o.every, true);
        // A length in any of its forms: "500ms" at 48000 Hz becomes 0.5 s and 24000 frames.
        return parts::Every(static_cast<Frames>(std::nearbyint(p.frames(rate))), facts.length);
    }
    if (!o.cue.isEmpty()) {
        const parts::CueSheet sheet = parts::ReadCueSheet(readList(o.cue, QStringLiteral("cue sheet")));
        // A sheet made for the WAV or FLAC rip names that file; the same name with another
        // extension is still this recording.
        const QString named = QFileInfo(sheet.file).completeBaseName();
        // Only base names are compared, case-blind, so FILE "Album.flac" fits the source
        // "album.wav". A sheet without a FILE name is used as it stands.
        if (!o.cueAnyFile && !sheet.file.isEmpty() &&
            named.compare(QFileInfo(o.source).completeBaseName(), Qt::CaseInsensitive) != 0)
            throw AudioError(
                QStringLiteral("The cue sheet is for '%1', not '%2'; add --cue-any-file to use it "
                               "anyway")
                    .arg(sheet.file, QFileInfo(o.source).fileName()));
        return parts::PartsFromCue(sheet, rate, facts.length);
    }
    if (!o.labels.isEmpty())
        return parts::ReadLabels(readList(o.labels, QStringLiteral("label file")), rate, facts.length);
    // Silences: DB[,MIN_SILENCE[,MIN_PART]].
    const QStringList fields =
        o.silenceText.isEmpty() ? QStringList{} : o.silenceText.split(QLatin1Char(','));
    parts::SilenceRule rule;
    rule.db = fields.value(0).isEmpty() ? -50.0 : fields.value(0).toDouble();
    rule.minSilence = static_cast<Frames>(2) * rate;
    rule.minPart = static_cast<Frames>(10) * rate;
    // rate / 10 frames is the 100 ms margin, 4410 frames at 44100 Hz.
    rule.margin = rate / 10;
    rule.dropSilence = o.dropSilence;
    if (!fields.value(1).isEmpty())
        rule.minSilence = static_cast<Frames>(std::nearbyint(position(fields.value(1), true).frames(rate)));
    if (!fields.value(2).isEmpty())
        rule.minPart = static_cast<Frames>(std::nearbyint(position(fields.value(2), true).frames(rate)));
    // MIN_PART is not checked here; DB must be below 0 dBFS and MIN_SILENCE at least one frame
    // after rounding.
    if (rule.db >= 0 || rule.minSilence <= 0)
        throw UsageError{
            QStringLiteral("--silence takes DB[,MIN_SILENCE[,MIN_PART]] with DB below 0 (-50) and "
                           "MIN_SILENCE more than nothing, not '%1'")
                .arg(o.silenceText)};
    // The whole source is read here, before the parts are known, with a bar on stderr when asked.
    const auto silences = findSilences(reader, o.source, facts, rule.db, rule.minSilence, showProgress);
    return parts::PartsAtSilences(silences, rule, facts.length);
}

} // namespace

// The help text; the list of formats comes from the catalogue's CLI names in place of %1.
QString splitUsage() {
    return QStringLiteral("sondavo-cli split FILE WHERE [-o TEMPLATE] [--lossless | --format F [options]]\n"
                          "                  [--fade-in DUR] [--fade-out DUR] [--smooth-edges]\n"
                          "                  [--no-tags] [--force] [--dry-run] [--json] [--jobs N]\n"
                          "    Writes many parts of FILE in one go, each exact to the frame, all or none.\n"
                          "  WHERE, exactly one of:\n"
                          "    --at POS,...   split points; the parts are [0,p1), [p1,p2), ... [pn,end)\n"
                          "    --every DUR    parts of DUR each, the last one shorter\n"
                          "    --cue FILE     a cue sheet's tracks (a pregap goes with the track before);\n"
                          "                   --cue-any-file when its FILE line names another file\n"
                          "    --labels FILE  a label file: start<TAB>end<TAB>name a line, in seconds;\n"
                          "                   a point label (start = end) is a split point\n"
                          "    --silence [DB[,MIN_SILENCE[,MIN_PART]]]\n"
                          "                   split in the middle of each silence below DB dBFS (-50)\n"
                          "                   lasting MIN_SILENCE (2s), no part under MIN_PART (10s);\n"
                          "                   --drop-silence leaves the silences out (100 ms kept)\n"
                          "  POS is a frame number, seconds (12.5s) or clock text ([[hh:]mm:]ss[.ff]);\n"
                          "  DUR the same or milliseconds (500ms).\n"
                          "  -o TEMPLATE names the parts: {n} the number (from 1; {n:02} two digits),\n"
                          "    {N} how many, {title} {artist} {album} (the cue or label name, else the\n"
                          "    source's tags), {source} FILE's name, {begin} {end} (00.01.30.250), {ext}.\n"
                          "    Default: '{source} - {n:02}.{ext}' beside FILE, '{n:02} - {title}.{ext}'\n"
                          "    when every part has a title. Titles never make folders: characters a file\n"
                          "    name cannot hold become '_'.\n"
                          "  --lossless copies an MP3, OGG Vorbis or WAV source's own data; the parts are\n"
                          "    gapless: played one after another they give exactly the source's frames.\n"
                          "  --format F re-encodes (%1; default: the\n"
                          "    template's extension, else FILE's format); the format options and fades\n"
                          "    are cut's ('sondavo-cli cut --help') and apply to each part.\n"
                          "  Each part gets FILE's tags with its own title, its track number n of N and\n"
                          "  the cue sheet's album, performer, date and genre (--no-tags: none).\n"
                          "  Existing files are replaced only with --force. The parts are written to\n"
                          "  temporary files and put in place when all are done: a failure or Ctrl+C\n"
                          "  leaves none. --dry-run lists the parts and writes nothing; --json prints\n"
                          "  the list (and the files written) as JSON; --jobs N writes N parts at a time\n"
                          "  (default: the number of processors).\n")
        .arg(outputFormatCliNames().join(QLatin1Char(' ')));
}

// Returns the process's exit status. Everything that can be a usage error is checked before the
// source is opened, and every name is checked before any file is written.
int runSplitCommand(const QStringList& args) {
    SplitOptions o;
    FadeRequest fades;
    QString format;
    lossless::SourceCheck copyCheck;
    try {
        o = parse(args);
        if (o.help) {
            std::fputs(splitUsage().toUtf8().constData(), stdout);
            return kExitOk;
        }
        if (o.source.isEmpty())
            throw UsageError{QStringLiteral("split needs a source FILE")};
        // --silence counts by its flag, since its spec may be empty.
        const int ways = int(!o.at.isEmpty()) + int(!o.every.isEmpty()) + int(!o.cue.isEmpty()) +
                         int(!o.labels.isEmpty()) + int(o.silence);
        if (ways != 1)
            throw UsageError{QStringLiteral("split needs exactly one of --at, --every, --cue, --labels and "
                                            "--silence")};
        if (o.dropSilence && !o.silence)
            throw UsageError{QStringLiteral("--drop-silence goes with --silence")};
        // --lossless rules out everything that would change the audio: a format, its options,
        // fades and --smooth-edges.
        if (o.lossless && (!o.format.isEmpty() || !o.values.empty() || o.smoothEdges || !o.fadeIn.isEmpty() ||
                           !o.fadeOut.isEmpty()))
            throw UsageError{
                QStringLiteral("--lossless copies the source's own data: it takes no --format, no "
                               "format options and no fades")};
        // Each pair's pointer points into fades, so one loop fills both. A frame count stays
        // frames; seconds, clock text and milliseconds all arrive as seconds from parseDuration.
        for (const auto& [text, option, length] : {std::tuple{o.fadeIn, "--fade-in", &fades.in},
                                                   std::tuple{o.fadeOut, "--fade-out", &fades.out}}) {
            if (text.isEmpty())
                continue;
            const auto given = parseDuration(text);
            if (!given)
                throw UsageError{
                    QStringLiteral("%1 takes a length: frames (4410), seconds (0.5s), milliseconds "
                                   "(30ms) or clock text (00:01.5), not '%2'")
                        .arg(QLatin1String(option), text)};
            *length = given->isFrames ? FadeLength::frames(given->value) : FadeLength::seconds(given->value);
        }
        fades.smoothEdges = o.smoothEdges;
        if (o.lossless) {
            // The copy's format is the source's own, so its extension fills {ext} and the JSON's
            // format. A source that cannot be copied is reported only after all usage checks, and
            // only when it exists; a missing one fails at the opening with cannotOpen's message.
            copyCheck = lossless::CheckSource(o.source, false);
            format = copyCheck.extension;
        } else {
            // The template's own extension, else the source's format.
            const QString named = o.pattern.endsWith(QLatin1String("{ext}"))
                                      ? QString()
                                      : QFileInfo(o.pattern).suffix().toLower();
            // A template ending in "{ext}" fixes no suffix. Otherwise --format wins, then the
            // template's suffix, then the source's, so "parts/{n}.flac" gives flac.
            format = !o.format.isEmpty() ? o.format
                     : !named.isEmpty()  ? named
                                         : QFileInfo(o.source).suffix().toLower();
            // An extension as a format: ".m4r" writes an M4A.
            if (const std::optional<OutputFormat> extensionFormat = outputFormatOfExtension(format))
                format = QLatin1String(outputFormatRow(*extensionFormat).cliName);
            if (!outputFormatCliNames().contains(format))
                throw UsageError{!o.format.isEmpty()
                                     ? QStringLiteral("--format takes %1, not '%2'")
                                           .arg(listedWithOr(outputFormatCliNames()), o.format)
                                     : QStringLiteral("cannot tell the parts' format: give --format")};
            // A throwaway writer configured with the options, so a bad format option is a usage
            // error before the source is read.
            AudioFile probe;
            const QString error = configureWriter(probe, o.source, o.values, format);
            if (!error.isEmpty())
                throw UsageError{error};
        }
    } catch (const UsageError& e) {
        return usageError(e.text);
    }
    if (o.lossless && !copyCheck.canCopy() && QFileInfo::exists(o.source))
        return fail(copyCheck.summary);

    const StopSignals stop;
    // No bar for --dry-run or when stderr is not a terminal.
    const bool showProgress = stderrIsTerminal() && !o.dryRun;
    const auto interrupted = [] { return 128 + StopSignals::caught(); };

    // The source, the parts and their names, all before anything is written.
    SourceFacts facts;
    parts::PartList list;
    std::vector<SplitTarget> targets;
    parts::NameFields fields;
    try {
        AudioFile reader;
        reader.OpenForRead(o.source, IAudioFile::kOpenDefault, IAudioFile::kOpenFromStart);
        // A negative result is an open that failed; cannotOpen says why.
        if (reader.OpenResult() < 0)
            throw cannotOpen(o.source);
        facts = {reader.SampleRate(), reader.Channels(), reader.LengthSamples()};
        if (facts.rate <= 0 || facts.channels <= 0 || facts.length <= 0)
            throw AudioError(
                QStringLiteral("Cannot split '%1': it holds no audio").arg(QFileInfo(o.source).fileName()));
        // With --silence this reads the whole source; the list is complete before any name is
        // made.
        list = partList(o, reader, facts, showProgress);
        // The reader is closed before names are made and parts written.
        Step([&] { reader.CloseFile(); });
        // A signal during the silence scan ends the run here with 128 plus its number.
        if (StopSignals::caught() != 0)
            return interrupted();

        fields.source = QFileInfo(o.source).completeBaseName();
        fields.ext = format;
        AudioInformation info;
        TagValues tags;
        ReadSourceTags(info, o.source, tags);
        fields.title = tags.title;
        // The cue sheet's performer and album win over the source's tags for the names; the title
        // field always comes from the source's tags here.
        fields.artist = list.performer.isEmpty() ? tags.artist : list.performer;
        fields.album = list.album.isEmpty() ? tags.album : list.album;

        // The default lies beside the source: with every part titled, part 3 titled "Intro" of a
        // FLAC split is "03 - Intro.flac".
        const QString pattern = !o.pattern.isEmpty()
                                    ? o.pattern
                                    : QFileInfo(o.source).dir().filePath(
                                          list.allTitled() ? QStringLiteral("{n:02} - {title}.{ext}")
                                                           : QStringLiteral("{source} - {n:02}.{ext}"));
        try {
            // A malformed template is a usage error, unlike the other AudioErrors in this block,
            // which go to fail.
            parts::CheckTemplate(pattern, list.parts.size());
        } catch (const AudioError& e) {
            return usageError(e.description());
        }
        QSet<QString> taken;
        for (std::size_t i = 0; i < list.parts.size(); ++i) {
            const QString path =
                parts::ExpandTemplate(pattern, i, list.parts.size(), list.parts[i], fields, facts.rate);
            const QString name = QFileInfo(path).fileName();
            // A name that is empty or starts with a dot, such as ".flac", is refused.
            if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
                throw AudioError(QStringLiteral("Part %1 would be named '%2', which is no file name")
                                     .arg(i + 1)
                                     .arg(path));
            // Case-blind, so that the parts also stay apart on Windows and macOS.
            const QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath()).toCaseFolded();
            if (taken.contains(key))
                throw AudioError(QStringLiteral("Parts would share the name '%1'; put {n} in the template or "
                                                "change the titles")
                                     .arg(name));
            taken.insert(key);
            targets.push_back(SplitTarget{path, {}});
        }
        // Skipped for --dry-run so that a listing works over existing files; otherwise every
        // target is checked before anything is reserved or written.
        if (!o.dryRun) {
            for (const SplitTarget& t : targets) {
                if (sondavo::paths::sameFile(o.source, t.path))
                    throw AudioError(QStringLiteral("Cannot write '%1': it is the source file itself")
                                         .arg(QFileInfo(t.path).fileName()));
                sondavo::paths::refuseSpecialTarget(t.path);
                const QFileInfo out(t.path);
                if ((out.exists() || out.isSymLink()) && !o.force)
                    throw AudioError(QStringLiteral("'%1' exists; add --force to replace it").arg(t.path));
            }
        }
    } catch (const UsageError& e) {
        return usageError(e.text);
    } catch (const std::exception& e) {
        return fail(errorText(e));
    }

    // With --json the whole list is printed, plus the "written" paths after a real run; plain text
    // prints the table only for --dry-run, so a plain run prints nothing on stdout.
    const auto describe = [&](bool written) {
        if (o.json) {
            QJsonArray array;
            for (std::size_t i = 0; i < list.parts.size(); ++i) {
                const parts::Part& p = list.parts[i];
                // Positions are frames; begin_time and end_time give the same positions as clock
                // text at the source's rate.
                array.append(QJsonObject{{"n", static_cast<qint64>(i + 1)},
                                         {"begin", static_cast<qint64>(p.begin)},
                                         {"end", static_cast<qint64>(p.end)},
                                         {"length", static_cast<qint64>(p.end - p.begin)},
                                         {"begin_time", clock(p.begin, facts.rate)},
                                         {"end_time", clock(p.end, facts.rate)},
                                         {"title", p.title},
                                         {"path", targets[i].path}});
            }
            QJsonObject root{{"source", o.source},
                             {"sample_rate", facts.rate},
                             {"length_samples", static_cast<qint64>(facts.length)},
                             {"format", format},
                             {"lossless", o.lossless},
                             {"parts", array}};
            if (written) {
                QJsonArray paths;
                for (const SplitTarget& t : targets)
                    paths.append(t.path);
                root.insert("written", paths);
            }
            std::fputs(QJsonDocument(root).toJson(QJsonDocument::Indented).constData(), stdout);
            std::fflush(stdout);
        } else if (!written) {
            for (std::size_t i = 0; i < list.parts.size(); ++i) {
                const parts::Part& p = list.parts[i];
                printLine(QStringLiteral("%1  %2  %3  %4  %5")
                              .arg(i + 1, 3)
                              .arg(clock(p.begin, facts.rate), clock(p.end, facts.rate),
                                   clock(p.end - p.begin, facts.rate), targets[i].path));
            }
        }
    };
    if (o.dryRun) {
        describe(false);
        return kExitOk;
    }

    // Every name is held by a file of ours before any part is written; each part is
    // written beside it and renamed over it, and only when every part is complete do
    // they all take their names.
    try {
        ReserveSplitTargets(targets);
    } catch (const std::exception& e) {
        return fail(errorText(e));
    }

    const std::size_t count = list.parts.size();
    unsigned hardware = std::thread::hardware_concurrency();
    SplitWork work;
    work.source = o.source;
    for (const parts::Part& p : list.parts)
        work.ranges.emplace_back(p.begin, p.end);
    // A pointer to the local targets, which outlive WriteSplitParts.
    work.targets = &targets;
    work.lossless = o.lossless;
    work.writeFlags = outputFormatFlag(format);
    work.fades = fades;
    // configureWriter's error text is ignored for each part; the same options already passed the
    // probe above.
    work.configureWriter = [&](AudioFile& writer) { configureWriter(writer, o.source, o.values, format); };
    // Tells the tag writer whether each part's audio was copied as is or encoded.
    const AudioCarried carried = o.lossless ? AudioCarried::CopiedAsIs : AudioCarried::Encoded;
    // With --no-tags writeTags is left unset.
    if (o.tags)
        work.writeTags = [&](AudioInformation& info, int handle, const QString& written, std::size_t i) {
            writePartTags(info, o.source, handle, written, list, i, carried);
        };
    // Never more jobs than parts, and at least one: 3 parts on 8 processors use 3, and an unknown
    // processor count (0) gives 1.
    work.jobs =
        std::min<std::size_t>(count, o.jobs > 0 ? static_cast<std::size_t>(o.jobs) : std::max(1u, hardware));
    SplitProgress progress;
    progress.reset(work.ranges);
    // The bar follows the frames written over all parts.
    std::atomic<bool> running{true};
    std::thread bar;
    // The bar thread redraws every 100 ms from the shared progress while the parts are written;
    // running is cleared and the thread joined before anything else writes to stderr.
    if (showProgress)
        bar = std::thread([&] {
            while (running) {
                drawProgressBar(progress.percent());
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    // The continue test turns false once a stop signal is caught.
    const CopyReport written = WriteSplitParts(work, progress, [] { return StopSignals::caught() == 0; });
    running = false;
    if (bar.joinable())
        bar.join();

    // Anything short of Saved removes the staged files; Failed reports its error text, and any
    // other result counts as interrupted.
    if (written.result != CopyResult::Saved) {
        if (showProgress)
            std::fputs("\r\n", stderr);
        RemoveSplitStaging(targets);
        if (written.result == CopyResult::Failed) {
            return fail(written.ErrorText);
        }
        return interrupted();
    }
    // All parts are complete: each takes its name.
    try {
        // Placing can still fail after every part is complete; that is reported through fail.
        PlaceSplitParts(targets);
    } catch (const std::exception& e) {
        return fail(errorText(e));
    }
    // The bar is drawn at 100 once more, since the thread may have stopped before it got there.
    if (showProgress) {
        drawProgressBar(100);
        std::fputs("\n", stderr);
    }
    describe(true);
    return kExitOk;
}

} // namespace cli
