// The whole cut over the real reader and writer: every source format into every
// output format, checked with the independent ffmpeg decoder.

#include "audio/components/AudioFile.h"
#include "audio/components/AudioInformation.h"
#include "output/CopySelection.h"
#include "output/EdgeFade.h"
#include "output/TagCopy.h"
#include "support/Decoded.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

using namespace testing_support;

namespace {

// The selection is kBegin = 55132 to kEnd = 165483, which is 110351 frames of the 264933-frame
// source; neither edge falls on a whole second.
constexpr int kRate = 44100;
constexpr std::int64_t kSourceFrames = 6 * kRate + 333;
constexpr std::int64_t kBegin = kRate + kRate / 4 + 7;
constexpr std::int64_t kEnd = kBegin + 2 * kRate + kRate / 2 + 101;

// Sources made once for all cases by independent encoders, and the selected stretch
// of each as the program's reader gives it: what the user heard and selected.
class Sources : public ::testing::Environment {
public:
    // Owned raw and created in SetUp, so the directory lives from before the first test to after
    // the last; it is static so the tests can reach it.
    static QTemporaryDir* dir;
    // Keyed by the source's extension; each entry holds the frames kBegin to kEnd that the
    // program's own reader gives for that source.
    static std::map<QString, Decoded> stretch;

    void SetUp() override {
        dir = new QTemporaryDir;
        const QString wav = dir->filePath("signal.wav");
        ASSERT_TRUE(writeSignalWav(wav, kRate, 2, kSourceFrames));
        for (const char* f : {"mp3", "ogg", "wma", "wav"}) {
            const QString path = source(f);
            // The case takes an empty result as success; any other text is shown as the failure.
            ASSERT_EQ(encodeWith(f, wav, path), QString());
            AudioFile reader;
            reader.OpenForRead(path, 0, 1);
            ASSERT_GE(reader.OpenResult(), 0) << f;
            Decoded& d = stretch[f];
            d.rate = reader.SampleRate();
            d.channels = reader.Channels();
            ASSERT_EQ(reader.SeekSamples(kBegin, 3), kBegin);
            d.samples = reader.ReadSamples(kEnd - kBegin);
            // ok is set only when the read returned the whole selection, frame for frame.
            d.ok = d.frames() == kEnd - kBegin;
            ASSERT_TRUE(d.ok) << f;
        }
    }
    void TearDown() override { delete dir; }

    static QString source(const QString& format) { return dir->filePath("source." + format); }
};
QTemporaryDir* Sources::dir = nullptr;
std::map<QString, Decoded> Sources::stretch;

// Registering during static initialisation makes gtest run Sources::SetUp once before any test and
// TearDown after all of them.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Sources);

// Correlation of the decoded output with the source's stretch, `lag` frames apart.
double lineUp(const Decoded& out, const Decoded& src, int lag = 0) {
    // Normalised cross-correlation: xy / sqrt(xx * yy) lies between -1 and 1 and ignores overall
    // gain. Output frame i is paired with source frame i + lag, and pairs outside the source are
    // skipped. Only the channels both have are compared, and silence on either side gives 0.
    double xy = 0, xx = 0, yy = 0;
    for (std::int64_t i = 0; i < out.frames(); ++i) {
        const std::int64_t j = i + lag;
        if (j < 0 || j >= src.frames())
            continue;
        for (int c = 0; c < std::min(out.channels, src.channels); ++c) {
            const double a = out.at(i, c), b = src.at(j, c);
            xy += a * b;
            xx += a * a;
            yy += b * b;
        }
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
}

struct Pair {
    const char* from;
    const char* to;
};

// gtest calls this to print a parameter in failure messages, for example "mp3 to ogg".
void PrintTo(const Pair& p, std::ostream* os) {
    *os << p.from << " to " << p.to;
}

class CutEveryFormat : public ::testing::TestWithParam<Pair> {};

TEST_P(CutEveryFormat, ExactLengthAndTheSourceStretch) {
    const Pair p = GetParam();
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("cut.") + p.to);
    AudioFile reader, writer;
    // The writer gets settings for all four formats, so whichever one the output name leads to is
    // fully set.
    writer.SetMp3Format(kRate, 192, 2);
    writer.SetOggFormat(kRate, 2, 128, 0, 0, 600);
    writer.SetWavFormat(kRate, 2, 16);
    writer.setWmaProfile(8); // 160 kbps, 44.1 kHz stereo
    std::vector<int> progress;
    const CopyReport r = CopySelection(
        reader, writer, Sources::source(p.from), out, kBegin, kEnd, [&](int v) { progress.push_back(v); },
        [] { return true; });
    ASSERT_EQ(r.result, CopyResult::Saved) << r.ErrorText.toStdString();
    EXPECT_EQ(progress.back(), 100);

    const Decoded d = decode(out);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rate, kRate);
    EXPECT_EQ(d.channels, 2);
    if (QString(p.to) == "wma") {
        // ASF keeps no length: the output ends on a whole codec frame of 2048.
        EXPECT_GE(d.frames(), kEnd - kBegin);
        EXPECT_LT(d.frames(), kEnd - kBegin + 2048);
    } else {
        EXPECT_EQ(d.frames(), kEnd - kBegin);
    }
    const Decoded& src = Sources::stretch[p.from];
    // A correlation above 0.97 allows for lossy coding but not for a different stretch of the
    // signal.
    EXPECT_GT(lineUp(d, src), 0.97) << "the output is not that stretch of the source";
    // Lined up to the frame: one frame either way correlates worse.
    EXPECT_GT(lineUp(d, src), lineUp(d, src, 1));
    EXPECT_GT(lineUp(d, src), lineUp(d, src, -1));
}

