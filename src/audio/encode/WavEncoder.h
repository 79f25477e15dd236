#pragma once

#include "audio/encode/Encoder.h"

#include <cstdint>
#include <vector>

// Plain RIFF WAVE with 8-bit (unsigned) or 16-bit (signed) PCM, written by us. A
// block whose samples all sit exactly on the output's steps (a 16-bit source written
// as 16 bits) is written unchanged; others are rounded with triangular dither of one
// step. The sizes in the header are completed by finish().
class WavEncoder final : public Encoder {
public:
    WavEncoder(OutputFile& file, int rate, int channels, int bits);
    void encode(const float* frames, int count) override;
    void finish() override;

private:
    void writeHeader(std::uint32_t dataBytes);

    OutputFile& m_file;
    int m_rate, m_channels, m_bits;
    std::uint64_t m_dataBytes = 0;
    bool m_finished = false;
    std::vector<std::int16_t> m_samples;
    std::vector<std::uint8_t> m_bytes;
    struct { // xorshift: uniform values in [-0.5, 0.5) for the dither
        std::uint32_t state = 0x5D0u;
        float next() {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return static_cast<float>(state >> 8) * (1.0f / 16777216.0f) - 0.5f;
        }
    } m_noise;
};
