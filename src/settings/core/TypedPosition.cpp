/*
 * Turns typed text into positions and lengths. parsePosition tries three anchored patterns in
 * turn: frame digits, seconds with an "s" suffix, then clock fields. parseDuration first tries a
 * milliseconds form and otherwise falls back to parsePosition. ParsePosition turns the result into
 * a whole frame at a given rate. The seconds patterns share one seconds sub-pattern built by
 * withSeconds, and each captured seconds text passes through number(). The regexes are function
 * statics, built once on first use and then reused.
 */
#include "settings/core/TypedPosition.h"

#include <QRegularExpression>
#include <cmath>

namespace {

// Seconds: digits with an optional fraction, or a fraction alone; %1 in `pattern`.
QRegularExpression withSeconds(const char* pattern) {
    // The seconds alternative replaces %1. Case-insensitive matching lets "S" and "MS" match like
    // "s" and "ms".
    return QRegularExpression(QString::fromLatin1(pattern).arg(QLatin1String("(\\d+(?:\\.\\d*)?|\\.\\d+)")),
                              QRegularExpression::CaseInsensitiveOption);
}

std::optional<double> number(const QString& digits) {
    bool ok = false;
    const double value = digits.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

double TypedPosition::frames(int rate) const {
    // A frame number passes through as is. Seconds are multiplied by the rate and rounded with
    // nearbyint, which under the default rounding mode sends halves to even: 0.5 s at 3 Hz is 1.5
    // and gives 2, and 0.5 s at 5 Hz is 2.5 and also gives 2.
    return isFrames ? value : std::nearbyint(value * rate);
}

std::optional<TypedPosition> parsePosition(const QString& text) {
    static const QRegularExpression kFrames(QStringLiteral("^\\d+$"));
    static const QRegularExpression kSeconds = withSeconds("^%1\\s*s$");
    static const QRegularExpression kClock = withSeconds("^(?:(?:(\\d+):)?(\\d+):)?%1$");
    const QString t = text.trimmed();
    // Checked before kClock, whose bare seconds field would also match "44100". This order makes
    // digits alone a frame number and not seconds.
    if (kFrames.match(t).hasMatch()) {
        const std::optional<double> frames = number(t);
        return frames ? std::optional<TypedPosition>({true, *frames}) : std::nullopt;
    }
    if (const auto m = kSeconds.match(t); m.hasMatch()) {
        const std::optional<double> seconds = number(m.captured(1));
        return seconds ? std::optional<TypedPosition>({false, *seconds}) : std::nullopt;
    }
    if (const auto m = kClock.match(t); m.hasMatch()) {
        // A field that was not typed counts as 0. For "1:30" only group 2 ("1") and the seconds
        // ("30") are captured, giving 0 + 60 + 30 = 90 s.
        const double h = m.captured(1).isEmpty() ? 0 : m.captured(1).toDouble();
        const double min = m.captured(2).isEmpty() ? 0 : m.captured(2).toDouble();
        const std::optional<double> s = number(m.captured(3));
        if (!s)
            return std::nullopt;
        // Past the first field, minutes and seconds stay below 60.
        if ((!m.captured(1).isEmpty() && min >= 60) || (!m.captured(2).isEmpty() && *s >= 60))
            return std::nullopt;
        // For "01:02:03.25": 1 × 3600 + 2 × 60 + 3.25 = 3723.25 seconds, kept as a time and not
        // frames.
        return TypedPosition{false, h * 3600 + min * 60 + *s};
    }
    return std::nullopt;
}

std::optional<TypedPosition> parseDuration(const QString& text) {
    static const QRegularExpression kMilliseconds = withSeconds("^%1\\s*ms$");
    // "30ms" gives 30 / 1000 = 0.03 s. Text without the suffix falls through to the position
    // forms.
    if (const auto m = kMilliseconds.match(text.trimmed()); m.hasMatch()) {
        const std::optional<double> ms = number(m.captured(1));
        return ms ? std::optional<TypedPosition>({false, *ms / 1000}) : std::nullopt;
    }
    return parsePosition(text);
}

bool ParsePosition(const QString& text, int rate, std::int64_t& frame) {
    const std::optional<TypedPosition> position = parsePosition(text);
    // A time needs a positive rate to become frames; a frame number needs none.
    if (!position || (!position->isFrames && rate <= 0))
        return false;
    const double frames = position->frames(rate);
    // The 9e18 bound stays below the int64 maximum (about 9.22e18), so the cast that follows is in
    // range.
    if (!std::isfinite(frames) || frames > 9.0e18)
        return false;
    // `frame` is written only here, after every check has passed.
    frame = static_cast<std::int64_t>(frames);
    return true;
}