// Every source format into every output format: 4 x 4 = 16 pairs.
const Pair kPairs[] = {
    {"wav", "wav"}, {"wav", "mp3"}, {"wav", "ogg"}, {"wav", "wma"}, {"mp3", "wav"}, {"mp3", "mp3"},
    {"mp3", "ogg"}, {"mp3", "wma"}, {"ogg", "wav"}, {"ogg", "mp3"}, {"ogg", "ogg"}, {"ogg", "wma"},
    {"wma", "wav"}, {"wma", "mp3"}, {"wma", "ogg"}, {"wma", "wma"},
};

// The name joins the two extensions, for example {"wav", "mp3"} becomes "wavTomp3".
INSTANTIATE_TEST_SUITE_P(Cut, CutEveryFormat, ::testing::ValuesIn(kPairs),
                         [](const auto& i) { return std::string(i.param.from) + "To" + i.param.to; });

TEST(CutEndToEnd, SixteenBitWavToSixteenBitWavIsByteIdentical) {
    QTemporaryDir dir;
    const QString out = dir.filePath("cut.wav");
    AudioFile reader, writer;
    writer.SetWavFormat(kRate, 2, 16);
    const CopyReport r =
        CopySelection(reader, writer, Sources::source("wav"), out, kBegin, kEnd, nullptr, nullptr);
    ASSERT_EQ(r.result, CopyResult::Saved) << r.ErrorText.toStdString();
    QFile a(Sources::source("wav")), b(out);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray source = a.readAll(), cut = b.readAll();
    // Both files are taken to have a 44-byte header and 4 bytes a frame. The cut's data must
    // therefore equal the source bytes from 44 + 55132 * 4 = 220572, for 110351 * 4 = 441404
    // bytes.
    EXPECT_EQ(cut.mid(44), source.mid(44 + kBegin * 4, (kEnd - kBegin) * 4));
    EXPECT_EQ(cut.size(), 44 + (kEnd - kBegin) * 4);
}

