// Reading through AudioFile: exact lengths, trimmed delay, sample-exact seeking for
// each source format, damaged and wrong input, and the real files of the corpus.

#include "audio/AudioFixtures.h"
#include "audio/components/AudioFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <unistd.h>

using fixtures::Tone;

namespace {

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

QString scratchPath(const QString& name) {
    return scratch().filePath(name);
}

// Makes `out` from the WAV `in`; returns an empty text or what went wrong.
using Maker = std::function<QString(const QString& in, const QString& out)>;

Maker tool(const QString& program, const QStringList& args) {
    return [program, args](const QString& in, const QString& out) {
        QStringList filled;
        for (const QString& a : args)
            filled << (a == QLatin1String("{in}") ? in : a == QLatin1String("{out}") ? out : a);
        return fixtures::runTool(program, filled).error;
    };
}

Maker copyOf() {
    return [](const QString& in, const QString& out) {
        return QFile::copy(in, out) ? QString() : QStringLiteral("copy failed");
    };
}

// Bytes that are no MPEG frame (no 0xFF) put in front of an MP3 made by `inner`.
Maker withJunkBefore(Maker inner) {
    return [inner](const QString& in, const QString& out) {
        const QString mp3 = out + QStringLiteral(".inner.mp3");
        if (QString e = inner(in, mp3); !e.isEmpty())
            return e;
        QByteArray junk;
        for (int i = 0; i < 3000; ++i)
            junk.append(static_cast<char>('A' + (i * 7) % 26));
        return fixtures::writeFile(out, junk + fixtures::readFile(mp3)) ? QString()
                                                                        : QStringLiteral("write failed");
    };
}

// A WAV made by `inner` with an INFO list after its data chunk, where editors put it.
Maker withChunkAfterData(Maker inner) {
    return [inner](const QString& in, const QString& out) {
        const QString wav = out + QStringLiteral(".inner.wav");
        if (QString e = inner(in, wav); !e.isEmpty())
            return e;
        QByteArray bytes = fixtures::readFile(wav);
        const QByteArray info = QByteArrayLiteral("INFOINAM\x06\0\0\0Tone.\0");
        QByteArray chunk = QByteArrayLiteral("LIST");
        const quint32 size = static_cast<quint32>(info.size());
        for (int i = 0; i < 4; ++i)
            chunk.append(static_cast<char>((size >> (8 * i)) & 0xff));
        bytes.append(chunk + info);
        const quint32 riff = static_cast<quint32>(bytes.size() - 8);
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = static_cast<char>((riff >> (8 * i)) & 0xff);
        return fixtures::writeFile(out, bytes) ? QString() : QStringLiteral("write failed");
    };
}

enum class Length {
    Source, // the frames of the source exactly: delay and padding trimmed
    Ffmpeg, // what FFmpeg's tool decodes: nothing declared to trim
    // WMA at 44.1 kHz: FFmpeg's tool without its decoder's own guess at a delay (two
    // codec frames), less the one codec frame of priming that really comes first.
    FfmpegLessWmaPriming,
    // Of a file cut inside a frame: what FFmpeg's tool decodes of the same file cut
    // where that frame starts (its decoder would turn the cut frame into noise).
    FfmpegAtFrameStart,
};

struct FormatCase {
    const char* name;
    const char* ext;
    Tone tone;
    Maker make;
    Length length;
    int clickShift; // where the click lands, relative to the source
    int clickTolerance;
    // How far a sample read after a seek may be from the one read from the start.
    float seekTolerance = 0.0f;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

const Tone kStereo{};
const Tone kMono22k{22050, 1, 44321, 5000};
const Tone kMono8k{8000, 1, 20011, 3000};
const Tone kShort{44100, 2, 5000, 1000};
const Tone kLong{44100, 2, 441123, 300000};

const FormatCase kFormats[] = {
    {"wav16", "wav", kStereo, copyOf(), Length::Source, 0, 0},
    {"wav8", "wav", kStereo, tool("sox", {"{in}", "-D", "-b", "8", "-e", "unsigned-integer", "{out}"}),
     Length::Source, 0, 0},
    {"wav24", "wav", kStereo, tool("sox", {"{in}", "-b", "24", "{out}"}), Length::Source, 0, 0},
    {"wav32", "wav", kStereo, tool("sox", {"{in}", "-b", "32", "-e", "signed-integer", "{out}"}),
     Length::Source, 0, 0},
    {"wavFloat", "wav", kStereo, tool("sox", {"{in}", "-b", "32", "-e", "floating-point", "{out}"}),
     Length::Source, 0, 0},
    {"mp3Cbr", "mp3", kStereo, tool("lame", {"--quiet", "-b", "128", "{in}", "{out}"}), Length::Source, 0, 1},
    {"mp3Vbr", "mp3", kStereo, tool("lame", {"--quiet", "-V", "4", "{in}", "{out}"}), Length::Source, 0, 1},
    {"mp3Abr", "mp3", kStereo,
     tool("lame", {"--quiet", "--abr", "96", "--resample", "44.1", "{in}", "{out}"}), Length::Source, 0, 1},
    {"mp3Mpeg2Mono", "mp3", kMono22k, tool("lame", {"--quiet", "-b", "64", "{in}", "{out}"}), Length::Source,
     0, 1},
    // Frames of 8 kbps are too small for the LAME tag: the delay stays (see mp3NoTag).
    {"mp3At8kbps", "mp3", kMono8k, tool("lame", {"--quiet", "-b", "8", "{in}", "{out}"}), Length::Ffmpeg,
     1105, 2},
    {"mp3Id3v2", "mp3", kStereo,
     tool("lame", {"--quiet", "-b", "128", "--add-id3v2", "--pad-id3v2-size", "5000", "--tt", "Tone", "{in}",
                   "{out}"}),
     Length::Source, 0, 1},
    // Without the LAME tag nothing declares the delay: the encoder's 576 frames and
    // the decoder's 529 stay in front of the audio.
    {"mp3NoTag", "mp3", kStereo, tool("lame", {"--quiet", "-t", "-b", "128", "{in}", "{out}"}),
     Length::Ffmpeg, 1105, 1},
    // Behind junk FFmpeg no longer finds the tag: it decodes the tag's own frame as
    // silence, and the delay stays.
    {"mp3JunkBefore", "mp3", kStereo, withJunkBefore(tool("lame", {"--quiet", "-b", "128", "{in}", "{out}"})),
     Length::Ffmpeg, 1152 + 1105, 1},
    {"ogg", "ogg", kStereo, tool("oggenc", {"-Q", "-q", "3", "-o", "{out}", "{in}"}), Length::Source, 0, 1},
    {"oggShort", "ogg", kShort, tool("oggenc", {"-Q", "-q", "3", "-o", "{out}", "{in}"}), Length::Source, 0,
     1},
    {"oggLong", "ogg", kLong, tool("oggenc", {"-Q", "-q", "3", "-o", "{out}", "{in}"}), Length::Source, 0, 1},
    // ASF declares no delay; the decoder's first 2048-frame block is priming, dropped,
    // and the click is where the source has it.
    {"wmaV2", "wma", kStereo,
     tool("ffmpeg", {"-v", "error", "-i", "{in}", "-c:a", "wmav2", "-b:a", "128k", "{out}"}),
     Length::FfmpegLessWmaPriming, 0, 2},
    {"wmaV1", "wma", kStereo,
     tool("ffmpeg", {"-v", "error", "-i", "{in}", "-c:a", "wmav1", "-b:a", "128k", "{out}"}),
     Length::FfmpegLessWmaPriming, 0, 2},
    {"flac", "flac", kStereo, tool("ffmpeg", {"-v", "error", "-i", "{in}", "-c:a", "flac", "{out}"}),
     Length::Source, 0, 0},
    // AAC's noise substitution draws from a generator that runs on from the start of
    // decoding: after a seek the frames are the same ones, the noise in them is not.
    {"aacInMp4", "m4a", kStereo,
     tool("ffmpeg", {"-v", "error", "-i", "{in}", "-c:a", "aac", "-b:a", "128k", "{out}"}), Length::Ffmpeg, 0,
     2, 1e-2f},
    // Longer than the stretch at the end that opening a WAV reads for its length.
    {"wavLong", "wav", kLong, copyOf(), Length::Source, 0, 0},
    {"wavLong24ListAfterData", "wav", kLong, withChunkAfterData(tool("sox", {"{in}", "-b", "24", "{out}"})),
     Length::Source, 0, 0},
};

// Makes each fixture once per run.
QString fixture(const FormatCase& c) {
    static std::map<std::string, QString> made;
    const auto it = made.find(c.name);
    if (it != made.end())
        return it->second;
    const QString wav = scratchPath(QStringLiteral("%1-source.wav").arg(QLatin1String(c.name)));
    const QString out = scratchPath(QStringLiteral("%1.%2").arg(QLatin1String(c.name), QLatin1String(c.ext)));
    if (!fixtures::writeFile(wav, fixtures::toneWav16(c.tone)))
        return {};
    if (const QString e = c.make(wav, out); !e.isEmpty()) {
        ADD_FAILURE() << e.toStdString();
        return {};
    }
    made[c.name] = out;
    return out;
}

long long expectedLength(const FormatCase& c, const QString& path) {
    switch (c.length) {
    case Length::Source:
        return c.tone.frames;
    case Length::Ffmpeg:
        return fixtures::ffmpegFrames(path, c.tone.channels);
    case Length::FfmpegLessWmaPriming:
        return fixtures::ffmpegFrames(path, c.tone.channels, {"-flags2", "+skip_manual"}) - 2048;
    case Length::FfmpegAtFrameStart:
        break;
    }
    return -1;
}

// Positions worth seeking to in a stream of `length` frames: block and packet edges,
// both ends, past the end, and a spread of others.
std::vector<Frames> seekPositions(Frames length) {
    std::vector<Frames> p{
        0,          1,      575,          576,   1151,       1152,       1153,          2047,
        2048,       2049,   4095,         10000, length / 3, length / 2, length - 2049, length - 1153,
        length - 1, length, length + 1000};
    std::mt19937 random(12345);
    for (int i = 0; i < 16; ++i)
        p.push_back(static_cast<Frames>(random() % static_cast<unsigned>(length + 1)));
    p.erase(std::remove_if(p.begin(), p.end(), [](Frames f) { return f < 0; }), p.end());
    return p;
}

class FormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, LengthIsExactAndTheClickIsInPlace) {
    const FormatCase& c = GetParam();
    const QString path = fixture(c);
    ASSERT_FALSE(path.isEmpty());
    AudioFile file;
    file.OpenForRead(path, 0, 1);
    ASSERT_GE(file.OpenResult(), 0);
    EXPECT_EQ(file.SampleRate(), c.tone.rate);
    EXPECT_EQ(file.Channels(), c.tone.channels);
    EXPECT_EQ(file.FrameSize(), c.tone.channels);
    EXPECT_EQ(file.LengthSamples(), expectedLength(c, path));

