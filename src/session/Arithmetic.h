#pragma once

#include "audio/AudioTypes.h"

#include <QObject>
#include <cmath>
#include <cstdint>
#include <limits>

// The edit session's and the window's number conversions. A double becomes an integer by rounding to the
// nearest, halves to the even neighbour; frame positions are 64-bit. A result that does
// not fit, a sum that overflows and a division by zero fail with an AudioError, so that
// the step doing the arithmetic fails like any other step.
namespace arithmetic {

template <typename Int> Int roundTo(double value) {
    const double rounded = std::nearbyint(value); // the default mode rounds halves to even
    if (!(rounded >= static_cast<double>(std::numeric_limits<Int>::min()) &&
          rounded <= static_cast<double>(std::numeric_limits<Int>::max())))
        throw AudioError(QObject::tr("Overflow"));
    return static_cast<Int>(rounded);
}

inline std::int32_t round32(double value) {
    return roundTo<std::int32_t>(value);
}

// A frame position: 64 bits, so that recordings past 2^31 frames keep their end.
inline std::int64_t roundFrames(double value) {
    return roundTo<std::int64_t>(value);
}

inline std::int64_t addFrames(std::int64_t a, std::int64_t b) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    if ((b > 0 && a > kMax - b) || (b < 0 && a < kMin - b))
        throw AudioError(QObject::tr("Overflow"));
    return a + b;
}

inline double divide(double a, double b) {
    if (b == 0)
        throw AudioError(QObject::tr("Division by zero"));
    return a / b;
}

} // namespace arithmetic