TEST(CutEndToEnd, FailuresLeaveNoOutputAndAnIntactSource) {
    QTemporaryDir dir;
    const QString notAudio = dir.filePath("notes.mp3");
    {
        QFile f(notAudio);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("these are no MPEG frames");
    }
    AudioFile reader, writer;
    // A null progress and a null cancel check are accepted.
    const CopyReport bad =
        CopySelection(reader, writer, notAudio, dir.filePath("cut.mp3"), 0, 1000, nullptr, nullptr);
    EXPECT_EQ(bad.result, CopyResult::Failed);
    EXPECT_TRUE(bad.ErrorText.startsWith("Cannot open 'notes.mp3'")) << bad.ErrorText.toStdString();
    // Hidden files are listed too, so no temporary file may remain beside the input.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"notes.mp3"});

    const QString source = Sources::source("mp3");
    const QByteArray before = [&] {
        QFile f(source);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    if (QFileInfo::exists("/dev/full")) {
        // The name has no extension, so the format is given explicitly; the device is still
        // refused before anything is written to it.
        const CopyReport full = CopySelection(reader, writer, source, "/dev/full", kBegin, kEnd, nullptr,
                                              nullptr, IAudioFile::writeFlags(OutputFormat::Mp3));
        EXPECT_EQ(full.result, CopyResult::Failed);
        EXPECT_EQ(full.ErrorText, "Cannot write 'full': it is no regular file");
    }
    int blocks = 0;
    // The check answers true on the first call (blocks 1) and false on the second (blocks 2), so
    // the copy stops after its second block.
    const CopyReport cancelled = CopySelection(reader, writer, source, dir.filePath("cancelled.ogg"), 0,
                                               kSourceFrames, nullptr, [&] { return ++blocks < 2; });
    EXPECT_EQ(cancelled.result, CopyResult::Cancelled);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("cancelled.ogg")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"notes.mp3"});
    // Output equal to the source is refused; the check below shows the source bytes survive all of
    // the runs above.
    const CopyReport self = CopySelection(reader, writer, source, source, 0, 1000, nullptr, nullptr);
    EXPECT_EQ(self.result, CopyResult::Failed);
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

} // namespace

namespace {

// The tags of a source reach every output format and read back the same, Unicode
// included; the window and the command line copy them only into a finished output.
TEST(CutEndToEnd, TagsTravelIntoEveryFormat) {
    QTemporaryDir dir;
    const QString source = dir.filePath("tagged.mp3");
    // The tags are written into a copy, so the shared mp3 source stays untagged for the other
    // tests.
    ASSERT_TRUE(QFile::copy(Sources::source("mp3"), source));
    AudioInformation tags;
    tags.ReadInfo(source);
    tags.setTitle(QString::fromUtf8("Tïtle ♫ 題名"));
    tags.setArtist(QString::fromUtf8("Ärtist"));
    tags.setAlbum("Album");
    tags.setComment(QString::fromUtf8("Çomment"));
    tags.setGenre(17);
    tags.setYear(1999);
    tags.setTrack(7);
    tags.WriteInfo(source);

    for (const char* format : {"mp3", "ogg", "wav", "wma"}) {
        const QString out = dir.filePath(QStringLiteral("cut.") + format);
        AudioFile reader, writer;
        ASSERT_EQ(CopySelection(reader, writer, source, out, kBegin, kEnd, nullptr, nullptr).result,
                  CopyResult::Saved);
        AudioInformation info;
        TagValues values;
        // Tags are copied only after the cut has been saved, from the source into the finished
        // output.
        CopySourceTags(info, source, out, values);

        AudioInformation back;
        back.ReadInfo(out);
        EXPECT_EQ(back.Title(), QString::fromUtf8("Tïtle ♫ 題名")) << format;
        EXPECT_EQ(back.Artist(), QString::fromUtf8("Ärtist")) << format;
        EXPECT_EQ(back.Album(), "Album") << format;
        EXPECT_EQ(back.Comment(), QString::fromUtf8("Çomment")) << format;
        EXPECT_EQ(back.Genre(), 17) << format;
        EXPECT_EQ(back.Year(), 1999) << format;
        EXPECT_EQ(back.Track(), 7) << format;
        // An independent reader sees the title too, and the audio is still exact.
        const QString seen = probe(out, "format_tags=title:stream_tags=title");
        EXPECT_TRUE(seen.contains(QString::fromUtf8("Tïtle ♫ 題名"))) << format << ": " << seen.toStdString();
        const Decoded d = decode(out);
        if (QString(format) == "wma") {
            // Together with the other cases, a WMA output may run up to one codec frame long but
            // not past it.
            EXPECT_LT(d.frames() - (kEnd - kBegin), 2048);
        } else {
            EXPECT_EQ(d.frames(), kEnd - kBegin) << format;
        }
    }
}

} // namespace