    SampleBlock all;
    for (;;) {
        const SampleBlock b = file.ReadSamples(999);
        if (b.empty())
            break;
        ASSERT_EQ(b.size() % static_cast<std::size_t>(c.tone.channels), 0u);
        ASSERT_LE(b.size(), 999u * static_cast<std::size_t>(c.tone.channels));
        all.insert(all.end(), b.begin(), b.end());
    }
    EXPECT_EQ(static_cast<long long>(all.size()) / c.tone.channels, file.LengthSamples());
    EXPECT_TRUE(file.ReadSamples(999).empty()) << "the end stays the end";
    EXPECT_NEAR(fixtures::loudestFrame(all, c.tone.channels), c.tone.clickAt + c.clickShift,
                c.clickTolerance);
}

TEST_P(FormatTest, SeekingThenReadingEqualsReadingFromTheStart) {
    const FormatCase& c = GetParam();
    const QString path = fixture(c);
    ASSERT_FALSE(path.isEmpty());
    AudioFile file;
    file.OpenForRead(path, 0, 1);
    ASSERT_GE(file.OpenResult(), 0);
    const SampleBlock reference = fixtures::readToEnd(file, 4096);
    const Frames length = file.LengthSamples();
    const auto ch = static_cast<std::size_t>(file.Channels());
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(length) * ch);

