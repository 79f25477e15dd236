#pragma once

#include "audio/decode/FfmpegHandles.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// Converts interleaved float frames from one rate and channel count to another
// through libswresample (the SoX resampler at high precision where FFmpeg has it).
// The output is aligned with the input, and after finish() it holds exactly
// round(input frames x output rate / input rate) frames, and at least one from any
// input: the filter's delay is flushed out and its rounding is padded or trimmed. With equal formats the
// frames pass through untouched. Spans returned stay valid until the next call. One thread.
class Converter {
public:
    Converter(int inRate, int inChannels, int outRate, int outChannels);
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool passesThrough() const { return m_swr == nullptr; }
    int inChannels() const { return m_inChannels; }
    int outChannels() const { return m_outChannels; }

    std::span<const float> convert(const float* frames, int count);
    std::span<const float> finish();

private:
    std::span<const float> take(int produced);

    sondavo::decode::ResamplerPtr m_swr;
    int m_inRate, m_inChannels, m_outRate, m_outChannels;
    std::int64_t m_framesIn = 0;
    std::int64_t m_framesOut = 0;
    std::vector<float> m_out;
};