namespace {

// Thirteen hours at 48 kHz: 2,246,400,000 frames, past what 32 bits count. The file is
// mostly a hole, so it costs no disk; its last minute holds a pattern that tells every
// frame apart.
constexpr int kLongRate = 48000;
// 13 * 3600 * 48000 = 2,246,400,000 frames; the 13ll keeps the product in 64 bits.
constexpr std::int64_t kLongFrames = 13ll * 3600 * kLongRate;
// The tail of 60 seconds is 2,880,000 frames.
constexpr std::int64_t kLongTail = 60 * kLongRate;

TEST(LongSource, PastTwoToThe31FramesTheLengthSeeksAndCutsAreExact) {
    QTemporaryDir dir;
    const QString source = dir.filePath("long.wav");
    ASSERT_TRUE(writeLongSparseWav(source, kLongRate, kLongFrames, kLongTail));
    // Maps a tail byte to a float sample: 128 gives 0, 0 gives -1 and 255 gives about 0.992.
    const auto expected = [](std::int64_t frame) { return (longTailByte(frame) - 128) / 128.0f; };

    AudioFile reader;
    reader.OpenForRead(source, 0, 1);
    ASSERT_GE(reader.OpenResult(), 0);
    // The length must come back whole, not cut to 32 bits.
    EXPECT_EQ(reader.LengthSamples(), kLongFrames);
    // The seeks land at the start of the tail, 12345 frames before the end and 100 before the end,
    // where only 100 frames remain to be read.
    for (const std::int64_t at : {kLongFrames - kLongTail, kLongFrames - 12345, kLongFrames - 100}) {
        ASSERT_EQ(reader.SeekSamples(at, 3), at);
        const SampleBlock block = reader.ReadSamples(1000);
        // The source is mono, so samples equal frames; near the end the count is the smaller of
        // 1000 and what is left.
        ASSERT_EQ(static_cast<std::int64_t>(block.size()), std::min<std::int64_t>(1000, kLongFrames - at));
        for (std::size_t i = 0; i < block.size(); ++i)
            ASSERT_EQ(block[i], expected(at + static_cast<std::int64_t>(i))) << "frame " << at + i;
    }
    // A seek past the end stops at the end, and a read there returns nothing.
    EXPECT_EQ(reader.SeekSamples(kLongFrames + 5, 3), kLongFrames);
    EXPECT_TRUE(reader.ReadSamples(10).empty());
    // The reader is closed here because CopySelection opens it again itself.
    reader.CloseFile();

    // The last five seconds, into a 16-bit WAV that holds the 8-bit values exactly.
    const QString out = dir.filePath("end.wav");
    AudioFile writer;
    writer.SetWavFormat(kLongRate, 1, 16);
    // begin is 240000 frames before the end, so the cut ends exactly on the source's last frame.
    const std::int64_t begin = kLongFrames - 5 * kLongRate;
    const CopyReport r = CopySelection(reader, writer, source, out, static_cast<double>(begin),
                                       static_cast<double>(kLongFrames), nullptr, nullptr);
    ASSERT_EQ(r.result, CopyResult::Saved) << r.ErrorText.toStdString();
    AudioFile back;
    back.OpenForRead(out, 0, 1);
    ASSERT_EQ(back.LengthSamples(), 5 * kLongRate);
    const SampleBlock cut = back.ReadSamples(5 * kLongRate);
    ASSERT_EQ(static_cast<std::int64_t>(cut.size()), 5 * kLongRate);
    for (std::size_t i = 0; i < cut.size(); ++i)
        ASSERT_EQ(cut[i], expected(begin + static_cast<std::int64_t>(i))) << "frame " << i;
}

} // namespace

