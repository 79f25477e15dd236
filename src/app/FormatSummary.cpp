/*
 * Builds the one-line summaries of the output settings. The MP3 summary takes its text from the
 * caller; the OGG and WAV ones read the public settings and format their numbers through the two
 * helpers with the given locale.
 */
#include "app/FormatSummary.h"

#include "settings/core/PublicSettings.h"

QString QualityNumberText(double value, const QLocale& locale) {
    // Two fixed decimals, then one trailing zero digit is cut: 3 gives "3.00" then "3.0", 4.5
    // gives "4.50" then "4.5", and 4.25 stays as it is.
    QString text = locale.toString(value, 'f', 2);
    if (text.endsWith(locale.zeroDigit()))
        text.chop(locale.zeroDigit().size());
    return text;
}

QString GroupedNumberText(std::int64_t value, const QLocale& locale) {
    // A rate of 0 leaves the number out, so the WAV text reads "WAV  Hz; …".
    if (value == 0)
        return {};
    QLocale grouping = locale;
    // The C locale leaves groups out by default; the pattern always groups.
    grouping.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouping.toString(static_cast<qlonglong>(value));
}

QString Mp3Summary(const QString& outFormatText, int vbrMethod) {
    // A negative method means no VBR.
    return vbrMethod >= 0 ? outFormatText + QStringLiteral(" VBR") : outFormatText;
}

QString OggSummary(const PublicDim& settings, const QLocale& locale) {
    const QString head = QStringLiteral("OGG ") + settings.OggFrequencyText + QStringLiteral("; ") +
                         settings.OggChannelsText + QStringLiteral("; ");
    // Quality wins over VBR when both are on; the stored quality is a hundredfold, so 300 shows as
    // "3.0".
    if (settings.OggQualityEnabled)
        return head + QStringLiteral("Quality - ") + QualityNumberText(settings.OggQuality / 100.0, locale);
    if (settings.OggVbrEnabled)
        return head + QString::number(settings.OggMinBitrate) + QLatin1Char('-') +
               QString::number(settings.OggMaxBitrate) + QStringLiteral("Kbps");
    return head + QString::number(settings.OggBitrate) + QStringLiteral(" Kbps");
}

QString WavSummary(const PublicDim& settings, const QLocale& locale) {
    return QStringLiteral("WAV ") + GroupedNumberText(settings.WavSampleRate, locale) +
           QStringLiteral(" Hz; ") +
           (settings.WavChannels == 2 ? QStringLiteral("Stereo; ") : QStringLiteral("Mono; ")) +
           QString::number(settings.WavBits) + QStringLiteral(" bit");
}
