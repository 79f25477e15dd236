#pragma once

// Helpers shared by the reading tests and the command-line tests: synthetic sources
// written as WAV by the test itself, the outside encoders and decoders that turn them
// into the other formats, and a full read through AudioFile.

#include "audio/components/AudioFile.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace fixtures {

// A quiet 440 Hz tone with one loud click, the same on every channel: the click's
// position in the decoded output shows whether delay was trimmed.
struct Tone {
    int rate = 44100;
    int channels = 2;
    int frames = 88977;
    int clickAt = 10000;
};

inline QByteArray toneWav16(const Tone& tone) {
    QByteArray data;
    const std::int64_t bytes = static_cast<std::int64_t>(tone.frames) * tone.channels * 2;
    data.reserve(static_cast<int>(44 + bytes));
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            data.append(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](std::uint16_t v) {
        data.append(static_cast<char>(v & 0xff));
        data.append(static_cast<char>(v >> 8));
    };
    data.append("RIFF");
    u32(static_cast<std::uint32_t>(36 + bytes));
    data.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(static_cast<std::uint16_t>(tone.channels));
    u32(static_cast<std::uint32_t>(tone.rate));
    u32(static_cast<std::uint32_t>(tone.rate * tone.channels * 2));
    u16(static_cast<std::uint16_t>(tone.channels * 2));
    u16(16);
    data.append("data");
    u32(static_cast<std::uint32_t>(bytes));
    for (int i = 0; i < tone.frames; ++i) {
        double v = 0.1 * std::sin(2 * std::numbers::pi * 440.0 * i / tone.rate);
        if (i == tone.clickAt)
            v = 0.9;
        const auto s = static_cast<std::int16_t>(std::lround(v * 32767));
        for (int c = 0; c < tone.channels; ++c)
            u16(static_cast<std::uint16_t>(s));
    }
    return data;
}

inline bool writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct ToolResult {
    bool ok = false;
    QByteArray out;
    QString error;
};

// Runs an outside tool to its end (at most a minute).
inline ToolResult runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    ToolResult r;
    if (!p.waitForStarted(10000)) {
        r.error = program + QStringLiteral(" did not start: is it installed?");
        return r;
    }
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        r.error = program + QStringLiteral(" did not finish");
        return r;
    }
    r.out = p.readAllStandardOutput();
    r.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!r.ok)
        r.error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// Frames FFmpeg's own command-line tool decodes from `path`, before `extra` options.
inline long long ffmpegFrames(const QString& path, int channels, const QStringList& extra = {}) {
    const ToolResult r =
        runTool(QStringLiteral("ffmpeg"), extra + QStringList{"-v", "quiet", "-i", path, "-f", "s16le", "-"});
    return r.ok ? r.out.size() / (2LL * channels) : -1;
}

// Everything AudioFile gives from its current position, read in blocks of `block`.
inline SampleBlock readToEnd(AudioFile& file, Frames block = 1000) {
    SampleBlock all;
    for (;;) {
        const SampleBlock b = file.ReadSamples(block);
        if (b.empty())
            break;
        all.insert(all.end(), b.begin(), b.end());
    }
    return all;
}

// The frame where channel 0 is loudest.
inline long long loudestFrame(const SampleBlock& samples, int channels) {
    long long best = -1;
    float peak = -1;
    for (std::size_t i = 0; i < samples.size(); i += static_cast<std::size_t>(channels)) {
        if (std::fabs(samples[i]) > peak) {
            peak = std::fabs(samples[i]);
            best = static_cast<long long>(i) / channels;
        }
    }
    return best;
}

} // namespace fixtures
