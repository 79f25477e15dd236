#include "audio/encode/WavEncoder.h"

#include "audio/AudioTypes.h"
#include "audio/encode/OutputFile.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint32_t kHeaderBytes = 44;
// RIFF sizes are 32-bit; the header and a pad byte must fit as well.
constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - kHeaderBytes - 1;

void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

// Writes every sample as a whole number of steps of 1/scale; returns false, leaving
// `out` half written, as soon as one sample lies between two steps. Plain loops that
// the compiler turns into vector code: this is most of the work of a WAV copy.
bool convertExact(const float* in, std::size_t n, float scale, std::int16_t* out) {
    // Whole chunks of a fixed size: the loop the compiler vectorises even at -O2.
    constexpr std::size_t kChunk = 256;
    const float lo = -scale, hi = scale - 1.0f;
    const auto convert = [&](std::size_t at, std::size_t count) {
        std::int32_t off = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const float v = in[at + i] * scale;
            const auto q = static_cast<std::int32_t>(std::min(std::max(v, lo), hi));
            off |= static_cast<std::int32_t>(static_cast<float>(q) != v);
            out[at + i] = static_cast<std::int16_t>(q);
        }
        return off == 0;
    };
    std::size_t at = 0;
    for (; at + kChunk <= n; at += kChunk)
        if (!convert(at, kChunk))
            return false;
    return convert(at, n - at);
}

} // namespace

WavEncoder::WavEncoder(OutputFile& file, int rate, int channels, int bits)
    : m_file(file), m_rate(rate), m_channels(channels), m_bits(bits) {
    // A stream that cannot be rewound says "as long as it goes" in its sizes.
    writeHeader(m_file.isSeekable() ? 0 : static_cast<std::uint32_t>(kMaxDataBytes));
}

void WavEncoder::writeHeader(std::uint32_t dataBytes) {
    std::uint8_t h[kHeaderBytes];
    const std::uint32_t blockAlign = static_cast<std::uint32_t>(m_channels * m_bits / 8);
    std::copy_n("RIFF", 4, h);
    put32(h + 4, kHeaderBytes - 8 + dataBytes + (dataBytes & 1));
    std::copy_n("WAVEfmt ", 8, h + 8);
    put32(h + 16, 16);
    put16(h + 20, 1); // PCM
    put16(h + 22, static_cast<std::uint32_t>(m_channels));
    put32(h + 24, static_cast<std::uint32_t>(m_rate));
    put32(h + 28, static_cast<std::uint32_t>(m_rate) * blockAlign);
    put16(h + 32, blockAlign);
    put16(h + 34, static_cast<std::uint32_t>(m_bits));
    std::copy_n("data", 4, h + 36);
    put32(h + 40, dataBytes);
    if (m_file.position() == 0)
        m_file.write(h, sizeof h);
    else
        m_file.patch(0, h, sizeof h);
}

void WavEncoder::encode(const float* frames, int count) {
    const std::size_t n = static_cast<std::size_t>(count) * static_cast<std::size_t>(m_channels);
    const std::size_t bytes = n * static_cast<std::size_t>(m_bits / 8);
    if (m_dataBytes + bytes > kMaxDataBytes)
        throw AudioError(QStringLiteral("Cannot write '%1': a WAV file holds at most 4 GB")
                             .arg(m_file.path().section('/', -1)));
    const float scale = m_bits == 16 ? 32768.0f : 128.0f;
    m_samples.resize(n);
    std::int16_t* q = m_samples.data();
    // Samples that sit on the output's steps are written as they are; others are
    // rounded with triangular dither, the sum of two uniform values of one step.
    if (!convertExact(frames, n, scale, q)) {
        auto& noise = m_noise;
        for (std::size_t i = 0; i < n; ++i) {
            const float v = frames[i] * scale + noise.next() + noise.next();
            const float c = std::min(std::max(v, -scale), scale - 1.0f);
            q[i] = static_cast<std::int16_t>(std::lrint(c));
        }
    }
    if (m_bits == 16) {
        static_assert(sizeof(std::int16_t) == 2);
        // RIFF is little-endian, like every machine this is built for.
        m_file.write(q, bytes);
    } else {
        m_bytes.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            m_bytes[i] = static_cast<std::uint8_t>(q[i] + 128);
        m_file.write(m_bytes.data(), bytes);
    }
    m_dataBytes += bytes;
}

void WavEncoder::finish() {
    if (m_finished)
        return;
    m_finished = true;
    if (m_dataBytes & 1) {
        const std::uint8_t pad = 0;
        m_file.write(&pad, 1);
    }
    // A device or a pipe keeps the header as first written.
    if (m_file.isSeekable())
        writeHeader(static_cast<std::uint32_t>(m_dataBytes));
}
