// The cut job as the window and the command line run it: the same rules for every
// format and for the lossless copy, checked on real files with independent tools.

#include "output/CutJob.h"

#include "audio/components/AudioFile.h"
#include "audio/components/AudioInformation.h"
#include "output/Fakes.h"
#include "support/Decoded.h"
#include "support/NullAudioFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace testing_support;

namespace {

constexpr int kRate = 44100;
constexpr std::int64_t kSourceFrames = 3 * kRate + 1234;
constexpr std::int64_t kHalfSecond = kRate / 2;
const QString kEncodedBy = QStringLiteral("Studio Encoder 1.0");
const QString kEncoderSettings = QStringLiteral("LAME 3.100 -V2 --some-switch");

// A Python that has mutagen, empty when there is none.
QString mutagenPython() {
    for (const QString& candidate : {QStringLiteral("python3"), QStringLiteral("/usr/bin/python3")}) {
        int status = -1;
        run(candidate, {"-c", "import mutagen"}, &status);
        if (status == 0)
            return candidate;
    }
    return {};
}

// Sources made once by independent encoders: a WAV of the test signal, an MP3 (lame)
// whose ID3v2 tag names its encoder (TENC) and encoder settings (TSSE), and an OGG Vorbis
// (oggenc). The MP3's tag is written with mutagen, where it is installed.
class Sources : public ::testing::Environment {
public:
    static QTemporaryDir* dir;
    static QString python;

    void SetUp() override {
        dir = new QTemporaryDir;
        ASSERT_TRUE(writeSignalWav(source("wav"), kRate, 2, kSourceFrames));
        for (const char* f : {"mp3", "ogg"})
            ASSERT_EQ(encodeWith(f, source("wav"), source(f)), QString()) << f;
        python = mutagenPython();
        if (python.isEmpty())
            return;
        int status = -1;
        run(python,
            {"-c",
             "import sys\nfrom mutagen.id3 import ID3, ID3NoHeaderError, TENC, TSSE\n"
             "try:\n    t = ID3(sys.argv[1])\nexcept ID3NoHeaderError:\n    t = ID3()\n"
             "t.add(TENC(encoding=3, text=[sys.argv[2]]))\n"
             "t.add(TSSE(encoding=3, text=[sys.argv[3]]))\n"
             "t.save(sys.argv[1])\n",
             source("mp3"), kEncodedBy, kEncoderSettings},
            &status);
        ASSERT_EQ(status, 0);
    }
    void TearDown() override { delete dir; }

    static QString source(const QString& format) { return dir->filePath("source." + format); }
};
QTemporaryDir* Sources::dir = nullptr;
QString Sources::python;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Sources);

// TENC and TSSE of an MP3's ID3v2 tag as mutagen reads them, one line each ("-" when absent).
QStringList encoderFields(const QString& path) {
    const QByteArray out =
        run(Sources::python, {"-c",
                              "import sys\nfrom mutagen.id3 import ID3\nt = ID3(sys.argv[1])\n"
                              "for k in ('TENC', 'TSSE'):\n    print(str(t[k]) if k in t else '-')\n",
                              path});
    return QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
}