    std::vector<Frames> positions = seekPositions(length);
    std::vector<Frames> ascending = positions;
    std::sort(ascending.begin(), ascending.end());
    // Shuffled, each seek starts decoding afresh; ascending, many are short hops.
    for (const auto& order : {positions, ascending}) {
        for (const Frames p : order) {
            const Frames reached = file.SeekSamples(p, 3);
            ASSERT_EQ(reached, std::min(p, length)) << "seek to " << p;
            const SampleBlock got = file.ReadSamples(2500);
            const std::size_t from = static_cast<std::size_t>(reached) * ch;
            const std::size_t n = std::min(reference.size() - from, 2500 * ch);
            ASSERT_EQ(got.size(), n) << "read after seek to " << p;
            ASSERT_TRUE(std::equal(got.begin(), got.end(),
                                   reference.begin() + static_cast<std::ptrdiff_t>(from),
                                   [&](float a, float b) { return std::fabs(a - b) <= c.seekTolerance; }))
                << "frames differ after seek to " << p;
        }
    }
}

TEST_P(FormatTest, ASeekOverriddenBeforeAnyReadCounts) {
    const FormatCase& c = GetParam();
    const QString path = fixture(c);
    ASSERT_FALSE(path.isEmpty());
    AudioFile file;
    file.OpenForRead(path, 0, 1);
    ASSERT_GE(file.OpenResult(), 0);
    const SampleBlock reference = fixtures::readToEnd(file, 4096);
    const Frames length = file.LengthSamples();
    const auto ch = static_cast<std::size_t>(file.Channels());
    // The second target lies just before the first, just after it, and far from it.
    for (const Frames p : seekPositions(length)) {
        for (const Frames second : {p - 700, p + 300, length - p}) {
            file.SeekSamples(p);
            const Frames reached = file.SeekSamples(std::max<Frames>(second, 0));
            const SampleBlock got = file.ReadSamples(1000);
            const std::size_t from = static_cast<std::size_t>(reached) * ch;
            ASSERT_EQ(got.size(), std::min(reference.size() - from, 1000 * ch));
            ASSERT_TRUE(std::equal(got.begin(), got.end(),
                                   reference.begin() + static_cast<std::ptrdiff_t>(from),
                                   [&](float a, float b) { return std::fabs(a - b) <= c.seekTolerance; }))
                << "seek to " << p << " then " << second;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatTest, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<FormatCase>& row) {
                             return std::string(row.param.name);
                         });

// Bad input: a negative OpenResult, nothing to read, and a description to show.
struct BadInput {
    const char* name;
    std::function<void(const QString& path)> make;
    const char* reason;
};

void noisyBytes(const QString& path, unsigned seed, int size) {
    std::mt19937 random(seed);
    QByteArray bytes(size, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random() & 0xff);
    fixtures::writeFile(path, bytes);
}

const BadInput kBadInputs[] = {
    {"missing.mp3", [](const QString&) {}, "the file does not exist"},
    {"folder.mp3", [](const QString& p) { QDir().mkpath(p); }, "it is a folder"},
    {"empty.mp3", [](const QString& p) { fixtures::writeFile(p, {}); }, "the file is empty"},
    {"noise.mp3", [](const QString& p) { noisyBytes(p, 1, 100000); }, "not an audio file"},
    {"short noise.mp3", [](const QString& p) { noisyBytes(p, 2, 300); }, "not an audio file"},
    {"noise.wma", [](const QString& p) { noisyBytes(p, 3, 50000); }, "not an audio file"},
    {"notes.ogg",
     [](const QString& p) {
         fixtures::writeFile(p, QByteArray("Shopping list\nmilk\nbread\n").repeated(50));
     },
     "not an audio file"},
    {"header only.wav",
     [](const QString& p) { fixtures::writeFile(p, fixtures::toneWav16(Tone{}).left(20)); },
     "not an audio file"},
};

void PrintTo(const BadInput& c, std::ostream* os) {
    *os << c.name;
}

class BadInputTest : public testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, OpenFailsQuietlyAndTheOtherCallsSayWhy) {
    const BadInput& c = GetParam();
    const QString path = scratchPath(QString::fromUtf8(c.name));
    c.make(path);
    AudioFile file;
    file.OpenForRead(path, 0, 1);
    EXPECT_LT(file.OpenResult(), 0);
    EXPECT_EQ(file.LengthSamples(), 0);
    EXPECT_EQ(file.SampleRate(), 0);
    EXPECT_EQ(file.Channels(), 0);
    const std::string expected = std::string("Cannot open '") + c.name + "': " + c.reason;
    try {
        file.ReadSamples(100);
        ADD_FAILURE() << "no error";
    } catch (const AudioError& e) {
        EXPECT_EQ(std::string(e.what()), expected);
    }
    try {
        file.SeekSamples(0, 3);
        ADD_FAILURE() << "no error";
    } catch (const AudioError& e) {
        EXPECT_EQ(std::string(e.what()), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, BadInputTest, testing::ValuesIn(kBadInputs),
                         [](const testing::TestParamInfo<BadInput>& row) {
                             std::string n;
                             for (const char ch : std::string(row.param.name))
                                 n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return n;
                         });

TEST(BadInput, NoFileWithoutReadPermissionOpens) {
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every file";
    const QString path = scratchPath(QStringLiteral("locked.wav"));
    ASSERT_TRUE(fixtures::writeFile(path, fixtures::toneWav16(Tone{})));
    QFile::setPermissions(path, QFileDevice::Permissions());
    AudioFile file;
    file.OpenForRead(path, 0, 1);
    EXPECT_LT(file.OpenResult(), 0);
    EXPECT_THROW(
        {
            try {
                file.ReadSamples(10);
            } catch (const AudioError& e) {
                EXPECT_STREQ(e.what(), "Cannot open 'locked.wav': permission denied");
                throw;
            }
        },
        AudioError);
}

TEST(BadInput, NoiseNamedAsAnyFormatNeverOpens) {
    const char* const extensions[] = {"mp3", "wma", "ogg", "wav"};
    for (unsigned seed = 10; seed < 40; ++seed) {
        const QString path =
            scratchPath(QStringLiteral("noise%1.%2").arg(seed).arg(QLatin1String(extensions[seed % 4])));
        noisyBytes(path, seed, 500 + static_cast<int>(seed) * 4099);
        AudioFile file;
        file.OpenForRead(path, 0, 1);
        EXPECT_LT(file.OpenResult(), 0) << path.toStdString();
    }
}

// A file cut short opens and reads the frames that are whole: the same frames the
// complete file starts with.
struct Truncation {
    const char* name;
    int formatIndex;   // into kFormats
    double keep;       // share of the file's bytes kept
    int tailMayDiffer; // frames at the new end that depend on what was cut
    Length length;     // how to count the frames left; Source: only by comparing them
};

const Truncation kTruncations[] = {
    // FFmpeg's decoder would decode the cut frame too, into noise.
    {"mp3MidFrame", 5, 0.6, 0, Length::FfmpegAtFrameStart},
    {"mp3VbrMidFrame", 6, 0.37, 0, Length::FfmpegAtFrameStart},
    {"oggMidPage", 15, 0.55, 0, Length::Source},
    {"wavMidSample", 0, 0.7, 0, Length::Ffmpeg},
    {"wavLongMidSample", 20, 0.7, 0, Length::Ffmpeg},
    // The last block's second half overlaps with the block that was cut off.
    {"wmaMidPacket", 16, 0.55, 2048, Length::FfmpegLessWmaPriming},
};

void PrintTo(const Truncation& c, std::ostream* os) {
    *os << c.name;
}

class TruncationTest : public testing::TestWithParam<Truncation> {};

TEST_P(TruncationTest, ReadsTheWholeFramesThatAreLeft) {
    const Truncation& t = GetParam();
    const FormatCase& c = kFormats[t.formatIndex];
    const QString full = fixture(c);
    ASSERT_FALSE(full.isEmpty());
    const QByteArray bytes = fixtures::readFile(full);
    // An odd count of bytes cuts through a frame, a page and a sample alike.
    qsizetype cut = (static_cast<qsizetype>(bytes.size() * t.keep) | 1);
    qsizetype frameStart = -1;
    if (t.length == Length::FfmpegAtFrameStart) {
        // Cut through the middle of the frame found there.
        const fixtures::ToolResult packets =
            fixtures::runTool(QStringLiteral("ffprobe"),
                              {"-v", "quiet", "-show_entries", "packet=pos,size", "-of", "csv=p=0", full});
        ASSERT_TRUE(packets.ok) << packets.error.toStdString();
        for (const QByteArray& line : packets.out.split('\n')) {
            const QList<QByteArray> f = line.split(',');
            if (f.size() == 2 && f[1].toLongLong() >= cut) {
                frameStart = f[1].toLongLong();
                cut = frameStart + f[0].toLongLong() / 2;
                break;
            }
        }
        ASSERT_GT(frameStart, 0);
    }
    const QString path =
        scratchPath(QStringLiteral("%1.%2").arg(QLatin1String(t.name), QLatin1String(c.ext)));
    ASSERT_TRUE(fixtures::writeFile(path, bytes.left(cut)));
    long long expected = -1;
    if (frameStart > 0) {
        const QString atStart =
            scratchPath(QStringLiteral("%1-at-start.%2").arg(QLatin1String(t.name), QLatin1String(c.ext)));
        ASSERT_TRUE(fixtures::writeFile(atStart, bytes.left(frameStart)));
        expected = fixtures::ffmpegFrames(atStart, c.tone.channels);
    } else if (t.length != Length::Source) {
        FormatCase asCut = c;
        asCut.length = t.length;
        expected = expectedLength(asCut, path);
    }

    AudioFile whole;
    whole.OpenForRead(full, 0, 1);
    const SampleBlock reference = fixtures::readToEnd(whole);

    AudioFile file;
    file.OpenForRead(path, 0, 1);
    ASSERT_GE(file.OpenResult(), 0);
    const Frames length = file.LengthSamples();
    if (expected >= 0) {
        EXPECT_EQ(length, expected);
    }
    EXPECT_GT(length, 0);
    EXPECT_LT(length, whole.LengthSamples());
    const SampleBlock got = fixtures::readToEnd(file);
    const auto ch = static_cast<std::size_t>(c.tone.channels);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(length) * ch);
    const std::size_t same = (static_cast<std::size_t>(std::max<Frames>(length - t.tailMayDiffer, 0))) * ch;
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(same), reference.begin()));
}

