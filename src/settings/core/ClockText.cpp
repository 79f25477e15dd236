#include "settings/core/ClockText.h"

#include <cmath>

namespace {

// A whole non-negative number with at least two digits ("07", "59", "100").
QString twoDigits(double value) {
    return QString::number(value, 'f', 0).rightJustified(2, QLatin1Char('0'));
}

// Ties go to the even neighbour under the default rounding mode.
double roundHalfEven(double value) {
    return std::nearbyint(value);
}

} // namespace

QString ClockText(double seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds))
        return QStringLiteral("00:00:00");
    if (seconds < 60)
        return QStringLiteral("00:00:") + twoDigits(roundHalfEven(seconds));

    double minutes = std::trunc(seconds / 60);
    const double secs = std::fmod(roundHalfEven(seconds), 60);
    double hours = 0;
    if (minutes >= 60) {
        hours = std::trunc(minutes / 60);
        minutes = std::fmod(minutes, 60);
    }
    return twoDigits(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') + twoDigits(secs);
}

QString SecondsText(double seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds))
        return ClockText(0);

    const double whole = std::trunc(seconds);
    const float fraction = static_cast<float>(seconds - whole);

    // The fraction in the short general form of a single-precision number (at most
    // seven significant digits, no trailing zeros), cut to four characters: "0.34".
    // QString::number always writes "." whatever the user's locale.
    QString text = QString::number(static_cast<double>(fraction), 'G', 7).left(4);

    if (text == QLatin1String("0"))
        text.clear();
    else {
        if (text.startsWith(QLatin1String("0.")))
            text.remove(0, 1);
        if (!text.startsWith(QLatin1Char('.')))
            text.prepend(QLatin1Char('.'));
    }
    return ClockText(whole) + text;
}

QString FrameClockText(std::int64_t frame, int rate) {
    if (frame < 0 || rate <= 0)
        frame = 0;
    // Whole numbers all the way, so that no rounding moves a frame into the next
    // millisecond; seconds and the rest apart, so that no length overflows.
    const std::int64_t s = rate > 0 ? frame / rate : 0;
    const std::int64_t ms = rate > 0 ? frame % rate * 1000 / rate : 0;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'))
        .arg(ms, 3, 10, QLatin1Char('0'));
}
