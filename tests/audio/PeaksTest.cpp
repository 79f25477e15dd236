// The peaks of a source against a brute-force minimum and maximum of its decoded
// frames, the peak cache, and stopping the work when another source comes.

#include "AudioFixtures.h"
#include "audio/peaks/PeakBuilder.h"
#include "audio/peaks/PeakCache.h"
#include "audio/peaks/PeakData.h"
#include "audio/peaks/SampleWindowReader.h"
#include "support/NullAudioFile.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace fixtures;

// Factory handed to PeakBuilder and SampleWindowReader: each call makes a new AudioFile, so every
// build or window read opens its own reader and shares no position with another.
std::unique_ptr<IAudioFile> realReader() {
    return std::make_unique<AudioFile>();
}

// Waits (without a deadline: a hang is the fault) until `done` holds.
template <typename F> void waitFor(F done) {
    // Polls every 2 ms. Sleeping rather than spinning leaves the builder's thread time to run.
    while (!done())
        QThread::msleep(2);
}

// A whole source decoded into interleaved samples. frames() divides the sample count by the
// channel count, so 200000 samples in stereo give 100000 frames; channels must be set first,
// because a zero would divide by zero.
struct Decoded {
    int channels = 0;
    SampleBlock samples;
    Frames frames() const { return static_cast<Frames>(samples.size() / static_cast<std::size_t>(channels)); }
};

// The reference frames come from the same AudioFile decoder the builder uses, so for MP3 and OGG
// the two sides decode identical samples and can be compared exactly.
Decoded decodeAll(const QString& path) {
    AudioFile file;
    file.OpenForRead(path, 0, 1);
    Decoded d;
    d.channels = file.Channels();
    d.samples = readToEnd(file, 4096);
    return d;
}

