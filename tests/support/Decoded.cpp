/*
 * Helpers for end-to-end audio tests, which write a known test tone to WAV, encode it with outside
 * tools, decode the result with ffmpeg and measure how well it matches the tone. run() starts each
 * tool and collects its standard output, and decode() turns ffmpeg's float WAV output into an
 * interleaved Decoded. correlation() and bestLag() rebuild the expected tone at each decoded
 * frame's time, so outputs at another rate or channel count can still be compared.
 * writeLongSparseWav() builds a huge 8-bit WAV that is mostly an unwritten hole in the file.
 */
#include "support/Decoded.h"

#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#if defined(__SANITIZE_THREAD__)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#endif

namespace testing_support {

#if defined(__SANITIZE_THREAD__)
// Under ThreadSanitizer a tool is started with fork() and exec: QProcess starts its
// children with a clone the sanitizer does not see, which leaves the parent's thread
// state broken and every later lock unseen (reported as races that are none).
QByteArray run(const QString& program, const QStringList& args, int* exitCode) {
    // The argument strings live in `words` for the whole call, because `argv` holds only pointers
    // into their buffers.
    std::vector<QByteArray> words{program.toLocal8Bit()};
    for (const QString& a : args)
        words.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) {
        if (exitCode)
            *exitCode = -1;
        return {};
    }
    // If fork fails, `child` is -1, and the `child > 0` guards below skip the read loop and
    // waitpid, so the caller gets empty output and -1.
    const pid_t child = fork();
    if (child == 0) {
        // In the child, standard input and standard error go to /dev/null, and standard output
        // goes to the pipe's write end.
        const int none = open("/dev/null", O_RDWR);
        dup2(none, 0);
        dup2(none, 2);
        dup2(out[1], 1);
        close(out[0]);
        execvp(argv[0], argv.data());
        // Only reached when execvp fails; the parent reads exit status 127 as -1.
        _exit(127);
    }
    // The parent must close its copy of the write end, or read would never see end of file after
    // the child exits.
    close(out[1]);
    QByteArray text;
    char buffer[65536];
    // read returns 0 at end of file; -1 with EINTR is retried, and any other error ends the loop
    // with what was read so far.
    for (ssize_t n; child > 0 && (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            text.append(buffer, n);
        else if (errno != EINTR)
            break;
    }
    close(out[0]);
    int status = 0;
    const bool ended = child > 0 && waitpid(child, &status, 0) == child;
    if (exitCode)
        *exitCode = ended && WIFEXITED(status) && WEXITSTATUS(status) != 127 ? WEXITSTATUS(status) : -1;
    return text;
}
#else
QByteArray run(const QString& program, const QStringList& args, int* exitCode) {
    // The tool gets 10 s to start and 120 s to finish; a crash reports -1 instead of an exit code.
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        if (exitCode)
            *exitCode = -1;
        return {};
    }
    // Closing standard input gives a tool that reads it an immediate end of file instead of a
    // wait.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}
#endif

QString probe(const QString& path, const QString& entries) {
    // With default=nw=1 the reply is plain key=value lines, for example "codec_name=wmav2".
    return QString::fromUtf8(
               run(QStringLiteral("ffprobe"),
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                    QStringLiteral("a:0"), QStringLiteral("-show_entries"), entries, QStringLiteral("-of"),
                    QStringLiteral("default=nw=1"), path}))
        .trimmed();
}

namespace {
// Copies the four bytes at `at` into an integer in host byte order; the caller must make sure that
// `at + 4` is within `b`.
std::uint32_t le32(const QByteArray& b, qsizetype at) {
    std::uint32_t v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}
} // namespace

namespace {
// The WMA (1 and 2) decoder's first codec frame, which comes before the encoder's
// first input frame, measured against the WAV masters of FFmpeg's encoders.
std::int64_t wmaPriming(const QString& codec, int rate) {
    // Returns 0 for every codec other than wmav1 and wmav2, so a positive result also marks a file
    // as WMA.
    if (codec != QLatin1String("wmav1") && codec != QLatin1String("wmav2"))
        return 0;
    if (rate <= 16000)
        return 512;
    if (rate <= 22050 || (rate <= 32000 && codec == QLatin1String("wmav1")))
        return 1024;
    return 2048;
}
} // namespace

