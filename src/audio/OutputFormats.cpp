/*
 * Checks FLAC, Opus and M4A settings against the ranges the writer accepts, turns them into
 * one-line summaries, and builds the warning for an over-long .m4r ringtone. Each *Problem
 * function returns the message of the first rule that fails, or an empty text when all pass. The
 * *Text functions share the helpers below, so a rate or channel count of 0 reads as "source rate"
 * or "source channels".
 */
#include "audio/OutputFormats.h"

#include <QLocale>
#include <algorithm>
#include <iterator>

namespace {

QString grouped(int n, const QLocale& locale) {
    // The copy leaves the caller's locale untouched and clears only the group-separator flag, so
    // 44100 becomes "44,100" in an English locale.
    QLocale grouping = locale;
    // The C locale leaves groups out by default; rates are always grouped.
    grouping.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouping.toString(n);
}

QString channelsText(int channels) {
    // Any nonzero count other than 1 reads as "Stereo".
    return channels == 0 ? QStringLiteral("source channels")
                         : QLatin1String(channels == 1 ? "Mono" : "Stereo");
}

QString rateText(int rate, const QLocale& locale) {
    return rate == 0 ? QStringLiteral("source rate") : grouped(rate, locale) + QStringLiteral(" Hz");
}

bool usualRate(int rate) {
    return rate >= 8000 && rate <= 192000;
}

} // namespace

QString flacProblem(const FlacSettings& s) {
    if (s.level < 0 || s.level > 8)
        return QStringLiteral("The FLAC compression level is 0 to 8, not %1").arg(s.level);
    if (s.bits != 16 && s.bits != 24)
        return QStringLiteral("FLAC files are written with 16 or 24 bits, not %1").arg(s.bits);
    // A rate of 0 passes and means the source's rate; channels may likewise be 0.
    if (s.rate != 0 && !usualRate(s.rate))
        return QStringLiteral("FLAC files cannot be written at %1 Hz").arg(s.rate);
    if (s.channels < 0 || s.channels > 2)
        return QStringLiteral("FLAC files are written with 1 or 2 channels");
    return {};
}

QString opusProblem(const OpusSettings& s) {
    if (s.kbps < 6 || s.kbps > 256)
        return QStringLiteral("The Opus bitrate is 6 to 256 kbps, not %1").arg(s.kbps);
    // Unlike FLAC, 0 channels is refused, so an Opus output never takes its channel count from the
    // source.
    if (s.channels != 1 && s.channels != 2)
        return QStringLiteral("Opus files are written with 1 or 2 channels");
    return {};
}

QString m4aProblem(const M4aSettings& s) {
    if (s.kbps < 32 || s.kbps > 320)
        return QStringLiteral("The AAC bitrate is 32 to 320 kbps, not %1").arg(s.kbps);
    static constexpr int kRates[] = {8000,  11025, 12000, 16000, 22050, 24000,
                                     32000, 44100, 48000, 64000, 88200, 96000};
    // The rate must match one of these twelve exactly, and 0 is not among them, so M4A has no "as
    // the source" rate.
    if (std::find(std::begin(kRates), std::end(kRates), s.rate) == std::end(kRates))
        return QStringLiteral("AAC cannot be written at %1 Hz").arg(s.rate);
    if (s.channels != 1 && s.channels != 2)
        return QStringLiteral("M4A files are written with 1 or 2 channels");
    return {};
}

QString flacText(const FlacSettings& s, const QLocale& locale) {
    return QStringLiteral("FLAC %1; %2; %3 bit; Level %4")
        .arg(rateText(s.rate, locale), channelsText(s.channels))
        .arg(s.bits)
        .arg(s.level);
}

QString opusText(const OpusSettings& s, const QLocale& locale) {
    // The rate shown is kOpusRate, since OpusSettings has no rate of its own.
    return QStringLiteral("OPUS %1; %2; %3 Kbps; %4")
        .arg(rateText(kOpusRate, locale), channelsText(s.channels))
        .arg(s.kbps)
        .arg(QLatin1String(s.voice ? "Voice" : "Music"));
}

QString m4aText(const M4aSettings& s, const QLocale& locale) {
    return QStringLiteral("M4A AAC %1; %2; %3 Kbps")
        .arg(rateText(s.rate, locale), channelsText(s.channels))
        .arg(s.kbps);
}

QString ringtoneWarning(const QString& outputPath, std::int64_t frames, int rate) {
    // The product is taken in 64 bits so that 40 times a large rate cannot overflow an int.
    // Exactly 40 seconds, a non-positive rate or any other extension gives no warning.
    if (!outputPath.endsWith(QLatin1String(".m4r"), Qt::CaseInsensitive) || rate <= 0 ||
        frames <= static_cast<std::int64_t>(kRingtoneMaxSeconds) * rate)
        return {};
    // Tenths rounded up, so that a part just over the limit never reads as 40.0.
    const std::int64_t tenths = (frames * 10 + rate - 1) / rate;
    // For 1,764,001 frames at 44,100 Hz, one frame over the limit, tenths is (17,640,010 + 44,099)
    // / 44,100 = 401, shown as "40.1".
    return QStringLiteral(
               "The ringtone is %1.%2 seconds long: an iPhone takes ringtones of at most %3 seconds")
        .arg(tenths / 10)
        .arg(tenths % 10)
        .arg(kRingtoneMaxSeconds);
}
