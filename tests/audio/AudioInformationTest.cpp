/*
 * Exercises AudioInformation's tag reading and writing and its one-line format description across
 * MP3, Ogg Vorbis, WMA and WAV files. A suite-wide setup builds the encoded fixtures once per
 * recipe set and shares them through a static folder path. Each test works on copies in its own
 * temporary folder, so the shared fixtures are never changed. Results are checked twice: by
 * reading back through a fresh AudioInformation, and by outside tools, with ffprobe for tag texts
 * and ffmpeg decodes hashed whole or per packet to show the audio stayed the same. Corpus files
 * from the test data folder add real-world tags and broken files.
 */
#include "audio/components/AudioInformation.h"

#include "audio/AudioTypes.h"
#include "settings/core/SettingsStore.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>

// Fixtures come from independent encoders (sox, lame, oggenc, ffmpeg); what the
// component writes is checked with ffprobe and by decoding the audio with ffmpeg.

namespace {

// The result of one tool run. ok is true only for a normal exit with code 0, and out holds the
// tool's standard output. A failed run gives ok false and an empty out.
struct ToolResult {
    bool ok = false;
    QByteArray out;
};

// A failure is reported as a non-fatal test failure that shows the command line and the tool's
// standard error. Callers can then just check ok, or rely on out being empty.
ToolResult runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // waitForFinished also returns false when the program never started, so a missing tool takes
    // the same failure branch as a crash or a non-zero exit. The wait is bounded at two minutes.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << ' ' << arguments.join(' ').toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return {true, process.readAllStandardOutput()};
}

// MD5 of the decoded samples as 32-bit floats: equal before and after a tag write
// means the audio is untouched, frame count included.
QByteArray decodedMd5(const QString& path) {
    // ffmpeg's md5 output prints one digest for the whole first audio stream, converted to float
    // samples. One frame more or less, or any changed sample, changes the digest. After a failed
    // run out is empty, so the result is empty too, and callers guard against that.
    const ToolResult result = runTool(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-map", "0:a:0",
                                                                 "-c:a", "pcm_f32le", "-f", "md5", "-"});
    // trimmed drops the line break so that two digests compare equal as byte arrays.
    return result.out.trimmed();
}

// Per-frame MD5 lists of many files from one ffmpeg run (starting ffmpeg costs more
// than decoding these small files).
QList<QByteArray> framesMd5(const QStringList& paths, const QString& outputFolder) {
    // All inputs come before all outputs, and ffmpeg numbers the inputs 0, 1, 2 in that order.
    // Each output's -map i:a:0 ties it to the first audio stream of input i. For example, three
    // paths give frames-0.txt to frames-2.txt in the same order as paths.
    QStringList arguments{"-v", "error"};
    for (const QString& path : paths)
        arguments << "-i" << path;
    for (int i = 0; i < paths.size(); ++i) {
        arguments << "-map" << QStringLiteral("%1:a:0").arg(i) << "-c:a"
                  << "pcm_f32le"
                  << "-f"
                  << "framemd5" << QStringLiteral("%1/frames-%2.txt").arg(outputFolder).arg(i);
    }
    // -y lets a second call overwrite the lists of the first, which use the same names in the same
    // folder. A failed run is reported by runTool but does not stop this function; a list that
    // cannot be opened becomes empty.
    runTool(QStringLiteral("ffmpeg"), QStringList{"-y"} + arguments);
    QList<QByteArray> lists;
    for (int i = 0; i < paths.size(); ++i) {
        QFile file(QStringLiteral("%1/frames-%2.txt").arg(outputFolder).arg(i));
        QByteArray frames;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                // Lines starting with '#' are the list's header, which describes format and stream
                // layout. Dropping them leaves only the per-packet lines with timestamps, sizes
                // and hashes, which are what must match.
                if (!line.startsWith('#'))
                    frames += line + '\n';
            }
        }
        // lists keeps the order of paths, so index i of two calls always refers to the same file.
        lists << frames;
    }
    return lists;
}

// The tags ffprobe finds in the container and the audio stream, keys lowercased.
QJsonObject probedTags(const QString& path) {
    // With the json output ffprobe gives one object holding a streams array and a format object,
    // and each of these may carry tags.
    const ToolResult result =
        runTool(QStringLiteral("ffprobe"),
                {"-v", "error", "-show_entries", "format_tags:stream_tags", "-of", "json", path});
    const QJsonObject root = QJsonDocument::fromJson(result.out).object();
    QJsonObject tags;
    // Keys are lowercased because containers spell them differently. insert replaces an earlier
    // key of the same name, so the container-level tags, added last, win over stream tags.
    const auto add = [&tags](const QJsonObject& from) {
        for (auto it = from.begin(); it != from.end(); ++it)
            tags.insert(it.key().toLower(), it.value());
    };
    for (const auto& stream : root.value(QStringLiteral("streams")).toArray())
        add(stream.toObject().value(QStringLiteral("tags")).toObject());
    add(root.value(QStringLiteral("format")).toObject().value(QStringLiteral("tags")).toObject());
    return tags;
}

QString corpus(const QString& name) {
    // The macro is a string literal joined to the folder literal at compile time. An empty name
    // gives the corpus folder itself, which the corpus walks below use as their root.
    return QStringLiteral(SONDAVO_TEST_DATA "/corpus/") + name;
}

// The seven values AudioInformation holds. Empty texts, genre -1, and zero year and track are the
// state the tests treat as no tags, so Values{} is what a cleared or failed read must give.
struct Values {
    QString title, artist, album, comment;
    std::int16_t genre = -1;
    std::int32_t year = 0;
    std::int16_t track = 0;
};

// Braced initialisation follows the field order of Values, so the getters must stay in the same
// order as the fields.
Values valuesOf(const AudioInformation& info) {
    return {info.Title(), info.Artist(), info.Album(), info.Comment(),
            info.Genre(), info.Year(),   info.Track()};
}

// Every field is set, empty ones included, so writing after setValues(info, Values{}) asks for all
// tags to be removed.
void setValues(AudioInformation& info, const Values& v) {
    info.setTitle(v.title);
    info.setArtist(v.artist);
    info.setAlbum(v.album);
    info.setComment(v.comment);
    info.setGenre(v.genre);
    info.setYear(v.year);
    info.setTrack(v.track);
}

Values readValues(const QString& path) {
    AudioInformation info;
    info.ReadInfo(path);
    return valuesOf(info);
}

// EXPECT is used rather than ASSERT, so one call reports every mismatching field at once.
void expectValues(const Values& actual, const Values& expected) {
    EXPECT_EQ(actual.title, expected.title);
    EXPECT_EQ(actual.artist, expected.artist);
    EXPECT_EQ(actual.album, expected.album);
    EXPECT_EQ(actual.comment, expected.comment);
    EXPECT_EQ(actual.genre, expected.genre);
    EXPECT_EQ(actual.year, expected.year);
    EXPECT_EQ(actual.track, expected.track);
}

