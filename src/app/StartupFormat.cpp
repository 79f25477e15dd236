/*
 * Reads the stored "LastFormat" text and turns it into an index of the format list. Leading blanks
 * are skipped and the leading number is taken; for example, " 3.6kbps" gives 3.6, which roundTo
 * turns into a 16-bit integer.
 */
#include "app/StartupFormat.h"

#include "app/Arithmetic.h"

#include <QRegularExpression>
#include <QSettings>

namespace {

// The number a text begins with, after leading blanks; 0 when there is none.
double leadingNumber(const QString& text) {
    static const QRegularExpression number(
        QStringLiteral("^[ \\t]*([+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?)"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : 0.0;
}

} // namespace

int StartupFormatIndex(const QString& lastFormat) {
    return arithmetic::roundTo<std::int16_t>(leadingNumber(lastFormat));
}

QString ReadLastFormat() {
    const QSettings store(QStringLiteral("Quorvel Software"), QStringLiteral("Sondavo"));
    QString text = store.value(QStringLiteral("LastFormat")).toString();
    // A text that starts with a NUL character counts as empty. When the text ends in a NUL, that
    // one character is dropped.
    if (!text.isEmpty() && text.front() == QChar(0))
        return {};
    if (text.endsWith(QChar(0)))
        text.chop(1);
    return text;
}