namespace {

// Fades through the real writers: the decoded output against the source's stretch
// times the curve, for each output format and a range of fade lengths.
struct FadeCase {
    const char* to;
    std::int64_t in, out;
};

void PrintTo(const FadeCase& c, std::ostream* os) {
    *os << c.to << " in " << c.in << " out " << c.out;
}

class FadeEveryFormat : public ::testing::TestWithParam<FadeCase> {};

// RMS of `d` over frames [from, to), or of the expected faded source when `curve`.
double level(const Decoded& d, std::int64_t from, std::int64_t to, const EdgeFade* curve = nullptr) {
    double sum = 0;
    for (std::int64_t i = from; i < to; ++i)
        for (int c = 0; c < d.channels; ++c) {
            const double v = d.at(i, c) * (curve ? curve->Gain(i) : 1.0);
            sum += v * v;
        }
    // An empty or reversed range gives 0 instead of dividing by zero.
    return to > from ? std::sqrt(sum / static_cast<double>((to - from) * d.channels)) : 0;
}

TEST_P(FadeEveryFormat, TheOutputIsTheStretchTimesTheCurve) {
    const FadeCase p = GetParam();
    // 110351 frames, the same selection as the plain cuts.
    const std::int64_t total = kEnd - kBegin;
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("faded.") + p.to);
    AudioFile reader, writer;
    writer.SetMp3Format(kRate, 192, 2);
    writer.SetOggFormat(kRate, 2, 128, 0, 0, 600);
    writer.SetWavFormat(kRate, 2, 16);
    writer.setWmaProfile(8);
    const CopyReport r =
        CopySelection(reader, writer, Sources::source("wav"), out, kBegin, kEnd, nullptr, nullptr, 0, {},
                      {FadeLength::frames(static_cast<double>(p.in)),
                       FadeLength::frames(static_cast<double>(p.out)), false});
    ASSERT_EQ(r.result, CopyResult::Saved) << r.ErrorText.toStdString();

    const Decoded d = decode(out);
    ASSERT_TRUE(d.ok);
    const Decoded& src = Sources::stretch["wav"];
    // The curve is built with the same length and fade lengths that the cut was given.
    const EdgeFade curve(total, p.in, p.out, 2);
    if (QString(p.to) == "wma") {
        EXPECT_GE(d.frames(), total);
        EXPECT_LT(d.frames(), total + 2048);
    } else {
        EXPECT_EQ(d.frames(), total) << "a fade changed the length";
    }
    if (QString(p.to) == "wav") {
        // Exact up to the 16-bit writer's rounding: half a step, plus its triangular
        // dither of up to one step where a value falls between steps.
        double worst = 0;
        for (std::int64_t i = 0; i < total; ++i)
            for (int c = 0; c < 2; ++c)
                worst = std::max(worst, std::abs(d.at(i, c) - src.at(i, c) * curve.Gain(i)) * 32768.0);
        EXPECT_LE(worst, 1.5) << "steps of 16 bits away from the faded source";
        return;
    }
    // Lossy: the shape matches the faded source, and so does the level in each tenth
    // of each fade (to within 1.5 dB, or a hair of the full level near silence).
    Decoded expected = src;
    for (std::int64_t i = 0; i < total; ++i)
        for (int c = 0; c < 2; ++c)
            expected.samples[static_cast<std::size_t>(i * 2 + c)] *= static_cast<float>(curve.Gain(i));
    EXPECT_GT(lineUp(d, expected), 0.97);
    const double full = level(src, 0, total);
    // The fade-in covers frames 0 to p.in and the fade-out the last p.out frames.
    for (const auto& [from, length] : {std::pair{std::int64_t{0}, p.in}, std::pair{total - p.out, p.out}}) {
        // A fade shorter than 4410 frames is not split, so each tenth is at least 441 frames,
        // which is 10 ms at 44.1 kHz.
        for (int part = 0; part < 10 && length >= 10 * 441; ++part) {
            const std::int64_t a = from + length * part / 10, b = from + length * (part + 1) / 10;
            const double want = level(src, a, b, &curve), got = level(d, a, b);
            // 19% of the expected level is about 1.5 dB. Near silence, 2% of the full level takes
            // over: for want 0.01 and full 0.5 the margin is 0.01, not 0.0019.
            EXPECT_NEAR(got, want, std::max(want * 0.19, full * 0.02)) << "frames " << a << " to " << b;
        }
    }
}

constexpr std::int64_t kTotal = kEnd - kBegin;
// Only WAV covers the edge lengths: none, one frame, overlapping fades over the whole cut, and a
// fade-in one frame short of it. The lossy formats get a half-second and a one-second fade, and
// full-length fades.
const FadeCase kFades[] = {
    {"wav", 0, 0},           {"wav", 1, 1},           {"wav", 220, 220},         {"wav", 4410, 0},
    {"wav", 0, 44100},       {"wav", kTotal, kTotal}, {"wav", kTotal - 1, 3000}, {"mp3", 22050, 44100},
    {"mp3", kTotal, kTotal}, {"ogg", 22050, 44100},   {"ogg", kTotal, kTotal},   {"wma", 22050, 44100},
    {"wma", kTotal, kTotal},
};