Decoded decode(const QString& path) {
    Decoded d;
    int code = 0;
    // ffmpeg's WMA decoder drops two codec frames at the start where its priming is
    // one: it loses a frame of audio. It decodes everything when told to leave the
    // skipping to its caller, and the one frame of priming is dropped here.
    const QString codec = probe(path, QStringLiteral("stream=codec_name")).section(QLatin1Char('='), 1);
    // The rate here only serves to test for WMA; the number of frames to drop is taken again below
    // at the decoded rate.
    const bool wma = wmaPriming(codec, 44100) > 0;
    QStringList args{QStringLiteral("-v"), QStringLiteral("error")};
    if (wma)
        args << QStringLiteral("-flags2") << QStringLiteral("+skip_manual");
    args << QStringLiteral("-i") << path << QStringLiteral("-c:a") << QStringLiteral("pcm_f32le")
         << QStringLiteral("-f") << QStringLiteral("wav") << QStringLiteral("-");
    // One run of ffmpeg: a float WAV on its output carries the rate and channels too.
    const QByteArray wav = run(QStringLiteral("ffmpeg"), args, &code);
    if (code != 0 || wav.size() < 12 || !wav.startsWith("RIFF")) {
        d.error = QStringLiteral("ffmpeg cannot decode ") + path;
        return d;
    }
    // Chunks start after the 12-byte RIFF header; each chunk is a 4-byte id, a 4-byte size and its
    // payload.
    qsizetype at = 12;
    while (at + 8 <= wav.size()) {
        const QByteArray id = wav.mid(at, 4);
        const std::uint32_t size = le32(wav, at + 4);
        if (id == "fmt ") {
            // The channel count sits 10 bytes into the chunk (8 of header plus 2 of format tag),
            // and the rate follows at 12.
            d.channels = static_cast<unsigned char>(wav.at(at + 10)) |
                         static_cast<unsigned char>(wav.at(at + 11)) << 8;
            d.rate = static_cast<int>(le32(wav, at + 12));
        } else if (id == "data") {
            // The samples are taken as everything from the data payload to the end of the output,
            // not from the chunk's size field.
            const qsizetype bytes = wav.size() - (at + 8);
            d.samples.resize(static_cast<std::size_t>(bytes) / sizeof(float));
            if (!d.samples.empty()) // an empty vector's data() may be null, which memcpy must not get
                std::memcpy(d.samples.data(), wav.constData() + at + 8, d.samples.size() * sizeof(float));
            // If no fmt chunk came before the data, rate and channels are still 0, so ok is false
            // and error stays empty.
            d.ok = d.rate > 0 && d.channels > 0;
            if (d.ok && wma) {
                // Example: wmav2 at 44100 Hz in stereo drops 2048 frames, which is 4096
                // interleaved floats, capped at the number of samples there are.
                const auto primed = static_cast<std::size_t>(wmaPriming(codec, d.rate)) *
                                    static_cast<std::size_t>(d.channels);
                d.samples.erase(d.samples.begin(), d.samples.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                           primed, d.samples.size())));
            }
            return d;
        }
        // Payloads of odd size are followed by one pad byte: a 17-byte chunk moves `at` on by 26.
        at += 8 + size + (size & 1);
    }
    d.error = QStringLiteral("ffmpeg gave no audio for ") + path;
    return d;
}

// The envelope stays within 0.55 ± 0.4 and the sines within ±1, so the value never exceeds 0.6 ×
// 0.95 = 0.57 in size, which keeps the 16-bit conversion in range.
float signal(double t, int channel) {
    const double pi = 3.14159265358979323846;
    const double envelope =
        0.55 + 0.25 * std::sin(2 * pi * 0.7 * t) + 0.15 * std::sin(2 * pi * 1.9 * t + 1.0);
    double v = 0.5 * std::sin(2 * pi * 440.0 * t) + 0.3 * std::sin(2 * pi * 1230.0 * t + 0.5) +
               0.2 * std::sin(2 * pi * (channel == 0 ? 2750.0 : 170.0) * t);
    return static_cast<float>(0.6 * envelope * v);
}