INSTANTIATE_TEST_SUITE_P(Cuts, TruncationTest, testing::ValuesIn(kTruncations),
                         [](const testing::TestParamInfo<Truncation>& row) {
                             return std::string(row.param.name);
                         });

TEST(WavHeader, ClaimingMoreDataThanTheFileHoldsGivesTheDataThatIsThere) {
    const Tone tone{};
    QByteArray wav = fixtures::toneWav16(tone);
    // The data chunk's size says 0x7ffffff0 bytes.
    wav[40] = '\xf0';
    wav[41] = '\xff';
    wav[42] = '\xff';
    wav[43] = '\x7f';
    const QString path = scratchPath(QStringLiteral("claims-more.wav"));
    ASSERT_TRUE(fixtures::writeFile(path, wav));
    AudioFile file;
    file.OpenForRead(path, 0, 1);
    ASSERT_GE(file.OpenResult(), 0);
    EXPECT_EQ(file.LengthSamples(), tone.frames);
    EXPECT_EQ(fixtures::readToEnd(file).size(), static_cast<std::size_t>(tone.frames) * 2);
    EXPECT_EQ(file.SeekSamples(tone.frames - 10), tone.frames - 10);
    EXPECT_EQ(file.ReadSamples(100).size(), 20u);
}

TEST(Lifecycle, AnOpenInstanceOpensAnotherAndCloseEndsReading) {
    const QString mp3 = fixture(kFormats[5]);
    const QString ogg = fixture(kFormats[13]);
    ASSERT_STREQ(kFormats[13].name, "ogg");
    AudioFile file;
    file.OpenForRead(mp3, 0, 1);
    ASSERT_EQ(file.OpenResult(), 0);
    file.ReadSamples(5000);
    file.OpenForRead(ogg, 0, 1);
    ASSERT_EQ(file.OpenResult(), 0);
    EXPECT_EQ(file.LengthSamples(), kStereo.frames);
    EXPECT_EQ(fixtures::loudestFrame(file.ReadSamples(20000), 2), kStereo.clickAt) << "starts at frame 0";
    file.CloseFile();
    EXPECT_EQ(file.LengthSamples(), 0);
    EXPECT_THROW(file.ReadSamples(10), AudioError);
    file.OpenForRead(scratchPath(QStringLiteral("not there.wav")), 0, 1);
    EXPECT_LT(file.OpenResult(), 0);
    file.OpenForRead(mp3, 0, 1);
    EXPECT_EQ(file.OpenResult(), 0) << "a failed open leaves nothing behind";
    EXPECT_EQ(file.ReadSamples(0).size(), 0u);
    EXPECT_EQ(file.SeekSamples(-5), 0);
}

