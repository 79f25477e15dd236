/*
 * Implements the shared option values: bitrate list helpers, the MP3 text clean-up, free-text
 * number reading, the session's format settings and the FLAC depth rule.
 */
#include "options/core/OptionValues.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

QStringList BitrateTexts() {
    QStringList texts;
    for (int kbps : kBitrates)
        texts << QString::number(kbps);
    return texts;
}

int BitrateIndex(int kbps) {
    const auto found = std::find(kBitrates.begin(), kBitrates.end(), kbps);
    // 128 gives 9; 40 is missing and gives 0.
    return found == kBitrates.end() ? 0 : static_cast<int>(found - kBitrates.begin());
}

QString CleanMp3FormatText(QString text) {
    text.replace(QStringLiteral("kHz"), QStringLiteral("Hz"), Qt::CaseSensitive);
    // Only one trailing "; " goes: "a; ; " becomes "a; ".
    if (text.endsWith(QStringLiteral("; ")))
        text.chop(2);
    return text;
}

std::optional<int> NumberInText(const QString& text) {
    const QString trimmed = text.trimmed();
    bool ok = false;
    // The user's own decimal separator first; a point is always understood.
    double value = QLocale().toDouble(trimmed, &ok);
    if (!ok)
        value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // nearbyint in the default rounding mode sends halves to the even neighbour.
    const double rounded = std::nearbyint(value);
    // Checked before the cast, since converting an out-of-range double to int is undefined
    // behaviour.
    if (rounded < std::numeric_limits<int>::min() || rounded > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(rounded);
}

SessionFormatOptions& M_SessionFormats() {
    // A function-local static: one instance for the run, made on first call.
    static SessionFormatOptions options;
    return options;
}

int FlacBitsFor(const SessionFormatOptions& options, int sourceBits) {
    if (options.flacBitsChosen)
        return options.flac.bits;
    // An unknown depth 0 and 16 bits give 16; 20 or 24 bits give 24.
    return sourceBits > 16 ? 24 : 16;
}
