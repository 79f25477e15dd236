// sondavo-cli at the edges, end to end on sources the tests craft: float samples that
// are no audio, parts shorter than one output frame, sources of six and eight
// channels, ringtones over the phone's limit, and Ogg files whose numbers lie. Every
// output is checked with the independent tools (ffprobe, ffmpeg, flac, opusdec).

#include "CliRun.h"
#include "support/Decoded.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace cli_testing;
using namespace testing_support;

namespace {

// Runs ffmpeg quietly with overwrite on, the given arguments and then `out` as the last argument.
// It counts as success only if the exit code is 0 and the file now exists. A run that fails to
// start leaves `code` at -1, so it reads as a failure.
bool ffmpegMakes(const QStringList& args, const QString& out) {
    int code = -1;
    run(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + args + QStringList{out}, &code);
    return code == 0 && QFileInfo::exists(out);
}

// A mono 32-bit float WAV at 44.1 kHz holding `samples` as they are.
bool writeFloatWav(const QString& path, const std::vector<float>& samples) {
    // Builds the whole file in memory, with every header number written little-endian by `put`.
    // `put` writes the low `bytes` bytes of `v`, lowest byte first.
    QByteArray data("RIFF");
    const auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            data.append(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    // This is the size of the data payload. The RIFF size just below adds 36 to it, which covers
    // the "WAVE" tag (4 bytes), the fmt chunk with its header (8 + 16) and the data chunk header
    // (8).
    const auto bytes = static_cast<std::uint32_t>(samples.size() * sizeof(float));
    put(36 + bytes, 4);
    data.append("WAVEfmt ");
    // These are the fmt fields in order: chunk size 16, format 3, one channel, 44100 frames per
    // second, a byte rate of 44100 × 4, a block of 4 bytes and 32 bits per sample.
    put(16, 4);
    put(3, 2); // IEEE float
    put(1, 2);
    put(44100, 4);
    put(44100 * 4, 4);
    put(4, 2);
    put(32, 2);
    data.append("data");
    put(bytes, 4);
    // Copies the floats' in-memory bytes unchanged, so NaN and infinity bit patterns reach the
    // file as they are.
    data.append(reinterpret_cast<const char*>(samples.data()), static_cast<qsizetype>(bytes));
    QFile f(path);
    // The file counts as written only if it opened and every byte of the buffer went out.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Each test gets its own temporary directory, and it is removed after the test. `leftovers` lists
// any file matching "*.part-*" in it, hidden files included, so a test can require that none
// remain after the CLI has run.
class EdgeCut : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList leftovers() const {
        return QDir(dir.path()).entryList({QStringLiteral("*.part-*")}, QDir::Files | QDir::Hidden);
    }
};

// Returns the largest absolute sample over all channels and frames. It is 0 for an empty decode.
float peak(const Decoded& d) {
    float p = 0;
    for (const float v : d.samples)
        p = std::max(p, std::fabs(v));
    return p;
}

TEST_F(EdgeCut, FloatSourcesWithNanInfinitiesAndHugeValuesAreCutToEveryFormat) {
    // One second of mono audio at 44.1 kHz.
    constexpr int kFrames = 44100;
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> mixed(kFrames), nans(kFrames, std::numeric_limits<float>::quiet_NaN()), huge(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        // This is a 440 Hz sine at half scale, so a clean sample never exceeds 0.5.
        const float tone = 0.5f * static_cast<float>(std::sin(2 * 3.14159265358979 * 440 * i / 44100.0));
        const float odd[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e10f};
        // In each block of 100 samples, the first four are NaN, +inf, -inf and 1e10 in that order.
        // For example, i = 201 takes odd[1], which is +inf, and i = 204 takes the tone.
        mixed[static_cast<std::size_t>(i)] = i % 100 < 4 ? odd[i % 100] : tone;
        // Alternates between +1e10 and -1e10 each sample, a square wave far past full scale.
        huge[static_cast<std::size_t>(i)] = i % 2 ? 1e10f : -1e10f;
    }
    // `maxPeak` bounds the decoded output for lossless formats. Lossy formats are allowed 1.5
    // times that bound in the check below.
    const struct {
        const char* name;
        const std::vector<float>* samples;
        float maxPeak; // of the decoded output
    } sources[] = {
        {"mixed", &mixed, 1.0f},
        {"nan", &nans, 0.01f}, // all silence
        {"huge", &huge, 1.0f},
    };
    // The lossy formats overshoot full scale somewhat where the source was clipped (Opus
    // by a quarter); values of 1e10 passed on made 4.4.
    const struct {
        const char* ext;
        bool lossless;
        // Opus output expects 48000 frames because the one-second 44.1 kHz source is checked at 48
        // kHz. MP3, WMA and M4A pad their length, so it is not compared.
        std::int64_t frames; // exact where the format keeps the length; 0 unchecked
    } formats[] = {
        {"mp3", false, 0},      {"wma", false, 0},       {"m4a", false, 0},      {"ogg", false, kFrames},
        {"opus", false, 48000}, {"flac", true, kFrames}, {"wav", true, kFrames},
    };
    // Each source is cut whole to each of the 7 formats. The output name carries the source and
    // the extension, for example "mixed-out.opus", so no run overwrites another.
    for (const auto& s : sources) {
        const QString source = path(QStringLiteral("%1.wav").arg(s.name));
        ASSERT_TRUE(writeFloatWav(source, *s.samples));
        for (const auto& f : formats) {
            const QString out = path(QStringLiteral("%1-out.%2").arg(s.name, f.ext));
            // No range is given, so the whole source is cut, and the output format follows the
            // extension of `out`.
            const Result r = cli({"cut", source, "-o", out});
            ASSERT_EQ(r.status, 0) << s.name << " to " << f.ext << ": " << r.err.toStdString();
            EXPECT_EQ(r.err, "") << s.name << " to " << f.ext;
            const Decoded d = decode(out);
            ASSERT_TRUE(d.ok) << s.name << " to " << f.ext << ": " << d.error.toStdString();
            // A frames value of 0 skips the exact length check.
            if (f.frames > 0) {
                EXPECT_EQ(d.frames(), f.frames) << s.name << " to " << f.ext;
            }
            // For example, "huge" to Opus may peak at up to 1.5, while "huge" to FLAC must stay at
            // 1.0 or below.
            EXPECT_LE(peak(d), f.lossless ? s.maxPeak : s.maxPeak * 1.5f) << s.name << " to " << f.ext;
        }
    }
    // Once all 21 cuts are done, no partial output may remain in the directory.
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

TEST_F(EdgeCut, APartShorterThanAnOutputFrameMakesAFileHoldingIt) {
    // At 192000 Hz, 0.00001 s is 1.92 samples, which gives the two-frame source.
    const QString source = path("one.wav");
    // Two frames at 192 kHz; the part is the first one alone.
    ASSERT_TRUE(ffmpegMakes(
        {"-f", "lavfi", "-i", "sine=f=1000:r=192000", "-t", "0.00001", "-c:a", "pcm_s16le"}, source));
    // Each output checked by a decoder that honours the format's length: opusdec its
    // pre-skip and end granule position, oggdec the Vorbis end, ffprobe the M4A track's
    // length (the ffmpeg tool plays its last AAC frame whole), flac its sample count.
    const struct {
        const char* ext;
        const char* codec;
        const char* tool;
    } cases[] = {{"opus", "opus", "opusdec"},
                 {"m4a", "aac", "ffprobe"},
                 {"flac", "flac", "flac"},
                 {"ogg", "vorbis", "oggdec"}};
    for (const auto& c : cases) {
        const QString out = path(QStringLiteral("one.%1").arg(c.ext));
        // `--end 1` ends the part after its first frame, so every output should hold exactly one
        // frame.
        const Result r = cli({"cut", source, "-o", out, "--end", "1"});
        ASSERT_EQ(r.status, 0) << c.ext << ": " << r.err.toStdString();
        // The probe output has one "key=value" line per field. The codec line must match exactly,
        // which proves the extension chose this codec.
        EXPECT_TRUE(probe(out, QStringLiteral("stream=codec_name"))
                        .split('\n')
                        .contains(QStringLiteral("codec_name=") + QLatin1String(c.codec)))
            << c.ext;
        ASSERT_TRUE(decode(out).ok) << c.ext;
        const QString tool = QLatin1String(c.tool);
        const QString wav = path(QStringLiteral("one-%1.wav").arg(c.ext));
        int code = -1;
        // For M4A the track's duration_ts must be exactly 1. No decode to WAV is made, because of
        // the AAC frame issue noted above.
        if (tool == QLatin1String("ffprobe")) {
            EXPECT_TRUE(
                probe(out, QStringLiteral("stream=duration_ts")).split('\n').contains("duration_ts=1"));
            continue;
        }
        // Each tool has its own argument order. opusdec takes input then output, oggdec puts `-o
        // wav` before the input, and flac uses `-d` to decode with `-s` for silence.
        if (tool == QLatin1String("opusdec"))
            run(tool, {"--quiet", out, wav}, &code);
        else if (tool == QLatin1String("oggdec"))
            run(tool, {"-Q", "-o", wav, out}, &code);
        else
            run(tool, {"-d", "-s", "-o", wav, out}, &code);
        ASSERT_EQ(code, 0) << c.tool;
        // The tool's own decode, reread by `decode`, must hold exactly one frame.
        EXPECT_EQ(decode(wav).frames(), 1) << c.tool;
    }
}

TEST_F(EdgeCut, FlacAsTheSourceKeepsEveryChannelExactly) {
    // Each row gives a source layout and sample format, any extra CLI options, and the channel
    // count and layout name that ffprobe must then report. The 5.1 source is expected to come out
    // named "5.1(side)".
    const struct {
        const char* layout;
        int channels;
        const char* sampleFormat;
        QStringList extra; // options after the defaults
        int outChannels;
        const char* outLayout;
    } cases[] = {
        {"5.1", 6, "pcm_s16le", {}, 6, "5.1(side)"},
        {"7.1", 8, "pcm_s24le", {}, 8, "7.1"},
        {"quad", 4, "pcm_s16le", {}, 4, "quad"},
        {"5.1", 6, "pcm_s16le", {"--flac-channels", "2"}, 2, "stereo"},
    };
    // `i` numbers the files of each row, so the two 5.1 rows do not share names. It is incremented
    // only once, in the output name.
    int i = 0;
    for (const auto& c : cases) {
        const QString source = path(QStringLiteral("surround%1.wav").arg(i));
        const QString out = path(QStringLiteral("surround%1.flac").arg(i++));
        // A tone of its own on each channel, so that a swap or a downmix shows.
        QString graph;
        // For two channels the graph becomes
        // "sine=f=200:d=1[c0];sine=f=350:d=1[c1];[c0][c1]join=inputs=2:channel_layout=…", with a
        // frequency 150 Hz higher per channel.
        for (int ch = 0; ch < c.channels; ++ch)
            graph += QStringLiteral("sine=f=%1:d=1[c%2];").arg(200 + 150 * ch).arg(ch);
        for (int ch = 0; ch < c.channels; ++ch)
            graph += QStringLiteral("[c%1]").arg(ch);
        // The `join` filter joins the labelled mono streams in label order into one stream of the
        // named layout.
        graph += QStringLiteral("join=inputs=%1:channel_layout=%2").arg(c.channels).arg(c.layout);
        ASSERT_TRUE(ffmpegMakes({"-filter_complex", graph, "-c:a", c.sampleFormat}, source)) << c.layout;
        const Result r = cli(QStringList{"cut", source, "-o", out} + c.extra);
        ASSERT_EQ(r.status, 0) << c.layout << ": " << r.err.toStdString();
        // Both fields come back as "key=value" lines, checked by exact match.
        const QStringList probed = probe(out, QStringLiteral("stream=channels,channel_layout")).split('\n');
        EXPECT_TRUE(probed.contains(QStringLiteral("channels=%1").arg(c.outChannels))) << c.layout;
        EXPECT_TRUE(probed.contains(QStringLiteral("channel_layout=%1").arg(c.outLayout))) << c.layout;
        int code = -1;
        // `flac -t` decodes the file and checks it, so exit code 0 means the stream is intact.
        run(QStringLiteral("flac"), {"-t", "-s", out}, &code);
        EXPECT_EQ(code, 0) << c.layout;
        // Only when the channel count is kept must the samples be identical. The stereo downmix
        // row checks only its layout.
        if (c.outChannels == c.channels) {
            // Both files are decoded to raw 32-bit little-endian on standard output. This lets 16-
            // and 24-bit sources compare byte for byte, order of channels included.
            const QStringList raw{"-v", "error", "-f", "s32le", "-"};
            const QByteArray want = run(QStringLiteral("ffmpeg"), QStringList{"-i", source} + raw);
            ASSERT_FALSE(want.isEmpty());
            // Equality here means the same samples in the same channel order and the same count.
            EXPECT_TRUE(run(QStringLiteral("ffmpeg"), QStringList{"-i", out} + raw) == want)
                << c.layout << ": the samples differ";
        }
    }
}

TEST_F(EdgeCut, ARingtoneOverFortySecondsIsWrittenWithAWarning) {
    const QString source = path("long.wav");
    // 41 seconds of mono 16-bit audio at 8 kHz, a low rate that keeps the file small.
    ASSERT_TRUE(ffmpegMakes({"-f", "lavfi", "-i", "sine=f=440:r=8000:d=41", "-ac", "1", "-c:a", "pcm_s16le"},
                            source));
    // The warning's number is the output's length with one decimal. The `late` row swaps 41.0 for
    // 40.5 because 0.5 s is cut from the start.
    const QString warning =
        QStringLiteral("sondavo-cli: warning: The ringtone is 41.0 seconds long: an iPhone "
                       "takes ringtones of at most 40 seconds; it is written all the same\n");
    // Each row gives an output name, extra options and the exact standard error expected. An empty
    // string means no warning at all.
    const struct {
        const char* out;
        QStringList extra;
        QString err;
    } cases[] = {
        {"whole.m4r", {}, warning},
        {"forty.m4r", {"--end", "40s"}, ""},
        {"whole.m4a", {}, ""},
        {"late.m4r", {"--begin", "0.5s"}, QString(warning).replace("41.0", "40.5")},
    };
    // In every row the cut succeeds and writes AAC, whether or not the warning is given. An .m4a
    // of the same length gets no warning.
    for (const auto& c : cases) {
        const QString out = path(c.out);
        const Result r = cli(QStringList{"cut", source, "-o", out} + c.extra);
        ASSERT_EQ(r.status, 0) << c.out << ": " << r.err.toStdString();
        // Standard error is compared in full, so the warning's wording and its final newline are
        // part of the check.
        EXPECT_EQ(r.err, c.err) << c.out;
        EXPECT_TRUE(probe(out, QStringLiteral("stream=codec_name")).contains("codec_name=aac")) << c.out;
    }
}

// Sets the last page's granule position of an Ogg file, with its checksum made good.
QByteArray withLastGranule(QByteArray ogg, std::int64_t granule) {
    // Finds the start of the last "OggS" page header. If there is none, the function returns an
    // empty array.
    const qsizetype page = ogg.lastIndexOf("OggS");
    if (page < 0)
        return {};
    // The granule position is at offset 6 of the page header and takes 8 bytes. It is copied in
    // host byte order.
    std::memcpy(ogg.data() + page + 6, &granule, 8);
    // The checksum field at offset 22 must be zero while the checksum is computed over the page.
    std::memset(ogg.data() + page + 22, 0, 4);
    const auto segments = static_cast<std::uint8_t>(ogg[page + 26]);
    // The page is 27 header bytes, plus one lacing byte per segment, plus the sum of the lacing
    // values. For example, 2 segments of 255 and 10 give 27 + 2 + 265 = 294 bytes.
    qsizetype size = 27 + segments;
    for (int i = 0; i < segments; ++i)
        size += static_cast<std::uint8_t>(ogg[page + 27 + i]);
    // This is the Ogg page CRC-32: initial value 0, most significant bit first, with no reflection
    // and no final XOR.
    std::uint32_t crc = 0;
    for (qsizetype i = 0; i < size; ++i) {
        // Each byte enters at the top of the register and is then shifted through bit by bit.
        crc ^= static_cast<std::uint32_t>(static_cast<std::uint8_t>(ogg[page + i])) << 24;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    // The checksum is written back at offset 22. The page now passes a CRC check while claiming a
    // false length.
    std::memcpy(ogg.data() + page + 22, &crc, 4);
    return ogg;
}

TEST_F(EdgeCut, OggNumbersThatLieAreNotBelieved) {
    const QString wav = path("tone.wav");
    const QString honest = path("honest.ogg");
    // Three seconds of mono at 44.1 kHz, 132300 frames, encoded to Vorbis below.
    ASSERT_TRUE(writeSignalWav(wav, 44100, 1, 3 * 44100));
    ASSERT_EQ(encodeWith(QStringLiteral("ogg"), wav, honest), "");
    QFile in(honest);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString lying = path("lying.ogg");
    QFile outFile(lying);
    ASSERT_TRUE(outFile.open(QIODevice::WriteOnly));
    // A granule of 2^62 claims an absurd length that no reader should report.
    outFile.write(withLastGranule(in.readAll(), std::int64_t{1} << 62));
    outFile.close();

    const Result info = cli({"info", "--json", lying});
    ASSERT_EQ(info.status, 0) << info.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(info.out.toUtf8()).object();
    // `info` must report about what the pages actually hold: at least 132300 frames and at most
    // 2048 more.
    const auto length = static_cast<std::int64_t>(json.value("length_samples").toDouble());
    EXPECT_GE(length, 3 * 44100);
    EXPECT_LE(length, 3 * 44100 + 2048);
    // The duration must follow from the length actually reported. For example, 132300 frames give
    // 3000 ms.
    EXPECT_EQ(json.value("duration_ms").toInteger(), std::llround(length * 1000.0 / 44100));
    // The cut holds what the pages hold.
    const QString out = path("lying-out.flac");
    const Result r = cli({"cut", lying, "-o", out});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The FLAC cut must have exactly the length that `info` reported.
    EXPECT_EQ(decode(out).frames(), length);

    // Links at 44.1 kHz then 48 kHz: refused, not played at the wrong speed.
    const QString wav48 = path("tone48.wav");
    const QString second = path("second.ogg");
    ASSERT_TRUE(writeSignalWav(wav48, 48000, 1, 48000));
    ASSERT_EQ(encodeWith(QStringLiteral("ogg"), wav48, second), "");
    // Joining the two files byte for byte makes a chained Ogg stream: a 3 s link at 44.1 kHz
    // followed by a 1 s link at 48 kHz.
    const QString chain = path("chain.ogg");
    QFile a(honest), b(second), c(chain);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && c.open(QIODevice::WriteOnly));
    // Reads both whole files and writes them one after the other.
    c.write(a.readAll() + b.readAll());
    c.close();
    const QString refusal =
        QStringLiteral("sondavo-cli: Cannot open 'chain.ogg': its sample rate changes inside "
                       "the file (chained streams of different rates)\n");
    // The cut must fail with exit code 1 and the one-line refusal. The message names the file by
    // its base name, not its full path.
    const Result cut = cli({"cut", chain, "-o", path("chain-out.ogg")});
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.err, refusal);
    // A refused cut leaves neither an output file nor a partial file behind.
    EXPECT_FALSE(QFileInfo::exists(path("chain-out.ogg")));
    const Result chainInfo = cli({"info", chain});
    EXPECT_EQ(chainInfo.status, 1);
    EXPECT_EQ(chainInfo.err, refusal);
    EXPECT_TRUE(leftovers().isEmpty());
}

} // namespace
