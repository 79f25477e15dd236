/*
 * Checks convertFromFloat on one set of nine inputs for each output format: values scale to the
 * format's range, anything past full scale clips, and a NaN becomes the format's silence.
 */
#include "audio/playback/SampleConversion.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// Covers full scale, halves, zero, values past full scale, a NaN and a value too small for 16
// bits.
const std::vector<float> kInput = {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f, 2.0f, -3.0f, std::nanf(""), 1e-6f};

TEST(SampleConversion, Int16) {
    std::vector<std::int16_t> out(kInput.size());
    ASSERT_TRUE(convertFromFloat(kInput.data(), kInput.size(), QAudioFormat::Int16, out.data()));
    // 0.5 maps to 16384 and 1e-6 rounds to 0.
    EXPECT_EQ(out, (std::vector<std::int16_t>{-32768, -16384, 0, 16384, 32767, 32767, -32768, 0, 0}));
}

TEST(SampleConversion, Int32) {
    std::vector<std::int32_t> out(kInput.size());
    ASSERT_TRUE(convertFromFloat(kInput.data(), kInput.size(), QAudioFormat::Int32, out.data()));
    const std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    const std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    // At 32 bits 1e-6 survives as 2147.
    EXPECT_EQ(out, (std::vector<std::int32_t>{lo, -1073741824, 0, 1073741824, hi, hi, lo, 0, 2147}));
}

TEST(SampleConversion, UInt8IsOffsetByHalf) {
    std::vector<std::uint8_t> out(kInput.size());
    ASSERT_TRUE(convertFromFloat(kInput.data(), kInput.size(), QAudioFormat::UInt8, out.data()));
    // Unsigned 8-bit silence is 128, so -1 maps to 0, 0.5 to 192 and the NaN to 128.
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 64, 128, 192, 255, 255, 0, 128, 128}));
}

TEST(SampleConversion, FloatCopiesAndUnknownRefuses) {
    std::vector<float> out(kInput.size());
    ASSERT_TRUE(convertFromFloat(kInput.data(), 4, QAudioFormat::Float, out.data()));
    EXPECT_EQ(out[1], -0.5f);
    // An unknown format is refused with false.
    EXPECT_FALSE(convertFromFloat(kInput.data(), 4, QAudioFormat::Unknown, out.data()));
}

} // namespace
