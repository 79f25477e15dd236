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

// True when every sample is a whole number of steps of 1/scale, so that it can be
// written without rounding.
bool onSteps(const float* s, std::size_t n, float scale) {
    for (std::size_t i = 0; i < n; ++i) {
        const float v = s[i] * scale;
        if (v != std::nearbyint(v))
            return false;
    }
    return true;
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
    m_bytes.resize(bytes);
    const float scale = m_bits == 16 ? 32768.0f : 128.0f;
    const float lo = -scale, hi = scale - 1.0f;
    const bool exact = onSteps(frames, n, scale);
    // Triangular dither: the sum of two uniform values of one step each.
    std::uniform_real_distribution<float> half(-0.5f, 0.5f);
    std::uint8_t* out = m_bytes.data();
    for (std::size_t i = 0; i < n; ++i) {
        float v = frames[i] * scale;
        if (!exact)
            v += half(m_random) + half(m_random);
        const auto q = static_cast<int>(std::clamp(std::nearbyint(v), lo, hi));
        if (m_bits == 16) {
            put16(out, static_cast<std::uint32_t>(static_cast<std::uint16_t>(q)));
            out += 2;
        } else {
            *out++ = static_cast<std::uint8_t>(q + 128);
        }
    }
    m_file.write(m_bytes.data(), bytes);
    m_dataBytes += bytes;
}

void WavEncoder::finish() {
    if (m_dataBytes & 1) {
        const std::uint8_t pad = 0;
        m_file.write(&pad, 1);
    }
    // A device or a pipe keeps the header as first written.
    if (m_file.isSeekable())
        writeHeader(static_cast<std::uint32_t>(m_dataBytes));
}
