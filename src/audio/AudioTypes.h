#pragma once

// Basic units shared by every audio component.
//
// Positions, lengths and counts are sample frames (one value per channel) at the
// source's own rate, as 64-bit integers: 32 bits would end at 2^31 frames, some
// 12 hours at 48 kHz, which long recordings pass. A sample block is a vector of interleaved
// 32-bit floats in [-1, 1]; its size divided by the channel count is its frame count.
// The readers hold to that range for every source: see fullScale().

#include <QString>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using Frames = std::int64_t;
using SampleBlock = std::vector<float>;

// A decoded float sample as the program carries it: clipped to full scale, [-1, 1],
// and NaN as silence. Float sources (and decoders of damaged streams) can hold NaN,
// infinities or values far past full scale, which encoders reject or crash on.
inline float fullScale(float v) {
    // Every comparison with NaN is false: it falls through to 0.
    if (v >= -1.0f)
        return v <= 1.0f ? v : 1.0f;
    return v < -1.0f ? -1.0f : 0.0f;
}

// A component failure. what() is UTF-8 text a user can read, for example
// "Cannot open 'x.mp3': not an audio file".
class AudioError : public std::runtime_error {
public:
    explicit AudioError(const QString& description) : std::runtime_error(description.toStdString()) {}
    explicit AudioError(const std::string& description) : std::runtime_error(description) {}
    explicit AudioError(const char* description) : std::runtime_error(description) {}

    QString description() const { return QString::fromUtf8(what()); }
};

// Why a file the user named cannot be used when there is no file by that name, in
// the words every component uses ("Cannot open 'x.mp3': the file does not exist").
inline QString missingFileText() {
    return QStringLiteral("the file does not exist");
}

// The user-readable text of any exception.
inline QString errorText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}
