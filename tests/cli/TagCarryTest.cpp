// What a cut carries besides the audio, read back with mutagen (an independent
// reader): pictures and further fields from each source format into each output
// format, the fields a part makes false left out, --no-tags, `info --json`, and the
// fade options, all through sondavo-cli as a user runs it.

#include "CliRun.h"
#include "support/Decoded.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

using namespace testing_support;

using namespace cli_testing;

namespace {

// The Python that has mutagen: the one on the path, else the system's own.
QString python() {
    static const QString found = [] {
        for (const QString& candidate : {QStringLiteral("python3"), QStringLiteral("/usr/bin/python3")})
            if (runProgram(candidate, {"-c", "import mutagen"}).status == 0)
                return candidate;
        return QString();
    }();
    return found;
}

Result probe(const QStringList& args) {
    return runProgram(python(), QStringList{QStringLiteral(SONDAVO_TAG_PROBE)} + args);
}

QJsonObject tagsOf(const QString& path) {
    const Result r = probe({"read", path});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

QStringList field(const QJsonObject& tags, const char* key) {
    QStringList values;
    for (const QJsonValue& v : tags["fields"].toObject()[QLatin1String(key)].toArray())
        values << v.toString();
    return values;
}

// Sources in each format, made by ffmpeg and tagged by mutagen: a front cover (a
// 64x48 PNG) after a back cover, further fields and ReplayGain values.
class TaggedSources : public ::testing::Test {
protected:
    static inline QTemporaryDir* dir = nullptr;
    static inline QByteArray cover;

    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        const QString wav = dir->filePath("signal.wav");
        ASSERT_TRUE(writeSignalWav(wav, 44100, 2, 3 * 44100));
        const QString png = dir->filePath("cover.png");
        run("ffmpeg",
            {"-v", "error", "-f", "lavfi", "-i", "color=c=0x3366cc:s=64x48:d=1", "-frames:v", "1", png});
        QFile f(png);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        cover = f.readAll();
        ASSERT_FALSE(cover.isEmpty());
        for (const char* format : {"mp3", "ogg", "wma", "wav"}) {
            const QString path = source(format);
            ASSERT_EQ(encodeWith(format, wav, path), QString());
            const Result tagged = probe({"write", path, png});
            ASSERT_EQ(tagged.status, 0) << tagged.err.toStdString();
        }
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        if (python().isEmpty())
            GTEST_SKIP() << "mutagen (python3-mutagen) is not installed";
    }
    static QString source(const QString& format) { return dir->filePath("tagged." + format); }
};

TEST_F(TaggedSources, PicturesAndFurtherFieldsReachEveryFormat) {
    for (const char* from : {"mp3", "ogg", "wma", "wav"}) {
        for (const char* to : {"mp3", "ogg", "wma", "wav"}) {
            const std::string pair = std::string(from) + " to " + to;
            const QString out =
                dir->filePath(QStringLiteral("cut-%1.%2").arg(QLatin1String(from), QLatin1String(to)));
            const Result r =
                cli({"cut", source(from), "-o", out, "--begin", "0.5s", "--end", "2s", "--force"});
            ASSERT_EQ(r.status, 0) << pair << ": " << r.err.toStdString();
            const QJsonObject tags = tagsOf(out);

            const QJsonArray pictures = tags["pictures"].toArray();
            ASSERT_EQ(pictures.size(), 2) << pair;
            const QJsonObject front = pictures[0].toObject(), back = pictures[1].toObject();
            EXPECT_EQ(front["type"].toInt(), 3) << pair << ": the front cover comes first";
            EXPECT_EQ(front["mime"].toString(), "image/png") << pair;
            EXPECT_EQ(front["description"].toString(), QString::fromUtf8("Cövèr")) << pair;
            EXPECT_EQ(front["bytes"].toInt(), cover.size()) << pair;
            EXPECT_EQ(back["type"].toInt(), 4) << pair;
            EXPECT_EQ(back["description"].toString(), "Back") << pair;

            EXPECT_EQ(field(tags, "TITLE"), QStringList{"Source Title"}) << pair;
            EXPECT_EQ(field(tags, "ALBUMARTIST"), QStringList{QString::fromUtf8("Various Ärtists")}) << pair;
            EXPECT_EQ(field(tags, "COMPOSER"), QStringList{"Comp Oser"}) << pair;
            EXPECT_EQ(field(tags, "DISCNUMBER"), QStringList{"2/3"}) << pair;
            EXPECT_EQ(field(tags, "BPM"), QStringList{"128"}) << pair;
            EXPECT_EQ(field(tags, "LYRICS"), QStringList{"la la la\nsecond line"}) << pair;
            EXPECT_EQ(field(tags, "COPYRIGHT"), QStringList{"2024 Someone"}) << pair;
            EXPECT_EQ(field(tags, "MUSICBRAINZ_ALBUMID"), QStringList{"0b4e8e9c-1f6c-4a5e-9d3e-2b7c6a1f0e11"})
                << pair;
            EXPECT_EQ(field(tags, "ENCODEDBY"), QStringList{"Sondavo"}) << pair;
            // Fields ID3v2.3 has no frame for (sort orders, mood) still arrive.
            if (QLatin1String(from) == "ogg" || QLatin1String(from) == "wma") {
                EXPECT_EQ(field(tags, "ARTISTSORT"), QStringList{"Lights, Northern"}) << pair;
                EXPECT_EQ(field(tags, "MOOD"), QStringList{"Calm"}) << pair;
            }
            // What the part makes false stays behind.
            for (const char* dropped : {"REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK", "LENGTH"})
                EXPECT_EQ(field(tags, dropped), QStringList()) << pair << ": " << dropped;
        }
    }
}

// A lossless copy is still the source's encoding: the fields that name its encoder
// stay as they were, while what a part makes false goes as for any cut.
TEST_F(TaggedSources, ALosslessCopyKeepsTheEncoderFields) {
    for (const char* format : {"mp3", "ogg"}) {
        SCOPED_TRACE(format);
        const QString out = dir->filePath(QStringLiteral("copy.%1").arg(QLatin1String(format)));
        const Result r = cli({"cut", source(format), "-o", out, "--lossless", "--begin", "0.5s", "--force"});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QJsonObject tags = tagsOf(out);
        EXPECT_EQ(field(tags, "ENCODEDBY"), QStringList{"Some Encoder"});
        EXPECT_EQ(field(tags, "TITLE"), QStringList{"Source Title"});
        EXPECT_EQ(tags["pictures"].toArray().size(), 2);
        for (const char* dropped : {"REPLAYGAIN_TRACK_GAIN", "LENGTH"})
            EXPECT_EQ(field(tags, dropped), QStringList()) << dropped;
    }
}

TEST_F(TaggedSources, NoTagsWritesNoneOfIt) {
    for (const char* to : {"mp3", "ogg", "wma", "wav"}) {
        const QString out = dir->filePath(QStringLiteral("bare.%1").arg(QLatin1String(to)));
        const Result r = cli({"cut", source("mp3"), "-o", out, "--end", "1s", "--no-tags", "--force"});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QJsonObject tags = tagsOf(out);
        EXPECT_TRUE(tags["pictures"].toArray().isEmpty()) << to;
        for (const char* key : {"TITLE", "ALBUMARTIST", "COMPOSER", "LYRICS", "ENCODEDBY"})
            EXPECT_EQ(field(tags, key), QStringList()) << to << ": " << key;
    }
}

TEST_F(TaggedSources, InfoJsonListsThePicturesAndTheWholeMap) {
    const Result r = cli({"info", "--json", source("ogg")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject info = QJsonDocument::fromJson(r.out.toUtf8()).object();
    ASSERT_FALSE(info.isEmpty()) << "not JSON: " << r.out.toStdString();
    const QJsonObject pictures = info["pictures"].toObject();
    EXPECT_EQ(pictures["count"].toInt(), 2);
    const QJsonObject front = pictures["list"].toArray()[0].toObject();
    EXPECT_EQ(front["type"].toInt(), 3);
    EXPECT_EQ(front["mime_type"].toString(), "image/png");
    EXPECT_EQ(front["width"].toInt(), 64);
    EXPECT_EQ(front["height"].toInt(), 48);
    EXPECT_EQ(front["bytes"].toInt(), cover.size());
    const QJsonObject properties = info["properties"].toObject();
    EXPECT_EQ(properties["COMPOSER"].toArray().first().toString(), "Comp Oser");
    // The source's own map is shown whole, loudness values included.
    EXPECT_EQ(properties["REPLAYGAIN_TRACK_GAIN"].toArray().first().toString(), "-7.50 dB");
}

// A WMA whose comment is the "Description" attribute (as FFmpeg writes it): info
// shows it and a cut into each format carries it.
TEST(WmaComment, TheDescriptionAttributeIsTheComment) {
    QTemporaryDir dir;
    const QString wav = dir.filePath("signal.wav"), wma = dir.filePath("described.wma");
    ASSERT_TRUE(writeSignalWav(wav, 44100, 2, 44100));
    run("ffmpeg", {"-v", "error", "-i", wav, "-c:a", "wmav2", "-metadata", "comment=Said so ♫", wma});
    const Result info = cli({"info", "--json", wma});
    EXPECT_TRUE(info.out.contains(QString::fromUtf8("\"comment\": \"Said so ♫\""))) << info.out.toStdString();
    for (const char* to : {"mp3", "ogg", "wma", "wav"}) {
        const QString out = dir.filePath(QStringLiteral("cut.%1").arg(QLatin1String(to)));
        ASSERT_EQ(cli({"cut", wma, "-o", out, "--end", "0.5s"}).status, 0);
        const Result back = cli({"info", "--json", out});
        EXPECT_TRUE(back.out.contains(QString::fromUtf8("\"comment\": \"Said so ♫\"")))
            << to << back.out.toStdString();
    }
}

// Real files from tag libraries' test suites whose tags hold pictures and unusual
// frames (chapters, private frames, ReplayGain, odd comments): each cuts without
// error and keeps its pictures, the output formats taken in turn. Files that hold no audio are refused
// with a word, their pictures still listed by info.
TEST(CorpusTags, PicturesAndOddFramesCutCleanly) {
    const struct {
        const char* file;
        int pictures;
        bool audio;
    } files[] = {
        {"mutagen/silence-2s-PCM-44100-16-ID3v23.wav", 1, true},
        {"mutagen/silence-2s-PCM-16000-08-ID3v23.wav", 1, true},
        {"taglib/rare_frames.mp3", 0, true},
        {"taglib/toc_many_children.mp3", 0, true},
        {"taglib/duplicate_id3v2.mp3", 0, true},
        {"mutagen/id3v1v2-combined.mp3", 0, true},
        {"mutagen/apev2-lyricsv2.mp3", 0, true},
        {"mutagen/bad-xing.mp3", 0, true},
        {"mutagen/issue_29.wma", 0, true},
        {"mutagen/multipage-setup.ogg", 0, true},
        {"taglib/test.ogg", 0, true},
        {"taglib/itunes10.mp3", 1, false},
    };
    QTemporaryDir dir;
    const char* const formats[] = {"mp3", "ogg", "wma", "wav"};
    int next = 0;
    for (const auto& f : files) {
        const QString path = QStringLiteral(SONDAVO_TEST_DATA "/corpus/") + QLatin1String(f.file);
        const Result info = cli({"info", "--json", path});
        ASSERT_EQ(info.status, 0) << f.file << info.err.toStdString();
        const QJsonObject object = QJsonDocument::fromJson(info.out.toUtf8()).object();
        EXPECT_EQ(object["pictures"].toObject()["count"].toInt(), f.pictures) << f.file;
        // Each file into one format, the formats taken in turn.
        {
            const char* to = formats[next++ % 4];
            const QString out = dir.filePath(QStringLiteral("cut.%1").arg(QLatin1String(to)));
            const Result r = cli({"cut", path, "-o", out, "--force"});
            if (!f.audio) {
                EXPECT_EQ(r.status, 1) << f.file;
                EXPECT_EQ(r.err, "sondavo-cli: The selection is empty\n") << f.file;
                continue;
            }
            ASSERT_EQ(r.status, 0) << f.file << " to " << to << ": " << r.err.toStdString();
            if (!python().isEmpty()) {
                EXPECT_EQ(tagsOf(out)["pictures"].toArray().size(), f.pictures) << f.file << " to " << to;
            }
        }
    }
}

// The fade options: each way of giving a length, and the refusals.
TEST(FadeOptions, LengthsInEveryFormAndTheRefusals) {
    QTemporaryDir dir;
    const QString wav = dir.filePath("signal.wav");
    ASSERT_TRUE(writeSignalWav(wav, 44100, 2, 2 * 44100));
    const struct {
        QStringList options;
        int status;
        const char* error; // the start of standard error
    } cases[] = {
        {{"--fade-in", "4410", "--fade-out", "0.25s"}, 0, ""},
        {{"--fade-in", "30ms", "--fade-out", "00:00:00.5"}, 0, ""},
        {{"--fade-in=1s", "--fade-out=1s"}, 0, ""}, // both over the whole second
        {{"--smooth-edges"}, 0, ""},
        {{"--fade-in", "1.5s"},
         1,
         "sondavo-cli: The fade in of 66150 frames (1.500 s) is longer than the selection"},
        {{"--fade-out", "44101"}, 1, "sondavo-cli: The fade out of 44101 frames"},
        {{"--fade-in", "soft"}, 2, "sondavo-cli: --fade-in takes a length"},
        {{"--fade-out", "-5ms"}, 2, "sondavo-cli: --fade-out takes a length"},
    };
    int i = 0;
    for (const auto& c : cases) {
        const QString out = dir.filePath(QStringLiteral("faded%1.wav").arg(i++));
        const Result r =
            cli(QStringList{"cut", wav, "-o", out, "--begin", "0.5s", "--end", "1.5s"} + c.options);
        EXPECT_EQ(r.status, c.status) << c.options.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(r.err.left(static_cast<qsizetype>(std::strlen(c.error))), QString::fromUtf8(c.error))
            << r.err.toStdString();
        EXPECT_EQ(QFile::exists(out), c.status == 0) << c.options.join(' ').toStdString();
        if (c.status == 0) {
            EXPECT_EQ(decode(out).frames(), 44100) << "a fade changed the length";
        }
    }
}

} // namespace

// Tags no format can always hold: a picture larger than a FLAC metadata block's 24-bit
// length (which once wrapped and made an unreadable file) and a title larger than an
// ASF content description field's 16 bits are left out with a warning; every other
// format takes them whole.
TEST(TagLimits, WhatAFormatCannotHoldIsLeftOutWithAWarning) {
    if (python().isEmpty())
        GTEST_SKIP() << "mutagen (python3-mutagen) is not installed";
    QTemporaryDir dir;
    const QString wav = dir.filePath("signal.wav");
    ASSERT_TRUE(writeSignalWav(wav, 44100, 2, 44100));
    // 17 MB of "JPEG": a picture past 16 MiB.
    const QString image = dir.filePath("large.jpg");
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray bytes(17'000'000, '\x5a');
        std::memcpy(bytes.data(), "\xFF\xD8\xFF\xE0", 4);
        f.write(bytes);
    }
    const QString large = dir.filePath("large-cover.mp3");
    ASSERT_EQ(encodeWith("mp3", wav, large), QString());
    ASSERT_EQ(probe({"write", large, image}).status, 0);
    // A title of 40,000 characters: 80,002 bytes as ASF's UTF-16.
    const QString longTitle = dir.filePath("long-title.mp3");
    ASSERT_EQ(encodeWith("mp3", wav, longTitle), QString());
    ASSERT_EQ(probe({"rawtitle", longTitle, "00" + QByteArray(40'000, 'x').toHex()}).status, 0);

    const struct {
        const char* source;
        const char* format;
        const char* warning; // empty: nothing left out
        int pictures;
        bool title;
    } kCases[] = {
        {"large-cover.mp3", "flac",
         "left out the picture \"Front cover\" (17,000,000 bytes): a FLAC picture "
         "block holds at most 16,777,215 bytes",
         1, true},
        {"large-cover.mp3", "ogg", "", 2, true},
        {"large-cover.mp3", "opus", "", 2, true},
        {"large-cover.mp3", "mp3", "", 2, true},
        {"large-cover.mp3", "wav", "", 2, true},
        {"large-cover.mp3", "wma", "", 2, true},
        {"large-cover.mp3", "m4a", "", 2, true},
        {"long-title.mp3", "wma",
         "left out the title (80,002 bytes): a WMA content description field holds "
         "at most 65,535 bytes",
         0, false},
        {"long-title.mp3", "ogg", "", 0, true},
    };
    for (const auto& c : kCases) {
        const std::string name = std::string(c.source) + " to " + c.format;
        const QString out = dir.filePath(QStringLiteral("out.") + QLatin1String(c.format));
        const Result r = cli({"cut", dir.filePath(c.source), "-o", out, "--force"});
        ASSERT_EQ(r.status, 0) << name << ": " << r.err.toStdString();
        const QString warning = QLatin1String(c.warning);
        EXPECT_EQ(r.err.trimmed(),
                  warning.isEmpty() ? QString() : QStringLiteral("sondavo-cli: warning: ") + warning)
            << name;
        const QJsonObject tags = tagsOf(out);
        EXPECT_EQ(tags["pictures"].toArray().size(), c.pictures) << name;
        const QStringList title = field(tags, "TITLE");
        if (QLatin1String(c.source) == "long-title.mp3") {
            EXPECT_EQ(!title.isEmpty() && title[0].size() == 40'000, c.title) << name;
        }
        int status = -1;
        run("ffprobe", {"-v", "error", out}, &status);
        EXPECT_EQ(status, 0) << name << ": ffprobe cannot read it";
        if (QLatin1String(c.format) == "flac") {
            run("flac", {"-t", "-s", out}, &status);
            EXPECT_EQ(status, 0) << name << ": flac -t";
        }
    }
}

// A damaged field keeps its valid text: each broken character (an unpaired UTF-16
// surrogate, a byte that is not UTF-8) becomes U+FFFD, and a NUL inside a Vorbis value
// does so too instead of ending the value.
TEST(DamagedText, OnlyTheBrokenCharactersAreReplaced) {
    if (python().isEmpty())
        GTEST_SKIP() << "mutagen (python3-mutagen) is not installed";
    QTemporaryDir dir;
    const QString wav = dir.filePath("signal.wav");
    ASSERT_TRUE(writeSignalWav(wav, 44100, 2, 44100));
    const QString replaced = QStringLiteral("ab") + QChar(0xFFFD) + QStringLiteral("cd");
    const struct {
        const char* format;
        const char* hex; // the title's bytes as stored
        QString title;
    } kCases[] = {
        // UTF-16 with a byte-order mark, a high surrogate with no low one after it
        {"mp3", "01fffe6100620000d863006400", replaced},
        // and a low surrogate with none before it
        {"mp3", "01fffe6100620000dc63006400", replaced},
        // a valid pair stays one character
        {"mp3", "01fffe3dd800de", QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"flac", "6162ff6364", replaced},
        {"flac", "6162c36364", replaced},
        {"flac", "6162006364", replaced},
        {"ogg", "6162ff6364", replaced},
        {"ogg", "6162006364", replaced},
        {"ogg", "6162636400", QStringLiteral("abcd")}, // a NUL at the end is padding
    };
    for (const auto& c : kCases) {
        const std::string name = std::string(c.format) + " " + c.hex;
        const QString source = dir.filePath(QStringLiteral("damaged.") + QLatin1String(c.format));
        QFile::remove(source);
        if (QLatin1String(c.format) == "flac") {
            int status = -1;
            run("flac", {"-s", "-o", source, wav}, &status);
            ASSERT_EQ(status, 0) << name;
        } else {
            ASSERT_EQ(encodeWith(c.format, wav, source), QString()) << name;
        }
        const Result made = probe({"rawtitle", source, QLatin1String(c.hex)});
        ASSERT_EQ(made.status, 0) << name << ": " << made.err.toStdString();

        const Result r = cli({"info", "--json", source});
        ASSERT_EQ(r.status, 0) << name << ": " << r.err.toStdString();
        const QJsonObject info = QJsonDocument::fromJson(r.out.toUtf8()).object();
        EXPECT_EQ(info["tags"].toObject()["title"].toString(), c.title) << name;
        EXPECT_EQ(info["properties"].toObject()["TITLE"].toArray().first().toString(), c.title) << name;

        // The title carried into an output is the same text.
        const QString out = dir.filePath("carried.ogg");
        ASSERT_EQ(cli({"cut", source, "-o", out, "--force"}).status, 0) << name;
        EXPECT_EQ(field(tagsOf(out), "TITLE"), QStringList{c.title}) << name;
    }
}

// A source whose ID3v2 tag holds 100,000 fields opens and is cut with all of them;
// how long that takes is measured in the benchmarks (bench/run-tags.sh).
TEST(ManyFields, AHundredThousandFieldsAreReadAndCarried) {
    if (python().isEmpty())
        GTEST_SKIP() << "mutagen (python3-mutagen) is not installed";
    QTemporaryDir dir;
    const QString wav = dir.filePath("signal.wav");
    ASSERT_TRUE(writeSignalWav(wav, 44100, 2, 44100));
    const QString source = dir.filePath("many.mp3");
    ASSERT_EQ(encodeWith("mp3", wav, source), QString());
    ASSERT_EQ(probe({"many", source, "100000"}).status, 0);

    const Result r = cli({"info", "--json", source});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject info = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(info["length_samples"].toInteger(), 44100);
    const QJsonObject properties = info["properties"].toObject();
    EXPECT_EQ(properties["FIELD99999"].toArray().first().toString(), "value 99999");
    EXPECT_EQ(properties.size(), 100'001);

    // FFmpeg's own readers take quadratic time over such tags, and the flac tool's
    // decoder gives up on 100,000 comments (of any writer): the output is checked with
    // metaflac and mutagen.
    const QString out = dir.filePath("part.flac");
    const Result cut = cli({"cut", source, "-o", out, "--begin", "0.25s", "--force"});
    ASSERT_EQ(cut.status, 0) << cut.err.toStdString();
    EXPECT_EQ(run("metaflac", {"--show-total-samples", out}).trimmed(), "33075");
    EXPECT_EQ(field(tagsOf(out), "FIELD99999"), QStringList{"value 99999"});
}