// Time is taken from the absolute frame `first + i`, so blocks written one after another join
// without a seam.
std::vector<float> signalBlock(std::int64_t first, int count, int rate, int channels) {
    std::vector<float> out(static_cast<std::size_t>(count) * static_cast<std::size_t>(channels));
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < channels; ++c)
            out[static_cast<std::size_t>(i * channels + c)] =
                signal(static_cast<double>(first + i) / rate, c);
    return out;
}

namespace {
double expectedAt(const Decoded& d, std::int64_t sourceFirstFrame, int sourceRate, int sourceChannels,
                  int channel, std::int64_t i) {
    // The decoded frame's time adds the source's start in seconds to `i` at the decoded rate, so a
    // resampled output is compared by time, not by index.
    const double t = static_cast<double>(sourceFirstFrame) / sourceRate + static_cast<double>(i) / d.rate;
    if (d.channels == 1 && sourceChannels == 2)
        return 0.5 * (signal(t, 0) + signal(t, 1));
    return signal(t, sourceChannels == 1 ? 0 : channel);
}

double correlate(const Decoded& d, const std::vector<double>& expected, std::int64_t from, int channel,
                 int lag) {
    double xy = 0, xx = 0, yy = 0;
    const std::int64_t n = d.frames();
    // Decoded frame `from + k + lag` is set against expected value k; a positive lag means the
    // decoded audio is late, and pairs outside the decoded frames are skipped.
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const std::int64_t j = from + static_cast<std::int64_t>(k) + lag;
        if (j < 0 || j >= n)
            continue;
        const double got = d.at(j, channel);
        xy += expected[k] * got;
        xx += expected[k] * expected[k];
        yy += got * got;
    }
    // The result lies in [-1, 1], and 0 when either side had no energy.
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
}
} // namespace

double correlation(const Decoded& d, std::int64_t sourceFirstFrame, int sourceRate, int sourceChannels,
                   int channel, int lag) {
    std::vector<double> expected(static_cast<std::size_t>(d.frames()));
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = expectedAt(d, sourceFirstFrame, sourceRate, sourceChannels, channel,
                                 static_cast<std::int64_t>(i));
    return correlate(d, expected, 0, channel, lag);
}

int bestLag(const Decoded& d, std::int64_t sourceFirstFrame, int sourceRate, int sourceChannels, int range) {
    // Starting `range` frames in keeps every tried lag inside the audio. For example, with range
    // 3000 and 100000 frames the search starts at 3000 with 8192 frames, and with 4000 frames it
    // starts at 2000 with 2000.
    const std::int64_t from = std::min<std::int64_t>(range, d.frames() / 2);
    const std::int64_t count = std::min<std::int64_t>(8192, d.frames() - from);
    if (count <= 0)
        return 0;
    std::vector<double> expected(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = expectedAt(d, sourceFirstFrame, sourceRate, sourceChannels, 0,
                                 from + static_cast<std::int64_t>(i));
    int best = 0;
    // -2 is below any correlation, so the first lag tried always becomes the first best; the
    // strict comparison keeps the earliest lag on ties.
    double bestValue = -2;
    for (int lag = -range; lag <= range; ++lag) {
        const double v = correlate(d, expected, from, 0, lag);
        if (v > bestValue) {
            bestValue = v;
            best = lag;
        }
    }
    return best;
}

} // namespace testing_support

