// WMA 1 and 2 read on time: frame 0 of the reader is the first frame the encoder was
// given, for files from FFmpeg's encoders and for the program's own, compared with
// the signal the file was encoded from.

#include "audio/components/AudioFile.h"
#include "support/Decoded.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

struct WmaCase {
    const char* codec;
    int rate, channels;
    const char* bitrate;
    std::int64_t codecFrame; // the most padding the end may carry
};

void PrintTo(const WmaCase& c, std::ostream* os) {
    *os << c.codec << " " << c.rate << " Hz " << c.channels << " ch";
}

// Everything the reader gives, from frame 0.
Decoded readAll(AudioFile& reader) {
    Decoded d;
    d.rate = reader.SampleRate();
    d.channels = reader.Channels();
    d.samples = reader.ReadSamples(reader.LengthSamples() + 1);
    d.ok = true;
    return d;
}

class WmaTiming : public ::testing::TestWithParam<WmaCase> {};

TEST_P(WmaTiming, FrameZeroIsTheEncodersFirstAndTheLengthHoldsItAll) {
    const WmaCase& c = GetParam();
    QTemporaryDir dir;
    const QString master = dir.filePath("master.wav");
    const QString wma = dir.filePath("encoded.wma");
    const std::int64_t frames = 2 * c.rate + c.rate / 3 + 17;
    ASSERT_TRUE(writeSignalWav(master, c.rate, c.channels, frames));
    int code = -1;
    run("ffmpeg", {"-v", "error", "-y", "-i", master, "-c:a", c.codec, "-b:a", c.bitrate, wma}, &code);
    ASSERT_EQ(code, 0);

    AudioFile reader;
    reader.OpenForRead(wma, 0, 1);
    ASSERT_GE(reader.OpenResult(), 0);
    // ASF keeps no exact length: the end is padded to a whole codec frame.
    EXPECT_GE(reader.LengthSamples(), frames);
    EXPECT_LT(reader.LengthSamples(), frames + c.codecFrame);
    const Decoded d = readAll(reader);
    EXPECT_EQ(d.frames(), reader.LengthSamples());
    EXPECT_EQ(bestLag(d, 0, c.rate, c.channels, 3000), 0) << "the audio is shifted";
    EXPECT_GT(correlation(d, 0, c.rate, c.channels, 0), 0.9);

    // A seek lands on the same frames.
    const std::int64_t at = c.rate + 333;
    ASSERT_EQ(reader.SeekSamples(at, 3), at);
    const SampleBlock block = reader.ReadSamples(1000);
    ASSERT_EQ(block.size(), 1000u * static_cast<std::size_t>(c.channels));
    for (std::size_t i = 0; i < block.size(); ++i)
        ASSERT_NEAR(block[i], d.samples[static_cast<std::size_t>(at * c.channels) + i], 1e-6) << i;
}

const WmaCase kWmaCases[] = {
    {"wmav2", 44100, 2, "128k", 2048}, {"wmav1", 44100, 2, "128k", 2048}, {"wmav2", 48000, 2, "128k", 2048},
    {"wmav1", 48000, 2, "128k", 2048}, {"wmav2", 32000, 2, "64k", 2048},  {"wmav1", 32000, 2, "64k", 1024},
    {"wmav2", 22050, 1, "32k", 1024},  {"wmav1", 22050, 1, "32k", 1024},  {"wmav2", 16000, 1, "24k", 512},
    {"wmav1", 16000, 1, "24k", 512},
};

INSTANTIATE_TEST_SUITE_P(Encoders, WmaTiming, ::testing::ValuesIn(kWmaCases), [](const auto& p) {
    return std::string(p.param.codec) + "_" + std::to_string(p.param.rate);
});

// The program's own WMA, read back by the program, lines up with what went in.
TEST(WmaTiming, TheProgramsOwnOutputReadsBackOnTime) {
    for (const int profile : {8, 35}) { // 44.1 kHz stereo, 16 kHz mono
        QTemporaryDir dir;
        const QString path = dir.filePath("own.wma");
        AudioFile writer;
        writer.setWmaProfile(profile);
        writer.OpenForWrite(path, 0);
        const int rate = profile == 8 ? 44100 : 16000;
        const int channels = profile == 8 ? 2 : 1;
        writer.SetPcmFormat(rate, channels);
        const std::int64_t frames = 2 * rate + 555;
        for (std::int64_t at = 0; at < frames; at += rate)
            writer.WriteSamples(
                signalBlock(at, static_cast<int>(std::min<std::int64_t>(rate, frames - at)), rate, channels));
        writer.CloseFile();

        AudioFile reader;
        reader.OpenForRead(path, 0, 1);
        ASSERT_GE(reader.OpenResult(), 0) << profile;
        EXPECT_GE(reader.LengthSamples(), frames) << profile;
        EXPECT_LT(reader.LengthSamples(), frames + (rate == 16000 ? 512 : 2048)) << profile;
        const Decoded d = readAll(reader);
        EXPECT_EQ(bestLag(d, 0, rate, channels, 3000), 0) << profile;
        EXPECT_GT(correlation(d, 0, rate, channels, 0), 0.9) << profile;
    }
}

} // namespace
