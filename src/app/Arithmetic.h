#pragma once

#include "audio/AudioTypes.h"

#include <QObject>
#include <cmath>
#include <cstdint>
#include <limits>

// The window's number conversions. A double becomes an integer by rounding to the
// nearest, halves to the even neighbour; a result that does not fit, a sum that
// overflows 32 bits and a division by zero fail with an AudioError, so that the step
// doing the arithmetic fails like any other step.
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

inline std::int32_t add32(std::int32_t a, std::int32_t b) {
    const std::int64_t sum = std::int64_t{a} + b;
    if (sum < std::numeric_limits<std::int32_t>::min() || sum > std::numeric_limits<std::int32_t>::max())
        throw AudioError(QObject::tr("Overflow"));
    return static_cast<std::int32_t>(sum);
}

inline double divide(double a, double b) {
    if (b == 0)
        throw AudioError(QObject::tr("Division by zero"));
    return a / b;
}

} // namespace arithmetic