// The genre text a file holds, as ffprobe reads it.
QString probedGenre(const QString& path) {
    // An absent genre key gives an empty string, which the tests treat as no genre.
    return probedTags(path).value(QStringLiteral("genre")).toString();
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Shared base for the tests. The fixture folder is static and set once per process, while m_dir is
// a new temporary folder for each test and is removed with it.
class AudioInformationTest : public testing::Test {
protected:
    // The encoders' outputs are made once and kept in the build folder, named by a
    // digest of their recipes: CTest runs every case in a process of its own, and the
    // encoders would otherwise run again for each. Tests copy what they change.
    static void SetUpTestSuite() {
        // Each recipe is a program followed by its arguments, and '@' marks a file inside the
        // working folder. The lame, oggenc and ffmpeg recipes all read tone.wav, so the sox line
        // that makes it must stay first.
        const QList<QStringList> recipes = {
            {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "@tone.wav", "synth", "2", "sine", "440",
             "sine", "660"},
            {"sox", "-n", "-r", "11025", "-c", "1", "-b", "8", "@mono8.wav", "synth", "0.5001", "sine",
             "300"},
            {"sox", "-n", "-r", "44100", "-c", "2", "-e", "floating-point", "-b", "32", "@float.wav", "synth",
             "1", "pinknoise"},
            {"sox", "-n", "-r", "48000", "-c", "2", "-b", "24", "@s24.wav", "synth", "1", "whitenoise"},
            {"lame", "--quiet", "-b", "128", "@tone.wav", "@cbr.mp3"},
            {"lame", "--quiet", "-V", "4", "@tone.wav", "@vbr.mp3"},
            {"lame", "--quiet", "-m", "m", "--resample", "22.05", "-b", "64", "@tone.wav", "@mono.mp3"},
            {"oggenc", "-Q", "-b", "128", "@tone.wav", "-o", "@tone.ogg"},
            {"ffmpeg", "-v", "error", "-i", "@tone.wav", "-c:a", "wmav2", "-b:a", "128k", "@tone.wma"},
            {"ffmpeg", "-v", "error", "-i", "@tone.wav", "-ac", "1", "-ar", "22050", "-c:a", "wmav1", "-b:a",
             "32k", "@wma1.wma"},
        };
        // The digest covers the text of every recipe. Changing any argument, or adding a recipe,
        // therefore gives a new folder name instead of reusing stale outputs.
        QCryptographicHash digest(QCryptographicHash::Sha1);
        for (const QStringList& recipe : recipes)
            digest.addData(recipe.join(QLatin1Char(' ')).toUtf8() + '\n');
        const QString root = QStringLiteral(SONDAVO_BINARY_DIR "/test-fixtures");
        // Only the first 12 hex digits of the SHA-1 are used in the folder name.
        s_fixtures = root + QStringLiteral("/tags-") + QString::fromLatin1(digest.result().toHex().left(12));
        // The complete marker is written last, so a folder without it is never taken as a finished
        // set.
        if (QFileInfo::exists(s_fixtures + QStringLiteral("/complete")))
            return;

        ASSERT_TRUE(QDir().mkpath(root));
        // Outputs are made first in a uniquely named folder next to the final one. Processes
        // running at once then never write into each other's files, and the final rename stays
        // within one file system.
        QTemporaryDir work(root + QStringLiteral("/making-XXXXXX"));
        ASSERT_TRUE(work.isValid());
        for (QStringList recipe : recipes) {
            for (QString& argument : recipe)
                argument.replace(QStringLiteral("@"), work.path() + QLatin1Char('/'));
            // takeFirst splits off the program name; what remains are its arguments.
            const QString program = recipe.takeFirst();
            // An ASSERT in this static setup returns from it early, and the folder then never gets
            // its complete marker.
            ASSERT_TRUE(runTool(program, recipe).ok);
        }
        QFile complete(work.filePath(QStringLiteral("complete")));
        ASSERT_TRUE(complete.open(QIODevice::WriteOnly));
        complete.close();
        // Another process may have finished first; its set is as good as ours.
        if (QDir().rename(work.path(), s_fixtures))
            work.setAutoRemove(false);
        // If the rename failed because another process had already put its set in place, the
        // temporary folder is left to auto-remove. This check then confirms that whichever set now
        // stands under s_fixtures is finished.
        ASSERT_TRUE(QFileInfo::exists(s_fixtures + QStringLiteral("/complete")));
    }

    // Paths are built from s_fixtures, which stays empty until SetUpTestSuite has run.
    static QString fixture(const QString& name) { return s_fixtures + QLatin1Char('/') + name; }

    // The stereo tone of 2 s in one of the four formats ("mp3", "ogg", "wma", "wav").
    static QString tone(const QString& format) {
        // Only MP3 has two stereo tones, and the constant-bitrate one is used. For example,
        // tone("ogg") gives tone.ogg and tone("mp3") gives cbr.mp3.
        return fixture(format == QLatin1String("mp3") ? QStringLiteral("cbr.mp3")
                                                      : QStringLiteral("tone.") + format);
    }

    // A fresh copy of a fixture or corpus file to change.
    QString copyOf(const QString& source, const QString& name = QString()) {
        // With no name the copy keeps the source's file name. Passing a name lets a test choose
        // the extension or avoid a clash.
        const QString target = m_dir.filePath(name.isEmpty() ? QFileInfo(source).fileName() : name);
        // QFile::copy does not replace an existing file, so a leftover from an earlier call in the
        // same test is removed first.
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(source, target)) << source.toStdString();
        // Owner read and write are set on the copy so it can be changed, whatever permissions the
        // source had.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        return target;
    }

    static QString s_fixtures;
    QTemporaryDir m_dir;
};

// Out-of-class definition the static member needs; it stays empty until the suite setup fills it.
QString AudioInformationTest::s_fixtures;

// ---------------------------------------------------------------------------
// The description line

struct DescriptionCase {
    // The fixture's file name and the exact description expected for it.
    const char* fixture;
    const char* text;
};

// Lets gtest name each parameter by its fixture instead of printing the raw bytes of the struct.
void PrintTo(const DescriptionCase& c, std::ostream* os) {
    *os << c.fixture;
}

class Description : public AudioInformationTest, public testing::WithParamInterface<DescriptionCase> {};

// Besides the exact text, the checks below guard the description's shape for display. Once commas
// are removed, no double blanks, no trailing semicolon, no surrounding blanks and no line break
// may remain.
TEST_P(Description, NamesCodecRateBitrateOrDepthAndChannels) {
    AudioInformation info;
    info.ReadInfo(fixture(QString::fromLatin1(GetParam().fixture)));
    const QString text = info.InfoText();
    EXPECT_EQ(text, QString::fromLatin1(GetParam().text));

    // The window drops every comma and one final ";": what is left still reads as
    // words with single blanks between them.
    QString shown = text;
    shown.remove(QLatin1Char(','));
    EXPECT_FALSE(shown.contains(QStringLiteral("  "))) << shown.toStdString();
    EXPECT_FALSE(shown.endsWith(QLatin1Char(';')));
    EXPECT_EQ(shown, shown.trimmed());
    EXPECT_FALSE(shown.contains(QLatin1Char('\n')));
}