// For example {"wav", 220, 220} is named "wavIn220Out220".
INSTANTIATE_TEST_SUITE_P(Cut, FadeEveryFormat, ::testing::ValuesIn(kFades), [](const auto& i) {
    return std::string(i.param.to) + "In" + std::to_string(i.param.in) + "Out" + std::to_string(i.param.out);
});

} // namespace

namespace {

// The one tag write of a cut, into the containers other outputs of the program use
// (FLAC, Opus, MP4), read back with mutagen: the pictures and further fields of a
// tagged source arrive there as well.
TEST(CutEndToEnd, TheTagWriteServesFlacOpusAndMp4Outputs) {
    // The first of python3 on the PATH or /usr/bin/python3 that can import mutagen is used; with
    // neither, the test is skipped.
    const QString python = [] {
        for (const QString& candidate : {QStringLiteral("python3"), QStringLiteral("/usr/bin/python3")}) {
            int status = -1;
            run(candidate, {"-c", "import mutagen"}, &status);
            if (status == 0)
                return candidate;
        }
        return QString();
    }();
    if (python.isEmpty())
        GTEST_SKIP() << "mutagen (python3-mutagen) is not installed";
    QTemporaryDir dir;
    const QString png = dir.filePath("cover.png"), source = dir.filePath("tagged.ogg");
    // ffmpeg's lavfi source makes a single 32x32 PNG frame to serve as the picture.
    run("ffmpeg",
        {"-v", "error", "-f", "lavfi", "-i", "color=c=0x336699:s=32x32:d=1", "-frames:v", "1", png});
    ASSERT_TRUE(QFileInfo::exists(png));
    ASSERT_EQ(encodeWith("ogg", Sources::source("wav"), source), QString());
    int status = -1;
    // The tag probe script writes the fields and pictures into the source; the checks below
    // compare against that result.
    run(python, {SONDAVO_TAG_PROBE, "write", source, png}, &status);
    ASSERT_EQ(status, 0);

    for (const char* format : {"flac", "opus", "m4a"}) {
        const QString out = dir.filePath(QStringLiteral("part.") + format);
        // "-t 1" keeps one second and "-map_metadata -1" drops all metadata, so the only tags an
        // output has come from CopySourceTags.
        run("ffmpeg", {"-v", "error", "-i", Sources::source("wav"), "-t", "1", "-map_metadata", "-1", out},
            &status);
        ASSERT_EQ(status, 0) << format;
        AudioInformation info;
        TagValues values;
        CopySourceTags(info, source, out, values);
        const QJsonObject tags =
            QJsonDocument::fromJson(run(python, {SONDAVO_TAG_PROBE, "read", out})).object();
        const QJsonArray pictures = tags["pictures"].toArray();
        ASSERT_GE(pictures.size(), 1) << format;
        EXPECT_EQ(pictures[0].toObject()["type"].toInt(), 3) << format;
        EXPECT_EQ(pictures[0].toObject()["mime"].toString(), "image/png") << format;
        // MP4 cover art keeps one type and no description; the others keep both pictures.
        if (QLatin1String(format) != "m4a") {
            // FLAC and Opus keep both pictures of the source, and the first one keeps its
            // description.
            EXPECT_EQ(pictures.size(), 2) << format;
            EXPECT_EQ(pictures[0].toObject()["description"].toString(), QString::fromUtf8("Cövèr")) << format;
        }
        const QJsonObject fields = tags["fields"].toObject();
        const auto value = [&](const char* key) {
            return fields[QLatin1String(key)].toArray().first().toString();
        };
        EXPECT_EQ(value("TITLE"), "Source Title") << format;
        EXPECT_EQ(value("ALBUMARTIST"), QString::fromUtf8("Various Ärtists")) << format;
        EXPECT_EQ(value("COMPOSER"), "Comp Oser") << format;
        EXPECT_EQ(value("MUSICBRAINZ_ALBUMID"), "0b4e8e9c-1f6c-4a5e-9d3e-2b7c6a1f0e11") << format;
        EXPECT_EQ(value("ENCODEDBY"), "Sondavo") << format;
        // The REPLAYGAIN_TRACK_GAIN field is not among the fields that reach any of the three
        // outputs.
        EXPECT_FALSE(fields.contains("REPLAYGAIN_TRACK_GAIN")) << format;
    }
}

} // namespace