TEST(Names, UnicodeFileNamesOpenInEveryDecoder) {
    for (const int i : {5, 13, 16, 0}) {
        const FormatCase& c = kFormats[i];
        const QString path = scratchPath(QStringLiteral("Café Ünïcødé 日本.%1").arg(QLatin1String(c.ext)));
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(fixture(c), path));
        AudioFile file;
        file.OpenForRead(path, 0, 1);
        EXPECT_EQ(file.OpenResult(), 0) << c.name;
        EXPECT_GT(file.LengthSamples(), 0) << c.name;
    }
}

// The corpus of real files: the frame counts its README gives where FFmpeg counts
// right; -1 for files that hold no audio stream. Many files are snippets cut inside
// their last frame, which FFmpeg decodes into noise and counts: the reader stops at
// the last whole frame (1152 frames, 576 for MPEG-2).
struct CorpusRow {
    const char* file;
    long long frames;
};

const CorpusRow kCorpus[] = {
    {"mutagen/97-unknown-23-update.mp3", 164736},
    {"mutagen/apev2-lyricsv2.mp3", 85295},
    {"mutagen/audacious-trailing-id32-apev2.mp3", 16175},
    {"mutagen/audacious-trailing-id32-id31.mp3", 164736},
    {"mutagen/bad-POPM-frame.mp3", -1},
    {"mutagen/bad-TYER-frame.mp3", 41472},
    {"mutagen/bad-xing.mp3", 5760 - 1152},
    // Ogg Vorbis: the granule positions (the header column) are exact; FFmpeg's
    // packet durations sum short.
    {"mutagen/empty.ogg", 162496},
    {"mutagen/emptyfile.mp3", -1},
    {"mutagen/id3v1v2-combined.mp3", 6912 - 1152},
    {"mutagen/id3v22-test.mp3", 6912 - 1152},
    // WMA v2: FFmpeg's decoder drops two 2048-frame blocks at the start where one is
    // priming; the other is audio and kept.
    {"mutagen/issue_29.wma", 36864 + 2048},
    {"mutagen/lame-peak.mp3", 2717},
    {"mutagen/lame.mp3", 2717},
    {"mutagen/lame397v9short.mp3", 229},
    {"mutagen/multipage-setup.ogg", 182080},
    {"mutagen/multipagecomment.ogg", 162496},
    {"mutagen/no-tags.mp3", 2435},
    {"mutagen/silence-1.wma", 178176 + 2048},
    {"mutagen/silence-2.wma", 162496},
    {"mutagen/silence-2s-PCM-16000-08-ID3v23.wav", 32000},
    {"mutagen/silence-2s-PCM-16000-08-notags.wav", 32000},
    {"mutagen/silence-2s-PCM-44100-16-ID3v23.wav", 88200},
    {"mutagen/silence-3.wma", 162496},
    {"mutagen/silence-44-s-mpeg2.mp3", 88433},
    {"mutagen/silence-44-s-mpeg25.mp3", 44217},
    {"mutagen/silence-44-s-v1.mp3", 164736},
    {"mutagen/silence-44-s.mp3", 164736},
    {"mutagen/too-short.mp3", -1},
    {"mutagen/vbri.mp3", 19584 - 1152},
    {"mutagen/xing.mp3", 91008 - 1152},
    {"taglib/alaw.wav", 28400},
    {"taglib/ape-id3v1.mp3", 91008},
    {"taglib/ape-id3v2.mp3", 91008},
    {"taglib/ape.mp3", 91008},
    {"taglib/bladeenc.mp3", 156672},
    {"taglib/compressed_id3_frame.mp3", -1},
    {"taglib/compressed_id3_frame_invalid.mp3", -1},
    {"taglib/duplicate_id3v2.mp3", 5760},
    {"taglib/duplicate_tags.wav", 3675},
    {"taglib/empty.wav", 3675},
    {"taglib/empty_flac.oga", 163392},
    {"taglib/empty_vorbis.oga", 162496},
    {"taglib/excessive_alloc.mp3", -1},
    {"taglib/extended-header.mp3", -1},
    {"taglib/float64.wav", 4281},
    {"taglib/garbage.mp3", 21888},
    {"taglib/id3v22-tda.mp3", 40320 - 1152},
    {"taglib/infloop.wav", 14083},
    {"taglib/invalid-chunk.wav", -1},
    {"taglib/invalid-frames1.mp3", 17280},
    {"taglib/invalid-frames2.mp3", 13824},
    {"taglib/invalid-frames3.mp3", 8064 - 1152},
    {"taglib/itunes10.mp3", 0},
    {"taglib/lame_cbr.mp3", 19631 - 1152},
    {"taglib/lame_vbr.mp3", 8111 - 1152},
    {"taglib/lossless.wma", 156556},
    {"taglib/lowercase-fields.ogg", -1},
    {"taglib/mpeg2.mp3", 112367 - 576},
    {"taglib/multiplex.ogg", 96000},
    {"taglib/pcm_with_fact_chunk.wav", 3675},
    {"taglib/rare_frames.mp3", 19584 - 1152},
    {"taglib/real_example.wma", 0},
    {"taglib/rf64.wav", 2400},
    {"taglib/segfault.oga", -1},
    {"taglib/segfault.wav", -1},
    {"taglib/test.ogg", 162496},
    {"taglib/toc_many_children.mp3", 1199},
    {"taglib/uint8we.wav", 23493},
    {"taglib/w000.mp3", -1},
    {"taglib/zero-size-chunk.wav", 245},
};