// The quantized low and high of channel c over the 256-frame blocks overlapping
// [begin, end), straight from the samples.
std::pair<std::int16_t, std::int16_t> bruteForce(const Decoded& d, int c, Frames begin, Frames end) {
    // Rounds begin down to a block boundary: with 256-frame blocks, 37 becomes 0 and 300 becomes
    // 256.
    const Frames from = begin / PeakData::kPeakBlock * PeakData::kPeakBlock;
    // Rounds end up to the next block boundary and clamps it at the source length: 1037 becomes
    // 1280, and for the 100000-frame source a column past the end stops at 100000.
    const Frames to =
        std::min(d.frames(), (end + PeakData::kPeakBlock - 1) / PeakData::kPeakBlock * PeakData::kPeakBlock);
    // Starting at plus and minus infinity lets the first sample set both. Callers only ask for
    // begin below the length, so the loop always sees at least one sample.
    float lo = std::numeric_limits<float>::infinity();
    float hi = -lo;
    for (Frames i = from; i < to; ++i) {
        // Interleaved index: frame i, channel c. In stereo, frame 10 of channel 1 is sample 21.
        const float v = d.samples[static_cast<std::size_t>(i) * static_cast<std::size_t>(d.channels) +
                                  static_cast<std::size_t>(c)];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // Both sides are quantized, so the comparison is exact at the precision the peaks store rather
    // than a float equality.
    return {PeakData::quantizeLow(lo), PeakData::quantizeHigh(hi)};
}

// A fresh temporary folder for each test holds the sources and the cache folder. Every test
// therefore starts without cache entries, and all of it is removed when the test ends.
class PeaksTest : public testing::Test {
protected:
    QTemporaryDir dir;
    QString cacheFolder() const { return dir.filePath("cache"); }

    // A tone with a click, written as WAV and, when asked, encoded by an outside tool.
    QString makeSource(const QString& name, const Tone& tone, const QString& tool = {},
                       const QStringList& args = {}) {
        // The WAV is always written. With a tool, the last entry of args names the extension and
        // the rest are its arguments: for the lame case the output is name.mp3, and the arguments
        // become --quiet -b 128 followed by the WAV and the MP3 paths.
        const QString wav = dir.filePath(name + ".wav");
        EXPECT_TRUE(writeFile(wav, toneWav16(tone)));
        if (tool.isEmpty())
            return wav;
        const QString out = dir.filePath(name + "." + args.last());
        QStringList toolArgs = args.mid(0, args.size() - 1);
        toolArgs.replaceInStrings("{in}", wav);
        toolArgs.replaceInStrings("{out}", out);
        const ToolResult r = runTool(tool, toolArgs);
        // A failure is recorded, but the path is still returned so that the later assertions show
        // what went wrong.
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        return out;
    }

    // Starts the build, waits until the builder is idle, then requires an empty error. The result
    // may still be null, which callers assert on.
    std::shared_ptr<const PeakData> build(PeakBuilder& builder, const QString& path) {
        builder.start(path);
        waitFor([&] { return builder.idle(); });
        EXPECT_TRUE(builder.error().isEmpty()) << builder.error().toStdString();
        return builder.peaks();
    }
};

struct SourceCase {
    const char* name;
    Tone tone;
    const char* tool; // empty: the WAV itself
    QStringList args; // last entry: the extension
};

TEST_F(PeaksTest, ColumnsMatchTheDecodedFramesAtEveryZoom) {
    // Each case writes a source under its own name, so their files and cache entries never meet.
    const SourceCase cases[] = {
        // 100000 frames: the last 256-frame block holds 160 frames.
        {"wavStereo", {44100, 2, 100000, 5000}, "", {}},
        {"wavMono", {22050, 1, 70001, 69990}, "", {}},
        {"mp3", {44100, 2, 123457, 60000}, "lame", {"--quiet", "-b", "128", "{in}", "{out}", "mp3"}},
        {"ogg", {44100, 2, 90001, 1234}, "oggenc", {"-Q", "-q", "3", "-o", "{out}", "{in}", "ogg"}},
    };
    // Frames per column, from below one block to more than the whole source.
    const Frames zooms[] = {1, 100, 256, 1000, 4096 * 3 + 17, 65536, 1 << 20};
    for (const SourceCase& sc : cases) {
        SCOPED_TRACE(sc.name);
        const QString path = makeSource(sc.name, sc.tone, sc.tool, sc.args);
        // A new builder for each case, over the one cache folder of this test.
        PeakBuilder builder(realReader, PeakCache(cacheFolder()));
        const auto peaks = build(builder, path);
        ASSERT_TRUE(peaks);
        const Decoded d = decodeAll(path);
        // The peaks must cover exactly as many frames as the decoder delivers, for the compressed
        // sources too.
        ASSERT_EQ(peaks->length(), d.frames());
        ASSERT_EQ(peaks->channels(), sc.tone.channels);
        ASSERT_TRUE(peaks->complete());
        // The zooms run from below one block (1, 100) through exactly one block (256) and a width
        // that is no multiple of it (12305) to one column wider than any source (1048576).
        for (const Frames zoom : zooms) {
            SCOPED_TRACE(zoom);
            // Columns from an offset that is no multiple of a block, up to and past
            // the last partial column.
            for (Frames begin = zoom == 1 ? d.frames() - 300 : 37; begin < d.frames(); begin += zoom) {
                // The last column may run past the length; range must still answer, and bruteForce
                // clamps the same way.
                const Frames end = begin + zoom;
                for (int c = 0; c < d.channels; ++c) {
                    float lo = 0;
                    float hi = 0;
                    ASSERT_TRUE(peaks->range(c, begin, end, lo, hi));
                    const auto [wantLo, wantHi] = bruteForce(d, c, begin, end);
                    ASSERT_EQ(PeakData::quantizeLow(lo), wantLo) << "column at " << begin << " channel " << c;
                    ASSERT_EQ(PeakData::quantizeHigh(hi), wantHi)
                        << "column at " << begin << " channel " << c;
                }
            }
        }
        float lo = 0;
        float hi = 0;
        // A column that starts at the length holds no frame, so range reports false rather than
        // some value.
        EXPECT_FALSE(peaks->range(0, d.frames(), d.frames() + 100, lo, hi)) << "past the end";
        // The click stands out: the peaks hold the loudest sample of the source.
        EXPECT_TRUE(peaks->range(0, 0, d.frames(), lo, hi));
        EXPECT_GT(hi, 0.5F);
    }
}

TEST_F(PeaksTest, PartlyFilledPeaksAnswerOnlyWhatTheyHold) {
    PeakData peaks(1, 44100, 2000);
    // Each value is i/1000, so the highest sample of every block is its last one.
    std::vector<float> ramp(1000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i) / 1000.0F;
    peaks.append(ramp.data(), 1000);
    // Three whole blocks are closed; the fourth is still open.
    EXPECT_EQ(peaks.filledFrames(), 768);
    float lo = 0;
    float hi = 0;
    // A range running past the filled part still answers, from the closed blocks only: the highest
    // value is that of frame 767.
    ASSERT_TRUE(peaks.range(0, 0, 2000, lo, hi));
    EXPECT_EQ(PeakData::quantizeHigh(hi), PeakData::quantizeHigh(767 / 1000.0F));
    // A range that starts beyond the 768 filled frames has nothing to answer with.
    EXPECT_FALSE(peaks.range(0, 800, 2000, lo, hi));
    // finish closes the open 232-frame block, so frame 999 now counts.
    peaks.finish();
    EXPECT_TRUE(peaks.complete());
    ASSERT_TRUE(peaks.range(0, 0, 2000, lo, hi));
    EXPECT_EQ(PeakData::quantizeHigh(hi), PeakData::quantizeHigh(999 / 1000.0F));
}

TEST_F(PeaksTest, HoldsLessThanEightMegabytesForAnHourOfStereo) {
    // An hour is 158760000 frames, or 620157 blocks of 256 per channel. Under 8000000 bytes, that
    // leaves about 6.4 bytes per block and channel for all the levels together.
    const PeakData hour(2, 44100, 44100 * 3600);
    EXPECT_LE(hour.bytes(), 8u * 1000 * 1000);
}

TEST_F(PeaksTest, CacheEntryIsUsedUntilTheSourceChangesOrTheEntryIsDamaged) {
    const QString path = makeSource("cached", Tone{44100, 2, 50000, 100});
    PeakCache cache(cacheFolder());
    // Level 0 of the first build, which every later build must reproduce.
    std::vector<PeakPair> first;
    {
        PeakBuilder builder(realReader, cache);
        first = build(builder, path)->level(0);
        // The cache folder is still empty, so this build decodes.
        EXPECT_FALSE(builder.fromCache());
    }
    ASSERT_TRUE(QFile::exists(cache.entryPath(path)));

    // Compares lo and hi of every pair. Giving std::equal both ranges also fails when the lengths
    // differ.
    auto sameAsFirst = [&](const PeakData& p) {
        return std::equal(first.begin(), first.end(), p.level(0).begin(), p.level(0).end(),
                          [](PeakPair a, PeakPair b) { return a.lo == b.lo && a.hi == b.hi; });
    };
    // The steps run in order, and each change acts on the state the previous step left: after a
    // miss the builder writes a fresh entry, so the step after it expects a hit again.
    const struct {
        const char* name;
        std::function<void()> change;
        bool hit;
    } steps[] = {
        {"unchanged", [] {}, true},
        {"source touched",
         [&] {
             // Only the modification time moves, an hour back, and the contents stay the same. A
             // miss here therefore comes from the time alone. Qt needs the file open to set its
             // time.
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                       QFileDevice::FileModificationTime));
         },
         false},
        {"rebuilt entry", [] {}, true},
        {"entry damaged",
         [&] {
             // Flips one byte in the middle of the entry. XOR with a nonzero value always changes
             // the byte, and peek leaves the position in place, so the write lands on the byte
             // just read.
             QFile f(cache.entryPath(path));
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.seek(f.size() / 2);
             const char flip = static_cast<char>(f.peek(1).at(0) ^ 0x5a);
             f.write(&flip, 1);
         },
         false},
        {"entry truncated",
         [&] {
             QFile f(cache.entryPath(path));
             // Cuts the last 9 bytes off the entry.
             ASSERT_TRUE(f.resize(f.size() - 9));
         },
         false},
        {"entry empty",
         [&] {
             QFile f(cache.entryPath(path));
             ASSERT_TRUE(f.resize(0));
         },
         false},
        {"rebuilt again", [] {}, true},
    };
    // A new builder for each step, so fromCache speaks only of that build.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        PeakBuilder builder(realReader, cache);
        const auto peaks = build(builder, path);
        ASSERT_TRUE(peaks);
        EXPECT_EQ(builder.fromCache(), step.hit);
        EXPECT_TRUE(peaks->complete());
        // Whether read from the cache or rebuilt, the peaks must equal the first ones.
        EXPECT_TRUE(sameAsFirst(*peaks));
    }
    // Another source at the same place but of another length is not taken for it.
    ASSERT_TRUE(writeFile(path, toneWav16(Tone{44100, 2, 30000, 100})));
    PeakBuilder builder(realReader, cache);
    const auto peaks = build(builder, path);
    EXPECT_FALSE(builder.fromCache());
    EXPECT_EQ(peaks->length(), 30000);
}

