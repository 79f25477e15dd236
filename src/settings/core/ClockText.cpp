#include "settings/core/ClockText.h"

#include <QStringList>
#include <QStringView>
#include <algorithm>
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

bool ParsePosition(const QString& typed, int rate, std::int64_t& frame) {
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return false;
    const auto allDigits = [](QStringView s) {
        return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
    };
    if (allDigits(text)) {
        bool ok = false;
        const qlonglong value = text.toLongLong(&ok);
        if (!ok)
            return false;
        frame = value;
        return true;
    }
    if (rate <= 0)
        return false;
    // A decimal number of seconds: digits with at most one point, nothing else.
    const auto secondsOf = [&](QStringView s, double& seconds) {
        const qsizetype point = s.indexOf(QLatin1Char('.'));
        const QStringView whole = point < 0 ? s : s.left(point);
        const QStringView fraction = point < 0 ? QStringView() : s.mid(point + 1);
        if (!allDigits(whole) || (point >= 0 && !allDigits(fraction)))
            return false;
        bool ok = false;
        seconds = s.toString().toDouble(&ok);
        return ok && std::isfinite(seconds);
    };
    double seconds = 0;
    if (text.endsWith(QLatin1Char('s'), Qt::CaseInsensitive)) {
        if (!secondsOf(QStringView(text).chopped(1).trimmed(), seconds))
            return false;
    } else {
        const QStringList parts = text.split(QLatin1Char(':'));
        if (parts.size() > 3)
            return false;
        if (!secondsOf(parts.last(), seconds))
            return false;
        if (parts.size() > 1 && seconds >= 60)
            return false;
        for (qsizetype i = parts.size() - 2, scale = 60; i >= 0; --i, scale *= 60) {
            if (!allDigits(parts[i]))
                return false;
            const int value = parts[i].toInt();
            if (i == parts.size() - 2 && parts.size() == 3 && value >= 60)
                return false;
            seconds += static_cast<double>(value) * static_cast<double>(scale);
        }
    }
    const double frames = std::nearbyint(seconds * rate);
    if (!std::isfinite(frames) || frames > 9.0e18)
        return false;
    frame = static_cast<std::int64_t>(frames);
    return true;
}