void PrintTo(const CorpusRow& c, std::ostream* os) {
    *os << c.file;
}

class CorpusTest : public testing::TestWithParam<CorpusRow> {};

TEST_P(CorpusTest, OpensToTheRightLengthOrIsRefused) {
    const CorpusRow& row = GetParam();
    const QString path = QStringLiteral(SONDAVO_TEST_DATA "/corpus/") + QString::fromUtf8(row.file);
    ASSERT_TRUE(QFileInfo::exists(path));
    AudioFile file;
    file.OpenForRead(path, 0, 1);
    if (row.frames < 0) {
        EXPECT_LT(file.OpenResult(), 0);
        EXPECT_THROW(file.ReadSamples(10), AudioError);
        return;
    }
    ASSERT_EQ(file.OpenResult(), 0);
    const Frames length = file.LengthSamples();
    EXPECT_EQ(length, row.frames);
    const SampleBlock all = fixtures::readToEnd(file, 4000);
    const auto ch = static_cast<std::size_t>(file.Channels());
    ASSERT_EQ(all.size(), static_cast<std::size_t>(length) * ch);
    for (const Frames p : {length / 2, length / 7, length - 1, Frames{0}}) {
        if (p < 0)
            continue;
        ASSERT_EQ(file.SeekSamples(p), p);
        const SampleBlock got = file.ReadSamples(1500);
        ASSERT_EQ(got.size(), std::min<std::size_t>(1500, static_cast<std::size_t>(length - p)) * ch);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin() + static_cast<std::ptrdiff_t>(p * ch)))
            << "after seek to " << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusTest, testing::ValuesIn(kCorpus),
                         [](const testing::TestParamInfo<CorpusRow>& row) {
                             std::string n;
                             for (const char ch : std::string(row.param.file))
                                 n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return n;
                         });

} // namespace