namespace {

// The 44-byte header of a PCM WAV file whose data chunk holds `dataBytes` (padded to an
// even length after it).
QByteArray pcmWavHeader(int rate, int channels, int bits, std::uint32_t dataBytes) {
    QByteArray h;
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto u16 = [&](std::uint32_t v) {
        h.append(static_cast<char>(v & 0xFF));
        h.append(static_cast<char>((v >> 8) & 0xFF));
    };
    // Stereo 16-bit gives 4 bytes per frame, so 44100 Hz makes a byte rate of 176400.
    const auto blockAlign = static_cast<std::uint32_t>(channels * bits / 8);
    h.append("RIFF");
    // 36 covers "WAVE", the 24-byte fmt chunk and the 8-byte data header; an odd data size counts
    // its pad byte.
    u32(36 + dataBytes + (dataBytes & 1));
    h.append("WAVEfmt ");
    u32(16);
    // A 16-byte fmt chunk with format tag 1, which is integer PCM.
    u16(1);
    u16(static_cast<std::uint32_t>(channels));
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate) * blockAlign);
    u16(blockAlign);
    u16(static_cast<std::uint32_t>(bits));
    h.append("data");
    u32(dataBytes);
    return h;
}

} // namespace

namespace testing_support {

bool writeSignalWav(const QString& path, int rate, int channels, std::int64_t frames) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Two bytes per 16-bit sample always give an even data size, so no pad byte is needed.
    const auto bytes = static_cast<std::uint32_t>(frames * channels * 2);
    const QByteArray h = pcmWavHeader(rate, channels, 16, bytes);
    f.write(h);
    std::vector<std::int16_t> pcm;
    // The file is written one second (`rate` frames) at a time, so memory stays bounded for long
    // files.
    for (std::int64_t at = 0; at < frames; at += rate) {
        const int n = static_cast<int>(std::min<std::int64_t>(rate, frames - at));
        const std::vector<float> block = signalBlock(at, n, rate, channels);
        pcm.resize(block.size());
        for (std::size_t i = 0; i < block.size(); ++i)
            pcm[i] = static_cast<std::int16_t>(std::lround(block[i] * 32767.0f));
        f.write(reinterpret_cast<const char*>(pcm.data()), static_cast<qint64>(pcm.size() * 2));
    }
    return f.error() == QFileDevice::NoError;
}

QString encodeWith(const QString& format, const QString& wav, const QString& out) {
    // Starting at -1 makes an unknown format report failure.
    int code = -1;
    if (format == QLatin1String("mp3"))
        run(QStringLiteral("lame"),
            {QStringLiteral("--silent"), QStringLiteral("-b"), QStringLiteral("128"), wav, out}, &code);
    else if (format == QLatin1String("ogg"))
        run(QStringLiteral("oggenc"),
            {QStringLiteral("-Q"), QStringLiteral("-q"), QStringLiteral("5"), QStringLiteral("-o"), out, wav},
            &code);
    else if (format == QLatin1String("wma"))
        run(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), wav,
             QStringLiteral("-c:a"), QStringLiteral("wmav2"), QStringLiteral("-b:a"), QStringLiteral("128k"),
             out},
            &code);
    else if (format == QLatin1String("wav"))
        code = QFile::copy(wav, out) ? 0 : 1;
    return code == 0 ? QString() : QStringLiteral("cannot make a %1 source").arg(format);
}

} // namespace testing_support

namespace testing_support {

bool writeLongSparseWav(const QString& path, int rate, std::int64_t frames, std::int64_t tailFrames) {
    // One byte per frame: this bound keeps both the 32-bit data size and the RIFF size (36 + data
    // + pad) from overflowing, and the second test keeps the tail start at frame 0 or later.
    if (frames > 0xFFFFFFFFll - 64 || tailFrames > frames)
        return false;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const auto bytes = static_cast<std::uint32_t>(frames);
    const QByteArray h = pcmWavHeader(rate, 1, 8, bytes);
    if (f.write(h) != h.size())
        return false;
    // Seeking past the end leaves a hole rather than written zeros.
    const qint64 tailAt = h.size() + (frames - tailFrames);
    if (!f.seek(tailAt))
        return false;
    QByteArray tail(static_cast<qsizetype>(tailFrames), '\0');
    for (std::int64_t i = 0; i < tailFrames; ++i)
        tail[static_cast<qsizetype>(i)] = static_cast<char>(longTailByte(frames - tailFrames + i));
    // An odd data size gets the pad byte that the header's RIFF size already counts.
    if (bytes & 1)
        tail.append('\0');
    return f.write(tail) == tail.size();
}

} // namespace testing_support
