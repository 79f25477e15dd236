// FLAC, Opus and M4A output checked with decoders other than FFmpeg's library where
// they exist (flac, opusdec) and with the file's own length records: lossless FLAC,
// Opus's pre-skip and end granule, M4A's edit list and iTunSMPB comment.

#include "audio/components/AudioFile.h"
#include "support/Decoded.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Frames of the test signal rounded to `bits`-bit steps, so that a lossless output
// must give them back exactly.
std::vector<float> onSteps(std::int64_t first, int count, int rate, int channels, int bits) {
    std::vector<float> block = signalBlock(first, count, rate, channels);
    // The scale is 2 to the power bits - 1, e.g. 32768 at 16 bits, so each value lands on the
    // nearest multiple of 1/32768 and converts back to an integer with nothing lost.
    const double scale = std::ldexp(1.0, bits - 1);
    for (float& v : block)
        v = static_cast<float>(std::nearbyint(v * scale) / scale);
    return block;
}

// Only opens, sets the PCM format, writes and closes: any codec settings must already be on w.
// Samples go in one-second chunks of rate frames with the remainder last, e.g. 92807 frames at
// 44100 are written as 44100, 44100 and 4607.
void writeBlocks(AudioFile& w, const QString& path, int rate, int channels, std::int64_t frames,
                 const std::function<std::vector<float>(std::int64_t, int)>& block) {
    w.OpenForWrite(path, 0);
    w.SetPcmFormat(rate, channels);
    for (std::int64_t at = 0; at < frames; at += rate)
        w.WriteSamples(block(at, static_cast<int>(std::min<std::int64_t>(rate, frames - at))));
    w.CloseFile();
}

// The samples of a WAV file that a decoder wrote (16 or 24 bits, canonical header
// or not: the "data" chunk is looked up).
std::vector<std::int32_t> wavSamples(const QString& path, int bits) {
    // Returns an empty vector when the file can't be read or has no "data" tag.
    const QByteArray data = readAll(path);
    const qsizetype at = data.indexOf("data");
    std::vector<std::int32_t> samples;
    if (at < 0)
        return samples;
    const int bytes = bits / 8;
    // Skips the four-byte tag and the four-byte chunk size, then reads every whole sample up to
    // the end of the file.
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData()) + at + 8;
    const auto* end = reinterpret_cast<const unsigned char*>(data.constData()) + data.size();
    for (; p + bytes <= end; p += bytes) {
        std::int32_t v = 0;
        for (int b = 0; b < bytes; ++b)
            v |= static_cast<std::int32_t>(p[b]) << (8 * b);
        // Shifting up and back down sign-extends the little-endian value, e.g. 24-bit 0xFFFFFF
        // becomes -1.
        samples.push_back(v << (32 - bits) >> (32 - bits));
    }
    return samples;
}

// True when the tool is found on the executable search path, so tests that need an outside decoder
// can skip instead of failing.
bool have(const char* tool) {
    return !QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty();
}

struct FlacCase {
    const char* name;
    int rate, channels, bits, level;
};

// Skips the whole test when no flac command is installed.
TEST(FlacOutput, DecodesToExactlyTheSamplesGiven) {
    if (!have("flac"))
        GTEST_SKIP() << "no flac decoder";
    const FlacCase cases[] = {
        {"cd", 44100, 2, 16, 5},
        {"fastest mono", 48000, 1, 16, 0},
        {"24 bit smallest", 96000, 2, 24, 8},
    };
    for (const FlacCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString out = dir.filePath("out.flac");
        const std::int64_t frames = 2 * c.rate + 4607; // no whole number of FLAC blocks
        AudioFile w;
        // Level and bit depth come from the case; the two other settings stay zero in every case.
        w.SetFlacFormat({c.level, c.bits, 0, 0});
        // The same lambda feeds the writer and later rebuilds the expected samples, so both sides
        // see identical values.
        const auto block = [&](std::int64_t at, int n) { return onSteps(at, n, c.rate, c.channels, c.bits); };
        writeBlocks(w, out, c.rate, c.channels, frames, block);

        int code = -1;
        // Decodes quietly with flac, overwriting any earlier back.wav.
        run("flac", {"-d", "-s", "-f", out, "-o", dir.filePath("back.wav")}, &code);
        ASSERT_EQ(code, 0);
        const std::vector<std::int32_t> back = wavSamples(dir.filePath("back.wav"), c.bits);
        const std::vector<float> given = block(0, static_cast<int>(frames));
        ASSERT_EQ(back.size(), given.size());
        const double scale = std::ldexp(1.0, c.bits - 1);
        std::size_t differ = 0;
        // Given samples sit exactly on steps, so scaling and rounding gives the integer a lossless
        // decoder must return; any mismatch is counted.
        for (std::size_t i = 0; i < back.size(); ++i)
            differ += back[i] != static_cast<std::int32_t>(std::nearbyint(given[i] * scale));
        EXPECT_EQ(differ, 0u);
        // flac's test mode decodes the file and checks it against its header without writing
        // output.
        run("flac", {"-t", "-s", out}, &code);
        EXPECT_EQ(code, 0) << "the checksum in the header is wrong";
    }
}