// Length as the program's own reader gives it, -1 when it cannot open the file.
std::int64_t framesOf(const QString& path) {
    AudioFile reader;
    reader.OpenForRead(path, 0, 1);
    return reader.OpenResult() < 0 ? -1 : reader.LengthSamples();
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The writer of a cut, recording every file it was asked to open and whether it still
// existed when closed; `failAtBlock` makes that block's write fail.
class SpyWriter final : public NullAudioFile {
public:
    QStringList opened;
    int failAtBlock = -1;

    void OpenForWrite(const QString& path, int flags) override {
        opened << path;
        m_real.OpenForWrite(path, flags);
    }
    void OpenForWriteTo(int handle, const QString& path, int flags) override {
        opened << path;
        m_real.OpenForWriteTo(handle, path, flags);
    }
    void SetPcmFormat(int rate, int channels) override { m_real.SetPcmFormat(rate, channels); }
    void WriteSamples(const SampleBlock& block) override {
        if (m_blocks++ == failAtBlock)
            throw AudioError("Cannot write 'out': No space left on device");
        m_real.WriteSamples(block);
    }
    void CloseFile() override { m_real.CloseFile(); }
    void setWmaProfile(int profile) override { m_real.setWmaProfile(profile); }
    void SetMp3Encoder(const Mp3EncoderSettings& s) override { m_real.SetMp3Encoder(s); }
    void SetOggFormat(int rate, int channels, int kbps, int minKbps, int maxKbps,
                      std::int16_t quality) override {
        m_real.SetOggFormat(rate, channels, kbps, minKbps, maxKbps, quality);
    }
    void SetWavFormat(int rate, int channels, int bits) override {
        m_real.SetWavFormat(rate, channels, bits);
    }
    void SetFlacFormat(const FlacSettings& s) override { m_real.SetFlacFormat(s); }
    void SetOpusFormat(const OpusSettings& s) override { m_real.SetOpusFormat(s); }
    void SetM4aFormat(const M4aSettings& s) override { m_real.SetM4aFormat(s); }

private:
    AudioFile m_real;
    int m_blocks = 0;
};

struct Case {
    const char* name;
    const char* source;  // extension of the source
    const char* output;  // extension of the output
    OutputFormat format; // OutputFormat::Lossless for a copy
    const char* codec;   // ffprobe's codec_name of the output
    int rate;            // the output's rate
    int slack;           // frames the reader may find past the end: ASF (WMA) ends on whole codec frames
};

const Case kCases[] = {
    {"Mp3", "wav", "mp3", OutputFormat::Mp3, "mp3", kRate, 0},
    {"Wma", "wav", "wma", OutputFormat::Wma, "wmav2", kRate, 2048},
    {"Ogg", "wav", "ogg", OutputFormat::Ogg, "vorbis", kRate, 0},
    {"Wav", "mp3", "wav", OutputFormat::Wav, "pcm_s16le", kRate, 0},
    {"Flac", "wav", "flac", OutputFormat::Flac, "flac", kRate, 0},
    {"Opus", "wav", "opus", OutputFormat::Opus, "opus", 48000, 0},
    {"M4a", "wav", "m4a", OutputFormat::M4a, "aac", kRate, 0},
    {"LosslessMp3", "mp3", "mp3", OutputFormat::Lossless, "mp3", kRate, 0},
    {"LosslessOgg", "ogg", "ogg", OutputFormat::Lossless, "vorbis", kRate, 0},
    {"LosslessWav", "wav", "wav", OutputFormat::Lossless, "pcm_s16le", kRate, 0},
};

class CutJobRules : public ::testing::TestWithParam<Case> {
protected:
    QTemporaryDir out;
    AudioFile reader;
    SpyWriter writer;
    AudioInformation tags;

    CutRequest request(const QString& name = QStringLiteral("cut")) const {
        const Case& c = GetParam();
        CutRequest r;
        r.source = Sources::source(c.source);
        r.output = out.filePath(name + "." + c.output);
        r.lossless = c.format == OutputFormat::Lossless;
        r.settings.format = c.format;
        return r;
    }
    CutComponents components() { return {&reader, &writer, &tags}; }
};

TEST_P(CutJobRules, SavesTheRangeUpToTheSourceEndAndNothingElse) {
    CutRequest r = request();
    // Half a second in, to the end, whatever its length.
    r.begin = CutPoint::seconds(0.5);
    CutJob job(r, components());
    std::vector<int> seen;
    const CutReport report = job.run([&](int percent) { seen.push_back(percent); });
    ASSERT_EQ(report.result, CopyResult::Saved) << report.ErrorText.toStdString();
    const Case& c = GetParam();
    const auto expected = static_cast<std::int64_t>(
        std::llround(static_cast<double>(kSourceFrames - kHalfSecond) * c.rate / kRate));
    const std::int64_t got = framesOf(r.output);
    EXPECT_GE(got, expected);
    EXPECT_LE(got, expected + c.slack);
    EXPECT_TRUE(probe(r.output, "stream=codec_name").contains(QLatin1String(GetParam().codec)))
        << probe(r.output).toStdString();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // No temporary file and no scratch file stay beside it.
    EXPECT_EQ(entries(out.path()), QStringList{QFileInfo(r.output).fileName()});
}

TEST_P(CutJobRules, AnEndPastTheSourceIsRefusedNamingItsLength) {
    CutRequest r = request();
    r.begin = CutPoint::frames(100);
    r.end = CutPoint::frames(kSourceFrames + 1);
    const CutReport report = CutJob(r, components()).run();
    EXPECT_EQ(report.result, CopyResult::Failed);
    EXPECT_TRUE(report.ErrorText.contains(QStringLiteral("ends after %1 frames").arg(kSourceFrames)))
        << report.ErrorText.toStdString();
    EXPECT_TRUE(entries(out.path()).isEmpty()) << entries(out.path()).join(' ').toStdString();
}

TEST_P(CutJobRules, CancelAndFailureLeaveTheOldOutputAndNothingElse) {
    const CutRequest r = request();
    QFile old(r.output);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the file that was there");
    old.close();
    const auto unchanged = [&] {
        QFile f(r.output);
        return f.open(QIODevice::ReadOnly) && f.readAll() == "the file that was there" &&
               entries(out.path()) == QStringList{QFileInfo(r.output).fileName()};
    };

    // Stopped once the source is open, before anything is written.
    CutJob cancelled(r, components());
    const CutReport stopped = cancelled.run({}, [&](int, double, double) { cancelled.cancel(); });
    EXPECT_EQ(stopped.result, CopyResult::Cancelled);
    EXPECT_TRUE(unchanged()) << entries(out.path()).join(' ').toStdString();

    // The tags are the last thing written, after the whole audio.
    FakeTags failing;
    failing.failing = QStringList{"WriteInfo"};
    const CutReport failed = CutJob(r, {&reader, &writer, &failing}).run();
    EXPECT_EQ(failed.result, CopyResult::Failed);
    EXPECT_TRUE(failed.ErrorText.contains(QLatin1String("WriteInfo failed")))
        << failed.ErrorText.toStdString();
    EXPECT_TRUE(unchanged()) << entries(out.path()).join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Formats, CutJobRules, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A copy of an MP3's own frames is still its encoder's work: the fields naming the
// encoder and its settings stay. An encoded cut names this program instead.
TEST(CutJob, ALosslessCopyKeepsTheEncoderFieldsAnEncodedCutDoesNot) {
    if (Sources::python.isEmpty())
        GTEST_SKIP() << "mutagen (python3-mutagen) is not installed";
    ASSERT_EQ(encoderFields(Sources::source("mp3")), (QStringList{kEncodedBy, kEncoderSettings}));
    QTemporaryDir out;
    AudioFile reader, writer;
    AudioInformation tags;
    for (const bool lossless : {true, false}) {
        CutRequest r;
        r.source = Sources::source("mp3");
        r.output = out.filePath(lossless ? "copy.mp3" : "encoded.mp3");
        r.begin = CutPoint::frames(kRate);
        r.lossless = lossless;
        r.settings.format = lossless ? OutputFormat::Lossless : OutputFormat::Mp3;
        const CutReport report = CutJob(r, {&reader, &writer, &tags}).run();
        ASSERT_EQ(report.result, CopyResult::Saved) << report.ErrorText.toStdString();
        const QStringList fields = encoderFields(r.output);
        if (lossless)
            EXPECT_EQ(fields, (QStringList{kEncodedBy, kEncoderSettings}));
        else
            EXPECT_EQ(fields, (QStringList{"Sondavo", "-"}));
    }
}

// A WMA output is preceded by a pass on a scratch file beside it, which is gone at the
// end; no other format makes one.
TEST(CutJob, OnlyAWmaCutMakesAndRemovesTheScratchFile) {
    QTemporaryDir out;
    AudioFile reader;
    for (const OutputFormat format : {OutputFormat::Wma, OutputFormat::Mp3}) {
        SpyWriter writer;
        CutRequest r;
        r.source = Sources::source("wav");
        r.output = out.filePath(format == OutputFormat::Wma ? "cut.wma" : "cut.mp3");
        r.end = CutPoint::frames(kRate);
        r.settings.format = format;
        r.settings.copyTags = false;
        const CutReport report = CutJob(r, {&reader, &writer, nullptr}).run();
        ASSERT_EQ(report.result, CopyResult::Saved) << report.ErrorText.toStdString();
        const QString scratch = r.output + QStringLiteral("$.wav");
        EXPECT_EQ(writer.opened.contains(scratch), format == OutputFormat::Wma)
            << writer.opened.join(' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists(scratch));
    }
}

// A failing write in the middle of the audio keeps nothing either.
TEST(CutJob, AWriteThatFailsMidwayKeepsNothing) {
    QTemporaryDir out;
    AudioFile reader;
    SpyWriter writer;
    writer.failAtBlock = 1;
    CutRequest r;
    r.source = Sources::source("wav");
    r.output = out.filePath("cut.wav");
    r.settings.format = OutputFormat::Wav;
    const CutReport report = CutJob(r, {&reader, &writer, nullptr}).run();
    EXPECT_EQ(report.result, CopyResult::Failed);
    EXPECT_TRUE(report.ErrorText.contains(QLatin1String("No space left"))) << report.ErrorText.toStdString();
    EXPECT_TRUE(entries(out.path()).isEmpty()) << entries(out.path()).join(' ').toStdString();
}

// The window's way: the job on its worker, progress arriving there, Cancel from the
// user-interface thread; and a job destroyed while it runs stops and waits.
TEST(CutJob, RunsOnItsWorkerAndStopsWhenCancelledFromAnotherThread) {
    QTemporaryDir out;
    AudioFile reader, writer;
    AudioInformation tags;
    CutRequest r;
    r.source = Sources::source("wav");
    r.output = out.filePath("cut.ogg");
    r.settings.format = OutputFormat::Ogg;

    for (const bool cancel : {false, true}) {
        CutJob job(r, {&reader, &writer, &tags});
        std::atomic<int> reached{-1};
        std::atomic<bool> ended{false};
        job.start(
            [&](int percent) {
                reached = percent;
                // Held on the first block until the other thread has said stop.
                while (cancel && !job.cancelRequested())
                    std::this_thread::yield();
            },
            [&] { ended = true; });
        if (cancel) {
            while (reached.load() < 0)
                std::this_thread::yield();
            job.cancel();
        }
        job.wait();
        EXPECT_TRUE(ended.load());
        EXPECT_EQ(job.report().result, cancel ? CopyResult::Cancelled : CopyResult::Saved)
            << job.report().ErrorText.toStdString();
        EXPECT_EQ(entries(out.path()), cancel ? QStringList{} : QStringList{"cut.ogg"});
        QFile::remove(r.output);
    }

    // Destroyed while it runs: it stops after the block it is copying.
    {
        CutJob job(r, {&reader, &writer, &tags});
        job.start({}, {});
    }
    EXPECT_TRUE(entries(out.path()).isEmpty() || entries(out.path()) == QStringList{"cut.ogg"});
}

} // namespace
