/*
 * Converts interleaved float samples into a device's sample type, with every integer type going
 * through one scaling template that differs only in its full-scale step count and offset; an
 * unknown type writes nothing.
 */
#include "audio/playback/SampleConversion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

template <typename T> void scale(const float* in, qsizetype count, T* out, double full, double offset) {
    for (qsizetype i = 0; i < count; ++i) {
        // NaN becomes silence (0) and every other value is clipped to [-1, 1] before it is scaled.
        const double v = std::isnan(in[i]) ? 0.0 : std::clamp(static_cast<double>(in[i]), -1.0, 1.0);
        // The positive end is one step short of the negative one in two's complement.
        const double scaled = std::min(std::nearbyint(v * full), full - 1.0);
        out[i] = static_cast<T>(scaled + offset);
    }
}

} // namespace

bool convertFromFloat(const float* in, qsizetype count, QAudioFormat::SampleFormat type, void* out) {
    switch (type) {
    case QAudioFormat::Float:
        std::memcpy(out, in, static_cast<size_t>(count) * sizeof(float));
        return true;
    case QAudioFormat::Int16:
        scale(in, count, static_cast<std::int16_t*>(out), 32768.0, 0.0);
        return true;
    case QAudioFormat::Int32:
        scale(in, count, static_cast<std::int32_t*>(out), 2147483648.0, 0.0);
        return true;
    case QAudioFormat::UInt8:
        // Unsigned 8-bit centres on 128, so -1.0 gives 0, and 1.0 gives 255 once it is capped at
        // 127 before the offset.
        scale(in, count, static_cast<std::uint8_t*>(out), 128.0, 128.0);
        return true;
    default:
        return false;
    }
}
