/*
 * Reads stored values as text and turns text into whole numbers. ReadSetting opens the store on
 * each call and passes the raw value to SettingText, which keeps only strings and 32-bit numbers.
 * LeadingNumber parses the number that starts a text by hand, rounds it and throws when it does
 * not fit the requested type.
 */
#include "settings/core/SettingsStore.h"

#include <QSettings>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

QString SettingText(const QVariant& value) {
    QString text;
    switch (value.typeId()) {
    case QMetaType::QString:
        text = value.toString();
        break;
    case QMetaType::Int:
        text = QString::number(value.toInt());
        break;
    case QMetaType::UInt:
        // A 32-bit registry number is read as signed, as the program always has.
        text = QString::number(static_cast<std::int32_t>(value.toUInt()));
        break;
    default:
        return {};
    }
    // "\0abc" reads as empty; "abc\0" loses its last character and reads as "abc".
    if (!text.isEmpty() && text.front() == QChar(0))
        return {};
    if (text.endsWith(QChar(0)))
        text.chop(1);
    return text;
}

QString ReadSetting(const QString& name) {
    const QSettings store(QStringLiteral("Quorvel Software"), QStringLiteral("Sondavo"));
    return SettingText(store.value(name));
}

namespace {

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The value of the number at the start of text (after blanks), 0 when there is none.
double leadingValue(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text[i]))
        ++i;

    bool negative = false;
    // The sign is kept apart because std::from_chars accepts a minus but not a plus.
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }

    std::string number;
    qsizetype digits = 0;
    for (; i < n && isDigit(text[i]); ++i, ++digits)
        number += text[i].toLatin1();
    if (i < n && text[i] == QLatin1Char('.')) {
        number += '.';
        for (++i; i < n && isDigit(text[i]); ++i, ++digits)
            number += text[i].toLatin1();
    }
    // Digits on both sides of the point count, so "." or "-" alone gives 0 while ".5" gives 0.5.
    if (digits == 0)
        return 0;

    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        std::string exponent = "e";
        qsizetype j = i + 1;
        if (j < n && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
            exponent += text[j++].toLatin1();
        const qsizetype firstDigit = j;
        for (; j < n && isDigit(text[j]); ++j)
            exponent += text[j].toLatin1();
        // An exponent without digits is left off, so "1e" and "2e+" read as 1 and 2.
        if (j > firstDigit)
            number += exponent;
    }

    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too large for a double (a tiny value is simply 0 once rounded).
        value = number.find("e-") == std::string::npos ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

} // namespace

template <typename T> T LeadingNumber(const QString& text) {
    const double rounded = std::nearbyint(leadingValue(text));
    // Infinity fails both bounds and throws. For int16, "32767.4" rounds to 32767 and fits, while
    // "32767.5" rounds to 32768 and throws.
    if (!(rounded >= std::numeric_limits<T>::min() && rounded <= std::numeric_limits<T>::max())) {
        throw std::out_of_range(
            QStringLiteral("The number in '%1' is out of range").arg(text.left(40)).toStdString());
    }
    return static_cast<T>(rounded);
}

// These match the header's extern declarations, so other files use these two and instantiate no
// others.
template std::int16_t LeadingNumber<std::int16_t>(const QString&);
template std::int32_t LeadingNumber<std::int32_t>(const QString&);
