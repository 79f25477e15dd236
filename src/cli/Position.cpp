/*
 * Turns command-line text into a CliPosition, either a frame count or a number of seconds, by
 * trying fixed forms in order; frames() later brings seconds to frames at a rate.
 */
#include "cli/Position.h"

#include <QRegularExpression>
#include <cmath>

double CliPosition::frames(int rate) const {
    // std::nearbyint in the default rounding mode sends halves to even: 0.5 s at 5 Hz is 2.5 and
    // gives 2, while 1.5 s at 5 Hz is 7.5 and gives 8.
    return isFrames ? value : std::nearbyint(value * rate);
}

std::optional<CliPosition> parsePosition(const QString& text) {
    static const QRegularExpression kFrames(QStringLiteral("^\\d+$"));
    static const QRegularExpression kSeconds(QStringLiteral("^(\\d+(?:\\.\\d*)?|\\.\\d+)s$"));
    static const QRegularExpression kClock(QStringLiteral("^(?:(?:(\\d+):)?(\\d+):)?(\\d+(?:\\.\\d*)?)$"));
    const QString t = text.trimmed();
    bool ok = false;
    // Digits alone are frames, so "90" is frame 90; seconds need "90s" or "1:30".
    if (kFrames.match(t).hasMatch()) {
        const double v = t.toDouble(&ok);
        return ok ? std::optional<CliPosition>({true, v}) : std::nullopt;
    }
    if (const auto m = kSeconds.match(t); m.hasMatch()) {
        const double v = m.captured(1).toDouble(&ok);
        return ok ? std::optional<CliPosition>({false, v}) : std::nullopt;
    }
    if (const auto m = kClock.match(t); m.hasMatch()) {
        const double h = m.captured(1).isEmpty() ? 0 : m.captured(1).toDouble();
        const double min = m.captured(2).isEmpty() ? 0 : m.captured(2).toDouble();
        const double s = m.captured(3).toDouble();
        // Past the first field, minutes and seconds stay below 60.
        if ((!m.captured(1).isEmpty() && min >= 60) || (!m.captured(2).isEmpty() && s >= 60))
            return std::nullopt;
        // For example "01:02:03.25" is 3600 + 120 + 3.25 = 3723.25 seconds.
        return CliPosition{false, h * 3600 + min * 60 + s};
    }
    return std::nullopt;
}

std::optional<CliPosition> parseDuration(const QString& text) {
    static const QRegularExpression kMilliseconds(QStringLiteral("^(\\d+(?:\\.\\d*)?|\\.\\d+)ms$"));
    if (const auto m = kMilliseconds.match(text.trimmed()); m.hasMatch()) {
        bool ok = false;
        const double v = m.captured(1).toDouble(&ok);
        return ok ? std::optional<CliPosition>({false, v / 1000}) : std::nullopt;
    }
    return parsePosition(text);
}