TEST(FlacOutput, DeeperSamplesAreDitheredToSixteenBitsLikeWav) {
    QTemporaryDir dir;
    AudioFile w;
    // The 16-bit FLAC and 16-bit WAV settings are both set on the one writer, which then writes
    // both files from the same 24-bit-step signal.
    w.SetFlacFormat({5, 16, 0, 0});
    w.SetWavFormat(44100, 1, 16);
    const auto block = [](std::int64_t at, int n) { return onSteps(at, n, 44100, 1, 24); };
    writeBlocks(w, dir.filePath("out.flac"), 44100, 1, 44100, block);
    writeBlocks(w, dir.filePath("out.wav"), 44100, 1, 44100, block);
    const Decoded flac = decode(dir.filePath("out.flac"));
    const Decoded wav = decode(dir.filePath("out.wav"));
    ASSERT_EQ(flac.samples.size(), wav.samples.size());
    // Not plain rounding (the dither shows) yet never more than a step and a half off.
    std::size_t rounded = 0;
    const std::vector<float> given = block(0, 44100);
    for (std::size_t i = 0; i < given.size(); ++i) {
        // Each output sample is checked to lie within 1.5 sixteen-bit steps of the input, measured
        // by scaling the error by 32768.
        EXPECT_LE(std::abs(flac.samples[i] - given[i]) * 32768.0f, 1.5f) << i;
        // Counts samples that equal plain rounding to 16 bits; at least one must differ, showing
        // dither was applied.
        rounded += std::nearbyint(given[i] * 32768.0f) == flac.samples[i] * 32768.0f;
    }
    EXPECT_LT(rounded, given.size());
    // The same dither as the WAV writer's.
    EXPECT_EQ(flac.samples, wav.samples);
}

struct LengthCase {
    const char* name;
    int inRate, inChannels;
    std::int64_t frames;
    OpusSettings settings;
};

// Skips when opusdec is missing; otherwise each case is checked against opusdec, the project's
// decode helper and the OpusHead header.
TEST(OpusOutput, DecodersGiveTheSelectionsLengthAt48kHz) {
    if (!have("opusdec"))
        GTEST_SKIP() << "no opusdec";
    const LengthCase cases[] = {
        {"44.1 kHz stereo", 44100, 2, 2 * 44100 + 1234, {}},
        {"48 kHz, a frame and one", 48000, 2, 961, {}},
        {"8 kHz voice mono", 8000, 1, 8000 + 77, {16, true, 1}},
        {"shorter than the pre-skip", 44100, 1, 100, {64, false, 2}},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString out = dir.filePath("out.opus");
        AudioFile w;
        w.SetOpusFormat(c.settings);
        writeBlocks(w, out, c.inRate, c.inChannels, c.frames,
                    [&](std::int64_t at, int n) { return signalBlock(at, n, c.inRate, c.inChannels); });
        // The input length rescaled to 48 kHz and rounded to nearest, e.g. 89434 frames at 44100
        // give (89434 × 48000 + 22050) / 44100 = 97343.
        const std::int64_t expected = (c.frames * 48000 + c.inRate / 2) / c.inRate;
        int code = -1;
        run("opusdec", {"--quiet", "--rate", "48000", out, dir.filePath("back.wav")}, &code);
        ASSERT_EQ(code, 0);
        // opusdec counts samples, not frames, so the expected value is multiplied by the channel
        // count in the settings, not the input's.
        EXPECT_EQ(static_cast<std::int64_t>(wavSamples(dir.filePath("back.wav"), 16).size()),
                  expected * c.settings.channels)
            << "opusdec";
        const Decoded d = decode(out);
        EXPECT_EQ(d.frames(), expected) << "ffmpeg";
        EXPECT_EQ(d.channels, c.settings.channels);
        // The header's pre-skip is the encoder's delay, not zero.
        const QByteArray file = readAll(out);
        const qsizetype head = file.indexOf("OpusHead");
        ASSERT_GE(head, 0);
        // In OpusHead the eight-byte magic, a version byte and a channel-count byte come before
        // the 16-bit little-endian pre-skip at offset 10.
        EXPECT_EQ(qFromLittleEndian<quint16>(file.constData() + head + 10), 312);
    }
}

// The first edit of an MP4 file's edit list: media time and duration.
std::pair<std::int64_t, std::int64_t> firstEdit(const QByteArray& file) {
    // Returns {-1, -1} when no edit list is found; otherwise the first match of "elst" is taken as
    // the box.
    const qsizetype at = file.indexOf("elst");
    if (at < 0)
        return {-1, -1};
    // Past the tag are a version byte, three flag bytes and a four-byte entry count, so the first
    // entry begins at p + 8, with its duration first and its media time after.
    const char* p = file.constData() + at + 4;
    if (p[0] != 0) // version 1: 64-bit fields
        return {qFromBigEndian<qint64>(p + 16), qFromBigEndian<qint64>(p + 8)};
    return {qFromBigEndian<qint32>(p + 12), qFromBigEndian<quint32>(p + 8)};
}