// Lossy formats show a bitrate in kbps, while WAV shows PCM or float and a bit depth. For example,
// s24.wav, from the 24-bit sox recipe at 48000 Hz, expects 24 bit.
INSTANTIATE_TEST_SUITE_P(Fixtures, Description,
                         testing::Values(DescriptionCase{"cbr.mp3", "MP3, 44100 Hz, 128 kbps, Stereo"},
                                         DescriptionCase{"mono.mp3", "MP3, 22050 Hz, 64 kbps, Mono"},
                                         DescriptionCase{"tone.ogg",
                                                         "OGG Vorbis, 44100 Hz, 128 kbps, Stereo"},
                                         DescriptionCase{"tone.wma", "WMA 2, 44100 Hz, 128 kbps, Stereo"},
                                         DescriptionCase{"wma1.wma", "WMA 1, 22050 Hz, 32 kbps, Mono"},
                                         DescriptionCase{"tone.wav", "WAV PCM, 44100 Hz, 16 bit, Stereo"},
                                         DescriptionCase{"mono8.wav", "WAV PCM, 11025 Hz, 8 bit, Mono"},
                                         DescriptionCase{"float.wav", "WAV float, 44100 Hz, 32 bit, Stereo"},
                                         DescriptionCase{"s24.wav", "WAV PCM, 48000 Hz, 24 bit, Stereo"}));

// The exact VBR average depends on the encoder's choices, so only the fixed parts are checked and
// a zero bitrate is ruled out.
TEST_F(AudioInformationTest, VariableBitrateMp3ShowsItsAverage) {
    AudioInformation info;
    info.ReadInfo(fixture(QStringLiteral("vbr.mp3")));
    const QString text = info.InfoText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("MP3, 44100 Hz, "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(" kbps, Stereo"))) << text.toStdString();
    EXPECT_NE(text, QStringLiteral("MP3, 44100 Hz, 0 kbps, Stereo"));
}

TEST_F(AudioInformationTest, ContentDecidesTheFormatNotTheName) {
    // A WAV saved under an .mp3 name: the description must still say WAV.
    const QString wav = copyOf(fixture(QStringLiteral("tone.wav")), QStringLiteral("really a wave.mp3"));
    AudioInformation info;
    info.ReadInfo(wav);
    EXPECT_EQ(info.InfoText(), QStringLiteral("WAV PCM, 44100 Hz, 16 bit, Stereo"));

    const QByteArray before = decodedMd5(wav);
    info.setTitle(QStringLiteral("Named wrongly"));
    info.WriteInfo(wav);
    EXPECT_EQ(readValues(wav).title, QStringLiteral("Named wrongly"));
    // A tag put in front would make the file start with ID3 instead of RIFF, and it would no
    // longer be a valid wave.
    EXPECT_EQ(fileBytes(wav).left(4), QByteArray("RIFF")) << "the wave must not get an ID3 tag in front";
    // An equal decoded digest shows the write kept every sample and the frame count.
    EXPECT_EQ(decodedMd5(wav), before);
}

