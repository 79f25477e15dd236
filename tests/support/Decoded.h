#pragma once

// Test helpers: decoding a file with the independent ffmpeg/ffprobe tools, a known
// test signal, and measures that compare the two.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace testing_support {

struct Decoded {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples; // interleaved
    bool ok = false;
    QString error;

    std::int64_t frames() const {
        return channels ? static_cast<std::int64_t>(samples.size()) / channels : 0;
    }
    float at(std::int64_t frame, int channel) const {
        return samples[static_cast<std::size_t>(frame * channels + channel)];
    }
};

// Runs a program; returns its standard output, or an empty array when it failed.
QByteArray run(const QString& program, const QStringList& args, int* exitCode = nullptr);

// What ffprobe says about the first audio stream: codec_name, sample_rate, channels,
// bit_rate ... as key=value text.
QString probe(const QString& path,
              const QString& entries = QStringLiteral("stream=codec_name,sample_rate,channels,bit_rate"));

// Decodes with the ffmpeg command line to 32-bit float at the file's own rate. For
// WMA 1 and 2 the decoder's one codec frame of priming is dropped, and no more, so
// that frame 0 is the encoder's first input frame.
Decoded decode(const QString& path);

// A test tone that tells time and channels apart: a few sines below 3.5 kHz (so an
// 8 kHz output keeps them) under a slow, irregular envelope; the right channel
// differs from the left. Value at `t` seconds.
float signal(double t, int channel);

// Interleaved frames [first, first + count) of signal() at `rate`.
std::vector<float> signalBlock(std::int64_t first, int count, int rate, int channels);

// Normalised correlation of decoded channel `channel` against the expected signal
// (mean of both channels for a mono output of a stereo signal), starting `lag` frames
// late in the decoded audio.
double correlation(const Decoded& d, std::int64_t sourceFirstFrame, int sourceRate, int sourceChannels,
                   int channel, int lag = 0);

// The lag in [-range, range] with the best correlation.
int bestLag(const Decoded& d, std::int64_t sourceFirstFrame, int sourceRate, int sourceChannels, int range);

} // namespace testing_support

namespace testing_support {

// Writes the test signal as a 16-bit WAV file (`frames` frames from frame 0).
bool writeSignalWav(const QString& path, int rate, int channels, std::int64_t frames);

// A long 8-bit mono WAV of `frames` frames that takes almost no disk space: all but its
// last `tailFrames` frames are a hole in the file (read as zero bytes); frame f of the
// tail holds the byte longTailByte(f). Past 2^31 frames it shows whether positions and
// lengths are held in 64 bits.
bool writeLongSparseWav(const QString& path, int rate, std::int64_t frames, std::int64_t tailFrames);
inline std::uint8_t longTailByte(std::int64_t frame) {
    return static_cast<std::uint8_t>((frame * 7 + frame / 251) & 0xFF);
}

// Makes a source in another format from a WAV with an independent encoder: "mp3"
// (lame), "ogg" (oggenc), "wma" (ffmpeg's wmav2), "wav" (a copy). Empty on success,
// else what went wrong.
QString encodeWith(const QString& format, const QString& wav, const QString& out);

} // namespace testing_support