TEST(M4aOutput, EditListAndGaplessCommentNameTheExactFrames) {
    const struct {
        const char* name;
        int inRate;
        std::int64_t frames;
        M4aSettings settings;
    } cases[] = {
        {"cd", 44100, 100000, {}},
        {"whole codec frames", 44100, 1024 * 20, {}},
        {"resampled mono", 48000, 48000 + 5, {96, 32000, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString out = dir.filePath("out.m4a");
        AudioFile w;
        w.SetM4aFormat(c.settings);
        writeBlocks(w, out, c.inRate, 2, c.frames,
                    [&](std::int64_t at, int n) { return signalBlock(at, n, c.inRate, 2); });
        // The input length rescaled to the output rate in the settings and rounded to nearest,
        // e.g. 48005 frames from 48000 to 32000 give 32003.
        const std::int64_t expected = (c.frames * c.settings.rate + c.inRate / 2) / c.inRate;
        const QByteArray file = readAll(out);
        const auto [mediaTime, duration] = firstEdit(file);
        EXPECT_EQ(mediaTime, 1024) << "the encoder's delay";
        EXPECT_EQ(duration, expected) << "in the movie's time scale, one tick a frame";

        const qsizetype smpb = file.indexOf("iTunSMPB");
        ASSERT_GE(smpb, 0);
        // The comment's value text is cut out, runs of whitespace are collapsed to single spaces,
        // and the text is split into hexadecimal fields: the second is the delay, the third the
        // padding, the fourth the frame count.
        const QList<QByteArray> fields = file.mid(smpb + 24, 12 * 9 + 8).simplified().split(' ');
        ASSERT_GE(fields.size(), 4);
        bool ok = false;
        EXPECT_EQ(fields[1].toLongLong(&ok, 16), 1024);
        const std::int64_t padding = fields[2].toLongLong(&ok, 16);
        EXPECT_EQ(fields[3].toLongLong(&ok, 16), expected);
        // E.g. 20480 frames with the 1024 delay fill 21504 = 21 codec frames, so padding must be 0
        // or 1024 to pass both this and the next check.
        EXPECT_EQ((1024 + expected + padding) % 1024, 0) << "delay, length and padding fill whole frames";
        EXPECT_LT(padding, 1024 + 1024);

        // FFmpeg starts on the first frame and plays the last codec frame whole.
        const Decoded d = decode(out);
        EXPECT_GE(d.frames(), expected);
        EXPECT_LT(d.frames(), expected + 1024);
        // bestLag must report zero lag, so the decoded start lines up with the signal written and
        // is not shifted by the encoder's delay.
        EXPECT_EQ(bestLag(d, 0, c.inRate, 2, 300), 0);
    }
}

// Each refused setting must throw AudioError; afterwards the writer must still write with its
// defaults.
TEST(NewFormats, SettingsTheWriterRefusesKeepThePreviousOnes) {
    AudioFile w;
    const std::function<void()> refused[] = {
        [&] { w.SetFlacFormat({9, 16, 0, 0}); },   [&] { w.SetFlacFormat({5, 20, 0, 0}); },
        [&] { w.SetFlacFormat({5, 16, 100, 0}); }, [&] { w.SetFlacFormat({5, 16, 0, 3}); },
        [&] { w.SetOpusFormat({5, false, 2}); },   [&] { w.SetOpusFormat({257, false, 2}); },
        [&] { w.SetOpusFormat({96, false, 0}); },  [&] { w.SetM4aFormat({31, 44100, 2}); },
        [&] { w.SetM4aFormat({160, 44000, 2}); },  [&] { w.SetM4aFormat({160, 44100, 3}); },
    };
    for (const auto& set : refused)
        EXPECT_THROW(set(), AudioError);
    // The defaults are still in force.
    QTemporaryDir dir;
    // By default FLAC keeps the input's 32000 Hz mono, Opus writes 48000 Hz stereo and M4A 44100
    // Hz stereo.
    for (const char* name : {"a.flac", "a.opus", "a.m4a"}) {
        writeBlocks(w, dir.filePath(name), 32000, 1, 32000,
                    [](std::int64_t at, int n) { return signalBlock(at, n, 32000, 1); });
        const Decoded d = decode(dir.filePath(name));
        const bool flac = QString(name).endsWith("flac");
        EXPECT_EQ(d.rate, flac ? 32000 : QString(name).endsWith("opus") ? 48000 : 44100) << name;
        EXPECT_EQ(d.channels, flac ? 1 : 2) << name;
    }
}

// The writer is opened and closed with no PCM format and no samples; the decoder must still accept
// the file and report zero frames.
TEST(NewFormats, AFlacAsTheSourceWithoutSamplesIsAValidEmptyFile) {
    // No block tells the rate: the file still opens and says it is empty.
    QTemporaryDir dir;
    AudioFile w;
    const QString out = dir.filePath("a.flac");
    w.OpenForWrite(out, 0);
    w.CloseFile();
    const Decoded d = decode(out);
    EXPECT_TRUE(d.ok) << d.error.toStdString();
    EXPECT_EQ(d.frames(), 0);
}

} // namespace