// Files that are no audio read without error but with nothing: no description, no
// tags, the genre "none".
TEST_F(AudioInformationTest, NonAudioFilesHaveNoDescription) {
    // 6000 pseudo-random bytes from a linear congruential step with a fixed seed, so the noise is
    // the same on every run. The state wraps modulo 2^32, and its top byte is taken because the
    // low bits of such a step repeat quickly.
    QByteArray noise;
    std::uint32_t state = 12345;
    for (int i = 0; i < 6000; ++i) {
        state = state * 1103515245u + 12345u;
        noise.append(static_cast<char>(state >> 24));
    }
    // 80 copies of a 27-byte line give 2160 bytes of plain text.
    const QByteArray text = QByteArray("Just some text, not music.\n").repeated(80);
    // The same non-audio content under each of the four extensions, plus noise and an empty file,
    // so the file name cannot steer the reader.
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {{"text.mp3", text}, {"text.ogg", text},   {"text.wma", text},
                 {"text.wav", text}, {"noise.mp3", noise}, {"empty.mp3", {}}};

    AudioInformation info;
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        // A file read before must not shine through.
        info.ReadInfo(fixture(QStringLiteral("cbr.mp3")));
        // Confirms the earlier state really is filled before the read that must clear it.
        ASSERT_FALSE(info.InfoText().isEmpty());
        info.setTitle(QStringLiteral("left over"));

        const QString path = m_dir.filePath(QString::fromLatin1(f.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(f.bytes);
        file.close();

        // The read must not throw, and must not keep the title set above or the earlier
        // description.
        EXPECT_NO_THROW(info.ReadInfo(path));
        EXPECT_EQ(info.InfoText(), QString());
        expectValues(valuesOf(info), Values{});
    }
}

TEST_F(AudioInformationTest, MissingFileOrFolderThrowsAndLeavesNothing) {
    AudioInformation info;
    info.ReadInfo(fixture(QStringLiteral("cbr.mp3")));
    const struct {
        QString path;
        const char* message;
    } cases[] = {
        {m_dir.filePath(QStringLiteral("missing.mp3")), "Cannot read 'missing.mp3': the file does not exist"},
        {QString(), "Cannot read '': the file does not exist"},
        {m_dir.path(), "it is a folder"},
    };
    // Each case starts from a filled state, so the checks below show that the failed read cleared
    // it rather than left it in place.
    for (const auto& c : cases) {
        info.ReadInfo(fixture(QStringLiteral("cbr.mp3")));
        info.setTitle(QStringLiteral("left over"));
        try {
            // An empty path is reported as a missing file. For a folder, only the reason is
            // matched.
            info.ReadInfo(c.path);
            ADD_FAILURE() << "no error for " << c.path.toStdString();
        } catch (const AudioError& e) {
            // description holds the readable message; what() is printed only when the check fails.
            EXPECT_TRUE(e.description().contains(QString::fromLatin1(c.message))) << e.what();
        }
        // After the throw the instance must hold no description and must equal Values{}.
        EXPECT_EQ(info.InfoText(), QString());
        expectValues(valuesOf(info), Values{});
    }
}

// ---------------------------------------------------------------------------
// Writing and reading back

struct RoundTripCase {
    // One RoundTrip parameter: the fixture to copy, a label naming the kind of text, and the text
    // woven into every field.
    const char* fixture;
    const char* label;
    QString text;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.fixture << " / " << c.label;
}

class RoundTrip : public AudioInformationTest, public testing::WithParamInterface<RoundTripCase> {};

// Three writes go into one copy: full values, then a partial change, then a clear. The decoded
// digest must match the original where it is checked after the first and last writes.
TEST_P(RoundTrip, EveryFieldSurvivesAndTheAudioStaysTheSame) {
    const QString path = copyOf(fixture(QString::fromLatin1(GetParam().fixture)));
    const QByteArray audioBefore = decodedMd5(path);
    // An empty digest means ffmpeg could not decode the copy, and every later comparison would
    // pass trivially.
    ASSERT_FALSE(audioBefore.isEmpty());

    const QString text = GetParam().text;
    // The year and track are arbitrary. Genre 17 must come out as the text Rock when ffprobe reads
    // it below.
    const Values written{text + QStringLiteral(" title"),
                         text + QStringLiteral(" artist"),
                         text + QStringLiteral(" album"),
                         text + QStringLiteral(", a comment"),
                         17,
                         1999,
                         7};
    AudioInformation writer;
    setValues(writer, written);
    writer.WriteInfo(path);

    expectValues(readValues(path), written);
    EXPECT_EQ(decodedMd5(path), audioBefore);

    // An independent reader sees the same texts.
    const QJsonObject probed = probedTags(path);
    EXPECT_EQ(probed.value(QStringLiteral("title")).toString(), written.title);
    EXPECT_EQ(probed.value(QStringLiteral("artist")).toString(), written.artist);
    EXPECT_EQ(probed.value(QStringLiteral("album")).toString(), written.album);
    // ffprobe reads the genre as text, so a genre stored only as its number would fail here.
    EXPECT_EQ(probed.value(QStringLiteral("genre")).toString(), QStringLiteral("Rock"));

    // Writing again replaces the values; empty texts and zeros remove them.
    Values second = written;
    second.title = QStringLiteral("Second ") + text;
    second.genre = 0; // "Blues": 0 is a genre, not "none"
    second.track = 12;
    // Only the changed fields are set again. The other fields stay on the same writer from the
    // first write and must be written unchanged.
    writer.setTitle(second.title);
    writer.setGenre(second.genre);
    writer.setTrack(second.track);
    writer.WriteInfo(path);
    expectValues(readValues(path), second);

    // Empty texts, genre -1 and zero year and track must remove every tag, not store empty texts
    // or zeros.
    setValues(writer, Values{});
    writer.WriteInfo(path);
    expectValues(readValues(path), Values{});
    EXPECT_EQ(decodedMd5(path), audioBefore);
}

// Latin-1 letters plus two CJK characters. The last two cannot be held in Latin-1, which several
// tests below rely on.
const QString kUnicode = QStringLiteral("Caf\u00e9 \u00dcn\u00efc\u00f8d\u00e9 \u65e5\u672c");

// Nine fixtures times four texts give 36 cases. The astral text holds characters beyond U+FFFF,
// which take surrogate pairs in UTF-16 and four bytes in UTF-8.
std::vector<RoundTripCase> roundTripCases() {
    const struct {
        const char* label;
        QString text;
    } texts[] = {{"ascii", QStringLiteral("Plain")},
                 {"latin1", QStringLiteral("Caf\u00e9 \u00dcn\u00efc\u00f8d\u00e9")},
                 {"unicode", kUnicode},
                 {"astral", QStringLiteral("\U0001F3B5 \U0001D11E \u0416\u0437\u0431")}};
    std::vector<RoundTripCase> cases;
    for (const char* file : {"cbr.mp3", "vbr.mp3", "tone.ogg", "tone.wma", "wma1.wma", "tone.wav",
                             "mono8.wav", "float.wav", "s24.wav"}) {
        for (const auto& t : texts)
            cases.push_back({file, t.label, t.text});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(FormatsAndTexts, RoundTrip, testing::ValuesIn(roundTripCases()));

// The first bytes of an MP3's ID3v2 tag and its ID3v1 tag, if any.
struct Mp3Tags {
    // The major version from the ID3v2 header, for example 3 for ID3v2.3; 0 means there is no
    // ID3v2 tag at the start.
    int id3v2Version = 0;
    char titleEncoding = -1; // ID3v2 text encoding byte of TIT2: 1 is UTF-16 with BOM
    bool hasId3v1 = false;
    // The last 128 bytes of the file, whether or not they form a tag.
    QByteArray id3v1;
};

Mp3Tags mp3Tags(const QString& path) {
    const QByteArray bytes = fileBytes(path);
    Mp3Tags tags;
    if (bytes.startsWith("ID3")) {
        // Byte 3 of the standard ID3v2 header is the major version.
        tags.id3v2Version = bytes[3];
        // In ID3v2.3 a frame header is 10 bytes (id, size, flags), so byte frame + 10 is the title
        // frame's text-encoding byte. The first hit is used, and only when that byte lies inside
        // the file.
        const qsizetype frame = bytes.indexOf("TIT2");
        if (frame > 0 && frame + 10 < bytes.size())
            tags.titleEncoding = bytes[frame + 10];
    }
    // An ID3v1 tag is the final 128 bytes of the file and starts with TAG. Its title field begins
    // at byte 3, and its genre number is byte 127.
    const QByteArray tail = bytes.right(128);
    tags.hasId3v1 = tail.startsWith("TAG");
    tags.id3v1 = tail;
    return tags;
}

// Writes a Latin-1 title and then a title beyond Latin-1 into the same copy.
TEST_F(AudioInformationTest, Mp3GetsId3v23WithUtf16AndId3v1OnlyForLatin1Text) {
    const QString path = copyOf(fixture(QStringLiteral("cbr.mp3")));
    AudioInformation info;
    info.setTitle(QStringLiteral("Caf\u00e9"));
    info.setArtist(QStringLiteral("Plain"));
    info.setGenre(17);
    info.setYear(2001);
    info.setTrack(3);
    info.WriteInfo(path);

    Mp3Tags tags = mp3Tags(path);
    EXPECT_EQ(tags.id3v2Version, 3);
    // The title is stored as UTF-16 with a BOM even though Latin-1 could hold it.
    EXPECT_EQ(tags.titleEncoding, 1);
    ASSERT_TRUE(tags.hasId3v1);
    // The title field is padded with NULs after the text: Caf, then 0xE9 for é, then a zero byte.
    EXPECT_EQ(tags.id3v1.mid(3, 5), QByteArray("Caf\xe9\0", 5));
    EXPECT_EQ(static_cast<unsigned char>(tags.id3v1[127]), 17);

    // Text beyond Latin-1 cannot go into ID3v1: the old ID3v1 tag must go too, or
    // readers of it would show the stale title.
    info.setTitle(kUnicode);
    info.WriteInfo(path);
    tags = mp3Tags(path);
    EXPECT_EQ(tags.id3v2Version, 3);
    EXPECT_FALSE(tags.hasId3v1);
    EXPECT_EQ(readValues(path).title, kUnicode);
}

// Tags other programs wrote, in every version the reader accepts.
TEST_F(AudioInformationTest, ReadsId3v22To24AndId3v1) {
    const QString source = fixture(QStringLiteral("cbr.mp3"));
    // ffmpeg writes these tags on a stream copy. The track is given as 4/9, so the reader must
    // take the number before the slash.
    const QStringList metadata = {"-metadata", "title=T " + kUnicode, "-metadata", "artist=Artist",
                                  "-metadata", "album=Album",         "-metadata", "genre=Jazz",
                                  "-metadata", "date=1987",           "-metadata", "track=4/9"};
    // Jazz is expected as number 8, and since no comment was given it stays empty.
    const Values expected{"T " + kUnicode, "Artist", "Album", {}, 8, 1987, 4};
    // ffmpeg writes ID3v2.3 and ID3v2.4 here; ID3v2.2 comes from the corpus below.
    for (const char* version : {"3", "4"}) {
        SCOPED_TRACE(version);
        const QString path = m_dir.filePath(QStringLiteral("v2%1.mp3").arg(QLatin1String(version)));
        ASSERT_TRUE(runTool(QStringLiteral("ffmpeg"),
                            QStringList{"-v", "error", "-i", source, "-c", "copy", "-id3v2_version", version}
                                << metadata << path)
                        .ok);
        expectValues(readValues(path), expected);
    }

    const QString v1 = m_dir.filePath(QStringLiteral("v1.mp3"));
    // lame writes only an ID3v1 tag. No album is given, and the comment Note must be read back.
    ASSERT_TRUE(runTool(QStringLiteral("lame"), {"--quiet", "-b", "128", "--id3v1-only", "--tt", "Only v1",
                                                 "--ta", "Old", "--tg", "Jazz", "--ty", "1987", "--tn", "4",
                                                 "--tc", "Note", fixture(QStringLiteral("tone.wav")), v1})
                    .ok);
    // Proves there is no ID3v2 tag that could supply these values instead.
    ASSERT_FALSE(fileBytes(v1).startsWith("ID3"));
    expectValues(readValues(v1), Values{"Only v1", "Old", {}, "Note", 8, 1987, 4});

    // ID3v2.2 from the corpus (its values are listed by ffprobe too).
    const Values v22 = readValues(corpus(QStringLiteral("mutagen/id3v22-test.mp3")));
    EXPECT_EQ(v22.title, QStringLiteral("cosmic american"));
    EXPECT_EQ(v22.artist, QStringLiteral("Anais Mitchell"));
    EXPECT_EQ(v22.album, QStringLiteral("Hymns for the Exiled"));
    EXPECT_EQ(v22.year, 2004);
    EXPECT_EQ(v22.track, 3);
}

// A RIFF chunk: id, little-endian size, data, pad byte to an even size.
QByteArray riffChunk(const QByteArray& id, const QByteArray& data) {
    // The size is little-endian and counts the data without the pad byte. For example, the 5-byte
    // data Plain gives IART, 05 00 00 00, Plain and one zero byte, 14 bytes in all.
    QByteArray chunk = id;
    const auto size = static_cast<std::uint32_t>(data.size());
    for (int i = 0; i < 4; ++i)
        chunk.append(static_cast<char>((size >> (8 * i)) & 0xFF));
    chunk += data;
    if (data.size() % 2 != 0)
        chunk.append('\0');
    return chunk;
}

// The ID3v2 tag at the start of an MP3 that ffmpeg wrote.
QByteArray id3v2Bytes(const QString& mp3) {
    const QByteArray bytes = fileBytes(mp3);
    // Fewer than 10 bytes cannot hold the header, and the size bytes read below would be out of
    // range.
    if (!bytes.startsWith("ID3") || bytes.size() < 10)
        return {};
    // The ID3v2 size is syncsafe: four bytes of 7 bits each, most significant first, counting the
    // tag after its 10-byte header. For example, 00 00 02 01 gives 2 << 7 | 1 = 257, so 267 bytes
    // are returned.
    const qsizetype size =
        (bytes[6] & 0x7F) << 21 | (bytes[7] & 0x7F) << 14 | (bytes[8] & 0x7F) << 7 | (bytes[9] & 0x7F);
    return bytes.left(10 + size);
}

TEST_F(AudioInformationTest, WaveReadsRiffInfoAndId3ChunkMerged) {
    // RIFF INFO alone, as ffmpeg writes it (UTF-8 text).
    const QString info = m_dir.filePath(QStringLiteral("info.wav"));
    ASSERT_TRUE(runTool(QStringLiteral("ffmpeg"), {"-v",        "error",
                                                   "-i",        fixture(QStringLiteral("tone.wav")),
                                                   "-c",        "copy",
                                                   "-metadata", "title=Info " + kUnicode,
                                                   "-metadata", "artist=Info artist",
                                                   "-metadata", "album=Info album",
                                                   "-metadata", "comment=Info comment",
                                                   "-metadata", "genre=Jazz",
                                                   "-metadata", "date=1987",
                                                   "-metadata", "track=5",
                                                   info})
                    .ok);
    // LIST is the RIFF chunk that holds INFO; this checks that ffmpeg really wrote one before the
    // test relies on it.
    ASSERT_TRUE(fileBytes(info).contains("LIST"));
    // Jazz is read as 8 here too, the same as for MP3.
    const Values infoOnly{"Info " + kUnicode, "Info artist", "Info album", "Info comment", 8, 1987, 5};
    expectValues(readValues(info), infoOnly);

    // The same file with an ID3 chunk that holds only a title and a year: those win,
    // INFO gives the rest.
    const QString mp3 = m_dir.filePath(QStringLiteral("id3.mp3"));
    ASSERT_TRUE(runTool(QStringLiteral("ffmpeg"), {"-v", "error", "-i", fixture(QStringLiteral("cbr.mp3")),
                                                   "-c", "copy", "-id3v2_version", "3", "-metadata",
                                                   "title=Id3 title", "-metadata", "date=2020", mp3})
                    .ok);
    // The ID3 tag taken from the MP3 is added as an 'id3 ' chunk at the end of the wave.
    QByteArray wave = fileBytes(info) + riffChunk("id3 ", id3v2Bytes(mp3));
    // The RIFF size in bytes 4 to 7 counts everything after those first 8 bytes. It must grow with
    // the new chunk, or readers stop at the old end; a 1000-byte file, for example, gets 992.
    const auto riffSize = static_cast<std::uint32_t>(wave.size() - 8);
    for (int i = 0; i < 4; ++i)
        wave[4 + i] = static_cast<char>((riffSize >> (8 * i)) & 0xFF);
    const QString both = m_dir.filePath(QStringLiteral("both.wav"));
    QFile file(both);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(wave);
    file.close();
    // Title and year come from the ID3 chunk, and every other field from INFO.
    Values merged = infoOnly;
    merged.title = QStringLiteral("Id3 title");
    merged.year = 2020;
    expectValues(readValues(both), merged);

    // The corpus: an ID3 chunk only, and INFO only.
    const Values id3Only = readValues(corpus(QStringLiteral("mutagen/silence-2s-PCM-16000-08-ID3v23.wav")));
    EXPECT_EQ(id3Only.title, QStringLiteral("Silence"));
    EXPECT_EQ(id3Only.artist, QStringLiteral("piman / jzig"));
    const Values infoCorpus = readValues(corpus(QStringLiteral("taglib/uint8we.wav")));
    EXPECT_EQ(infoCorpus.comment, QStringLiteral("kabal@CAPELLA"));
    EXPECT_EQ(infoCorpus.year, 2003);
}

// The tone with one more chunk at its end, the RIFF size mended.
QByteArray waveWithChunk(const QByteArray& wave, const QByteArray& chunk) {
    // The same size fix as above: the size field becomes the total length minus 8.
    QByteArray result = wave + chunk;
    const auto riffSize = static_cast<std::uint32_t>(result.size() - 8);
    for (int i = 0; i < 4; ++i)
        result[4 + i] = static_cast<char>((riffSize >> (8 * i)) & 0xFF);
    return result;
}

// A failed open is fatal only to this helper, because an ASSERT in a void function just returns
// from it. The file is closed when the QFile goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST_F(AudioInformationTest, WaveInfoIsWrittenAsUtf8AndReadAsLatin1WhenNotUtf8) {
    const QString path = copyOf(tone(QStringLiteral("wav")));
    AudioInformation info;
    info.setTitle(QStringLiteral("Caf\u00e9"));
    info.setArtist(kUnicode);
    info.WriteInfo(path);
    const QByteArray bytes = fileBytes(path);
    // INFO strings carry a closing NUL, so Café becomes 5 UTF-8 bytes plus a zero. That is 6 bytes
    // with no pad, and the chunk is searched for byte for byte.
    EXPECT_TRUE(bytes.contains(riffChunk("INAM", QStringLiteral("Caf\u00e9").toUtf8() + '\0')));
    EXPECT_TRUE(bytes.contains(riffChunk("IART", kUnicode.toUtf8() + '\0')));
    EXPECT_EQ(readValues(path).title, QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(readValues(path).artist, kUnicode);

    // Older writers put the system code page into INFO, padded with NULs.
    const QByteArray list = "INFO" + riffChunk("INAM", QByteArray("Caf\xe9\0\0", 6)) +
                            riffChunk("IART", QByteArray("Plain\0", 6));
    const QString latin1 = m_dir.filePath(QStringLiteral("latin1.wav"));
    // The LIST chunk is appended after the data of an unaltered copy of the tone.
    writeFile(latin1, waveWithChunk(fileBytes(tone(QStringLiteral("wav"))), riffChunk("LIST", list)));
    EXPECT_EQ(readValues(latin1).title, QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(readValues(latin1).artist, QStringLiteral("Plain"));
}

// FFmpeg plays a data chunk of size 0 to the end of the file, and so would play tag
// chunks added after it; a data chunk cut short the same. Such files are left alone.
TEST_F(AudioInformationTest, WaveWithoutTrueDataLengthIsRefused) {
    const QByteArray wave = fileBytes(tone(QStringLiteral("wav")));
    const qsizetype data = wave.indexOf("data");
    ASSERT_GT(data, 0);
    QByteArray streamed = wave;
    // streamed keeps every sample but sets the data chunk's size to 0.
    streamed.replace(data + 4, 4, QByteArray(4, '\0'));
    // empty ends right after the data chunk's size field, which is 0: a header with no samples at
    // all.
    const QByteArray empty = wave.left(data + 4) + QByteArray(4, '\0');
    // truncated keeps the header's full data size but only half the bytes that should follow it.
    const QByteArray truncated = wave.left(wave.size() / 2);

    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"streamed.wav", streamed, "its header does not give the true length of its samples"},
        {"truncated.wav", truncated, "its header does not give the true length of its samples"},
        {"empty.wav", empty, "it holds no samples"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_dir.filePath(QLatin1String(c.name));
        writeFile(path, c.bytes);
        AudioInformation info;
        info.setTitle(QStringLiteral("Title"));
        try {
            info.WriteInfo(path);
            ADD_FAILURE() << "no error";
        } catch (const AudioError& e) {
            // The message names only the file, not its folder.
            EXPECT_EQ(e.description(), QStringLiteral("Cannot write tags to '%1': %2")
                                           .arg(QLatin1String(c.name), QLatin1String(c.reason)));
        }
        // A refused write must leave every byte of the file as it was.
        EXPECT_EQ(fileBytes(path), c.bytes);
    }
}

// ---------------------------------------------------------------------------
// Genres

TEST_F(AudioInformationTest, GenreNumbersFollowTheStandardListWithoutRegardToCase) {
    const QString source = fixture(QStringLiteral("tone.ogg"));
    // Matching ignores case and surrounding blanks but needs the whole name. Rocks, the digits 17
    // and empty text all give -1.
    const struct {
        const char* text;
        std::int16_t number;
    } cases[] = {{"Rock", 17},     {"rock", 17},  {"ROCK", 17},
                 {" Hip-Hop ", 7}, {"Blues", 0},  {"Psychedelic Rock", 93},
                 {"Chiptune", -1}, {"Rocks", -1}, {"17", -1},
                 {"", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // ffmpeg runs here without -y, so the file from the previous case is removed first.
        const QString path = m_dir.filePath(QStringLiteral("genre.ogg"));
        QFile::remove(path);
        ASSERT_TRUE(
            runTool(QStringLiteral("ffmpeg"), {"-v", "error", "-i", source, "-c", "copy", "-metadata",
                                               QStringLiteral("genre=") + QLatin1String(c.text), path})
                .ok);
        EXPECT_EQ(readValues(path).genre, c.number);
    }
}

// The tag copy of a cut: read the source, carry every value through its decimal
// text, write the output with the same instance.
void copyTags(AudioInformation& info, const QString& source, const QString& output) {
    // The same instance reads and writes, so any genre text kept from the read can reach the
    // output. The numbers pass through QString::number and LeadingNumber, as a caller copying tags
    // would do.
    info.ReadInfo(source);
    const QString title = info.Title(), artist = info.Artist(), album = info.Album();
    const QString genre = QString::number(info.Genre()), year = QString::number(info.Year());
    const QString track = QString::number(info.Track()), comment = info.Comment();
    info.setTitle(title);
    info.setArtist(artist);
    info.setAlbum(album);
    info.setGenre(LeadingNumber(genre));
    info.setComment(comment);
    // The year takes the std::int32_t form, matching the 32-bit year field.
    info.setYear(LeadingNumber<std::int32_t>(year));
    info.setTrack(LeadingNumber(track));
    info.WriteInfo(output);
}

class GenreCopy : public AudioInformationTest, public testing::WithParamInterface<const char*> {};

TEST_P(GenreCopy, AGenreOutsideTheListSurvives) {
    const QString format = QLatin1String(GetParam());
    const struct {
        const char* sourceGenre;
        int setTo; // -2: left as read
        const char* outputGenre;
        int id3v1Genre; // the number an MP3's ID3v1 tag gets, 255 for none
    } cases[] = {
        {"Chiptune", -2, "Chiptune", 255},
        {"rock", -2, "rock", 17}, // spelled as the source spells it
        {"Rock", -2, "Rock", 17},
        {"Chiptune", 17, "Rock", 17}, // a new number replaces the kept text
        {"Rock", -1, "", 255},        // a known genre set to none is removed
        {"Rock", 500, "", 255},       // a number outside the list too
        {"", -2, "", 255},
    };
    // Each case makes a fresh MP3 source with the given genre text and a title. It then writes
    // into a fresh copy of the tone in the parameter's format.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sourceGenre) + " " + std::to_string(c.setTo));
        const QString source = m_dir.filePath(QStringLiteral("source.mp3"));
        QFile::remove(source);
        ASSERT_TRUE(runTool(QStringLiteral("ffmpeg"),
                            {"-v", "error", "-i", tone(QStringLiteral("mp3")), "-c", "copy", "-metadata",
                             QStringLiteral("genre=") + QLatin1String(c.sourceGenre), "-metadata",
                             "title=Song", source})
                        .ok);
        const QString output = copyOf(tone(format), QStringLiteral("output.") + format);
        AudioInformation info;
        // -2 takes the copyTags path. Otherwise the values read are written with only the genre
        // replaced.
        if (c.setTo == -2) {
            copyTags(info, source, output);
        } else {
            info.ReadInfo(source);
            info.setGenre(static_cast<std::int16_t>(c.setTo));
            info.WriteInfo(output);
        }
        // probedGenre gives empty text when there is no genre, as expected for the cases set to -1
        // or 500.
        EXPECT_EQ(probedGenre(output), QLatin1String(c.outputGenre));
        EXPECT_EQ(readValues(output).title, QStringLiteral("Song"));
        // Only MP3 gets an ID3v1 tag. Its genre byte must be the list number, or 255 when there is
        // none, even when a text such as Chiptune was kept.
        if (format == QLatin1String("mp3")) {
            const QByteArray id3v1 = fileBytes(output).right(128);
            ASSERT_TRUE(id3v1.startsWith("TAG"));
            EXPECT_EQ(static_cast<unsigned char>(id3v1[127]), c.id3v1Genre);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OutputFormats, GenreCopy, testing::Values("mp3", "ogg", "wma", "wav"));

// A genre text kept from one file must not end up in the next.
TEST_F(AudioInformationTest, KeptGenreBelongsToTheFileLastRead) {
    const QString custom = m_dir.filePath(QStringLiteral("custom.ogg"));
    ASSERT_TRUE(runTool(QStringLiteral("ffmpeg"), {"-v", "error", "-i", fixture(QStringLiteral("tone.ogg")),
                                                   "-c", "copy", "-metadata", "genre=Chiptune", custom})
                    .ok);
    const QString output = copyOf(fixture(QStringLiteral("tone.ogg")), QStringLiteral("output.ogg"));
    AudioInformation info;
    // The first read keeps the Chiptune text. The second read, of a file with no genre, must drop
    // it.
    info.ReadInfo(custom);
    info.ReadInfo(fixture(QStringLiteral("tone.wav"))); // no genre
    info.WriteInfo(output);
    EXPECT_EQ(probedGenre(output), QString());
    // A failed read must also leave no kept genre behind for the next write.
    EXPECT_THROW(info.ReadInfo(m_dir.filePath(QStringLiteral("missing.ogg"))), AudioError);
    info.WriteInfo(output);
    EXPECT_EQ(probedGenre(output), QString());
}

// ---------------------------------------------------------------------------
// Copies between formats, paths, errors

TEST_F(AudioInformationTest, TagsCopyBetweenEveryPairOfFormats) {
    // Each of the four formats is tagged as a source and copied into each of the four outputs: 16
    // pairs, each through copyTags with a new instance.
    const QStringList formats = {QStringLiteral("mp3"), QStringLiteral("ogg"), QStringLiteral("wma"),
                                 QStringLiteral("wav")};
    const Values values{kUnicode,
                        QStringLiteral("Artist \u00e9"),
                        QStringLiteral("Album"),
                        QStringLiteral("Comment"),
                        24,
                        2024,
                        11};
    for (const QString& from : formats) {
        // The source is a fresh copy for each format, so writes from earlier rounds do not carry
        // over.
        const QString source = copyOf(tone(from), QStringLiteral("source.") + from);
        AudioInformation writer;
        setValues(writer, values);
        writer.WriteInfo(source);
        for (const QString& to : formats) {
            SCOPED_TRACE((from + QStringLiteral(" to ") + to).toStdString());
            const QString output = copyOf(tone(to), QStringLiteral("output.") + to);
            AudioInformation info;
            copyTags(info, source, output);
            expectValues(readValues(output), values);
        }
    }
}

TEST_F(AudioInformationTest, UnicodePathsReadAndWrite) {
    QDir folder(m_dir.path());
    // A folder named by the Unicode text, and file names starting with a CJK character, cover
    // non-ASCII paths at both levels.
    ASSERT_TRUE(folder.mkdir(kUnicode));
    for (const char* name : {"cbr.mp3", "tone.ogg", "tone.wma", "tone.wav"}) {
        SCOPED_TRACE(name);
        const QString path = folder.filePath(kUnicode + QStringLiteral("/\u97f3 ") + QLatin1String(name));
        ASSERT_TRUE(QFile::copy(fixture(QLatin1String(name)), path));
        AudioInformation info;
        info.ReadInfo(path);
        EXPECT_FALSE(info.InfoText().isEmpty());
        info.setTitle(kUnicode);
        info.WriteInfo(path);
        EXPECT_EQ(readValues(path).title, kUnicode);
    }
}

TEST_F(AudioInformationTest, WriteErrorsAreReadableAndChangeNothing) {
    AudioInformation info;
    info.setTitle(QStringLiteral("x"));

    // Each case must throw AudioError with exactly this message. One instance serves all cases,
    // since the title to write stays the same.
    const auto expectError = [&info](const QString& path, const QString& message) {
        try {
            info.WriteInfo(path);
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const AudioError& e) {
            EXPECT_EQ(e.description(), message);
        }
    };
    expectError(m_dir.filePath(QStringLiteral("missing.mp3")),
                QStringLiteral("Cannot write tags to 'missing.mp3': the file does not exist"));
    const QString folder = m_dir.filePath(QStringLiteral("folder.mp3"));
    ASSERT_TRUE(QDir().mkdir(folder));
    expectError(folder, QStringLiteral("Cannot write tags to 'folder.mp3': it is a folder"));

    const QString text = m_dir.filePath(QStringLiteral("notes.mp3"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Just some text.\n");
    file.close();
    // Non-audio content under an .mp3 name is refused, and its bytes stay untouched.
    expectError(text, QStringLiteral("Cannot write tags to 'notes.mp3': not an audio file"));
    EXPECT_EQ(fileBytes(text), QByteArray("Just some text.\n"));

    const QString locked = copyOf(fixture(QStringLiteral("cbr.mp3")), QStringLiteral("locked.mp3"));
    const QByteArray before = fileBytes(locked);
    // Read-only for the owner and user, since the test needs a file this process cannot open for
    // writing.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadUser);
    QFile probe(locked);
    // A user who can still open the file for writing could not trigger the error. In that case the
    // test gives write access back and skips.
    if (probe.open(QIODevice::ReadWrite)) {
        probe.close();
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner);
        GTEST_SKIP() << "this user can write read-only files";
    }
    try {
        info.WriteInfo(locked);
        ADD_FAILURE() << "no error for a read-only file";
    } catch (const AudioError& e) {
        // The end of the message depends on the reason the platform gives, so only its start is
        // compared.
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("Cannot write tags to 'locked.mp3': ")))
            << e.what();
    }
    EXPECT_EQ(fileBytes(locked), before);
    // Owner write is given back so this copy can be handled like the others.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner);
}

// ---------------------------------------------------------------------------
// Real files with odd tags

// Every corpus file reads without a crash; the ones ffprobe finds no audio stream in
// (listed in the corpus README) have no description.
TEST_F(AudioInformationTest, CorpusFilesReadCleanly) {
    // Paths relative to the corpus folder, with forward slashes as relativeFilePath gives them, so
    // they compare directly with name below.
    const QStringList noAudio = {"mutagen/bad-POPM-frame.mp3",
                                 "mutagen/emptyfile.mp3",
                                 "mutagen/too-short.mp3",
                                 "taglib/compressed_id3_frame.mp3",
                                 "taglib/compressed_id3_frame_invalid.mp3",
                                 "taglib/excessive_alloc.mp3",
                                 "taglib/extended-header.mp3",
                                 "taglib/invalid-chunk.wav",
                                 "taglib/lowercase-fields.ogg",
                                 "taglib/segfault.oga",
                                 "taglib/segfault.wav",
                                 "taglib/w000.mp3"};
    int files = 0;
    // Walks every subfolder for the five extensions.
    QDirIterator it(corpus(QString()), {"*.mp3", "*.ogg", "*.oga", "*.wma", "*.wav"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(corpus(QString())).relativeFilePath(path);
        SCOPED_TRACE(name.toStdString());
        ++files;
        AudioInformation info;
        EXPECT_NO_THROW(info.ReadInfo(path));
        // The description must be empty for the listed files exactly, and filled for every other
        // file.
        EXPECT_EQ(info.InfoText().isEmpty(), noAudio.contains(name)) << info.InfoText().toStdString();
    }
    // A lower bound, so an empty or moved corpus cannot let the loop pass with no files.
    EXPECT_GE(files, 70);
}

// Known values of a few corpus files, checked against ffprobe's reading of them.
TEST_F(AudioInformationTest, CorpusValuesAgreeWithAnIndependentReader) {
    // Genre numbers follow the standard list, with -1 where the file's genre text is not in it.
    // The one year of 0 is for a file that has no year.
    const struct {
        const char* file;
        std::int16_t genre;
        std::int32_t year;
        std::int16_t track;
    } cases[] = {
        {"mutagen/bad-xing.mp3", 145, 1992, 12}, // Anime
        {"mutagen/issue_29.wma", -1, 2006, 6},
        {"mutagen/multipage-setup.ogg", -1, 2006, 7}, // JRock: not in the list
        {"mutagen/silence-2s-PCM-44100-16-ID3v23.wav", -1, 2004, 2},
        {"mutagen/vbri.mp3", 3, 2007, 1},      // Dance
        {"taglib/itunes10.mp3", 137, 2011, 1}, // Heavy Metal
        {"taglib/real_example.wma", 20, 0, 1}, // Alternative
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = corpus(QLatin1String(c.file));
        const Values ours = readValues(path);
        const QJsonObject probed = probedTags(path);
        EXPECT_FALSE(ours.title.isEmpty());
        // Title and album must equal ffprobe's texts exactly.
        EXPECT_EQ(ours.title, probed.value(QStringLiteral("title")).toString());
        // Several artists in one frame: we join them with " / ", ffprobe with ", ".
        EXPECT_EQ(QString(ours.artist).replace(QStringLiteral(" / "), QStringLiteral(", ")),
                  probed.value(QStringLiteral("artist")).toString());
        EXPECT_EQ(ours.album, probed.value(QStringLiteral("album")).toString());
        EXPECT_EQ(ours.genre, c.genre);
        EXPECT_EQ(ours.year, c.year);
        EXPECT_EQ(ours.track, c.track);
    }
    // Checks a non-ASCII title read from WMA, with ñ as U+00F1.
    EXPECT_EQ(readValues(corpus(QStringLiteral("mutagen/issue_29.wma"))).title,
              QStringLiteral("Se\u00f1or Flamingos Adieu"));
}

// Tags written into copies of the corpus's audio files: each write either works and
// reads back, or fails with an error; the audio decodes the same either way.
TEST_F(AudioInformationTest, WritingIntoCorpusFilesKeepsTheirAudio) {
    // Its last frame is cut short and FFmpeg decodes it together with the ID3v1 tag
    // after it, so a new ID3v1 tag changes that frame's (already broken) samples.
    const QStringList lastFrameRunsIntoId3v1 = {QStringLiteral("rare_frames.mp3")};

    // Only files with a description, meaning those read as audio, are copied. Each copy's name
    // joins its folder name and file name, so equal names in two folders do not clash.
    QStringList paths;
    QDirIterator it(corpus(QString()), {"*.mp3", "*.ogg", "*.oga", "*.wma", "*.wav"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        AudioInformation info;
        info.ReadInfo(source);
        if (!info.InfoText().isEmpty())
            paths << copyOf(source, QFileInfo(source).dir().dirName() + QLatin1Char('-') +
                                        QFileInfo(source).fileName());
    }
    // Lower bounds that keep the test meaningful if the corpus shrinks.
    ASSERT_GE(paths.size(), 55);
    // Per-packet digests of every copy before any write, taken in one ffmpeg run.
    const QList<QByteArray> before = framesMd5(paths, m_dir.path());

    int written = 0;
    for (const QString& path : paths) {
        SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
        AudioInformation info;
        info.ReadInfo(path);
        info.setTitle(kUnicode);
        info.setYear(1999);
        // A write may fail with a readable error, but a successful write must read back.
        try {
            info.WriteInfo(path);
            EXPECT_EQ(readValues(path).title, kUnicode);
            ++written;
        } catch (const AudioError& e) {
            EXPECT_TRUE(e.description().startsWith(QStringLiteral("Cannot write tags to "))) << e.what();
        }
    }
    EXPECT_GE(written, 50);

    const QList<QByteArray> after = framesMd5(paths, m_dir.path());
    for (int i = 0; i < paths.size(); ++i) {
        const QString name = QFileInfo(paths[i]).fileName();
        SCOPED_TRACE(name.toStdString());
        ASSERT_FALSE(before[i].isEmpty());
        // section with index 1 drops the folder prefix: dir-rare_frames.mp3 gives rare_frames.mp3,
        // and any later '-' is kept.
        if (lastFrameRunsIntoId3v1.contains(name.section(QLatin1Char('-'), 1))) {
            QList<QByteArray> framesBefore = before[i].trimmed().split('\n');
            QList<QByteArray> framesAfter = after[i].trimmed().split('\n');
            // The packet count must still match; only the last packet's line may differ.
            ASSERT_EQ(framesBefore.size(), framesAfter.size());
            framesBefore.removeLast();
            framesAfter.removeLast();
            EXPECT_EQ(framesBefore, framesAfter);
        } else {
            // Every other file must decode to the same packets, byte for byte.
            EXPECT_EQ(before[i], after[i]);
        }
    }
}

} // namespace

// A main of its own rather than gtest's, so that a QCoreApplication exists for the whole run.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // QProcess runs the encoders and readers
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