// A source of silence that never runs short, counting its reads.
class EndlessSource final : public NullAudioFile {
public:
    // Holds a reference to the test's counter, so the test thread sees each read as it happens.
    explicit EndlessSource(std::atomic<int>& reads) : m_reads(reads) {}
    void OpenForRead(const QString&, int, int) override {}
    int OpenResult() const override { return 0; }
    // Long enough never to end while the test runs, and small enough to hold its peaks.
    Frames LengthSamples() const override { return Frames{1} << 31; }
    int SampleRate() const override { return 44100; }
    int Channels() const override { return 2; }
    int FrameSize() const override { return 2; }
    // Each read returns count frames of 0.25 in both channels and never comes up short. At 44100
    // Hz, 2^31 frames last about 13.5 hours, so the work only ends when it is stopped.
    SampleBlock ReadSamples(Frames count) override {
        ++m_reads;
        return SampleBlock(static_cast<std::size_t>(count) * 2, 0.25F);
    }
    void CloseFile() override {}

private:
    std::atomic<int>& m_reads;
};

TEST_F(PeaksTest, AnotherSourceStopsTheWorkInProgress) {
    std::atomic<int> reads{0};
    const QString real = makeSource("second", Tone{44100, 1, 20000, 10});
    const QString endless = dir.filePath("endless.wav");
    // The file only has to exist: EndlessSource ignores the path it is opened with.
    ASSERT_TRUE(writeFile(endless, "x"));
    PeakBuilder builder(
        [&]() -> std::unique_ptr<IAudioFile> {
            // The factory gives the endless source only while nothing has been read and no peaks
            // exist. After that it always gives a real AudioFile, including for the later starts
            // on the endless path.
            if (reads.load() == 0 && !builder.peaks())
                return std::make_unique<EndlessSource>(reads);
            return std::make_unique<AudioFile>();
        },
        PeakCache(cacheFolder()));
    builder.start(endless);
    // Stops waiting after four reads, or if the builder went idle. Idle would mean the endless
    // work ended, which the next assertion rejects with the builder's error.
    waitFor([&] { return reads.load() > 3 || builder.idle(); });
    ASSERT_FALSE(builder.idle()) << builder.error().toStdString();
    ASSERT_TRUE(builder.peaks());
    // Peaks are already visible while the work runs, and they are marked incomplete.
    EXPECT_FALSE(builder.peaks()->complete());

    // reads is above zero now, so the factory gives a real reader. Starting must stop the endless
    // work.
    builder.start(real);
    waitFor([&] { return builder.idle(); });
    const int readsAfter = reads.load();
    // After 50 ms, at most one read beyond the count seen at idle is allowed.
    QThread::msleep(50);
    // The first source is no longer read, and nothing of it reached the second.
    EXPECT_LE(reads.load(), readsAfter + 1);
    ASSERT_TRUE(builder.peaks());
    EXPECT_TRUE(builder.peaks()->complete());
    EXPECT_EQ(builder.peaks()->length(), 20000);
    EXPECT_EQ(builder.sourcePath(), real);
    // The endless source never completed, so it left no entry in the cache.
    EXPECT_FALSE(QFile::exists(builder.cache().entryPath(endless))) << "unfinished peaks are not cached";

    // Cancel while reading, then end the builder: neither waits for the whole source.
    builder.start(endless);
    // This start reads the one-byte file through a real AudioFile. cancel must leave the builder
    // idle at once, with no peaks, since idle is checked without waiting.
    builder.cancel();
    EXPECT_TRUE(builder.idle());
    EXPECT_FALSE(builder.peaks());
}

TEST_F(PeaksTest, SampleWindowHoldsExactlyTheFramesAsked) {
    const QString path = makeSource("window", Tone{44100, 2, 90000, 4321}, "lame",
                                    {"--quiet", "-b", "128", "{in}", "{out}", "mp3"});
    const Decoded d = decodeAll(path);
    // Uses the same factory as the builder, so the window and the reference decode alike.
    SampleWindowReader reader(realReader);
    reader.setSource(path);
    const struct {
        Frames begin;
        Frames end;
    } windows[] = {{4000, 4500}, {0, 10}, {d.frames() - 100, d.frames() + 100}, {50000, 50001}};
    for (const auto& w : windows) {
        SCOPED_TRACE(w.begin);
        // Each request replaces the previous window. The test waits for idle before reading it.
        reader.request(w.begin, w.end);
        waitFor([&] { return reader.idle(); });
        const auto window = reader.window();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->begin, w.begin);
        // A window past the end is clamped: the third one holds 100 frames, not 200.
        const Frames want = std::min(w.end, d.frames()) - w.begin;
        ASSERT_EQ(window->frames(), want);
        // Stereo, so each frame is two samples. The comparison is exact, starting at sample
        // begin*2 of the whole decode.
        for (Frames i = 0; i < want * 2; ++i)
            ASSERT_EQ(window->samples[static_cast<std::size_t>(i)],
                      d.samples[static_cast<std::size_t>(w.begin * 2 + i)])
                << "sample " << i;
    }
}

} // namespace
