#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>

// The settings of the FLAC, Opus and M4A (AAC) outputs, plain values that the
// dialogs, the command line and the writer share. A rate or channel count of 0
// means "as the source".
struct FlacSettings {
    int level = 5;    // compression, 0 (fastest) to 8 (smallest)
    int bits = 16;    // 16 or 24
    int rate = 0;     // Hz
    int channels = 0; // 1 or 2; as the source keeps every channel, up to kFlacMaxChannels

    bool operator==(const FlacSettings&) const = default;
};

// The channels a FLAC stream holds at most.
constexpr int kFlacMaxChannels = 8;

struct OpusSettings {
    int kbps = 96;      // 6 to 256
    bool voice = false; // tuned for speech rather than music
    int channels = 2;   // 1 or 2; the rate is always 48,000 Hz

    bool operator==(const OpusSettings&) const = default;
};

struct M4aSettings {
    int kbps = 160;   // AAC, 32 to 320
    int rate = 44100; // Hz
    int channels = 2; // 1 or 2

    bool operator==(const M4aSettings&) const = default;
};

constexpr int kOpusRate = 48000;

// The longest ringtone an iPhone takes, in seconds: a longer .m4r is written all the
// same, with a warning first.
constexpr int kRingtoneMaxSeconds = 40;

// Whether `outputPath` names a ringtone (.m4r), and the warning for one of `frames`
// frames at `rate` that is too long for the phone; empty when there is nothing to say:
// "The ringtone is 41.5 seconds long: an iPhone takes ringtones of at most 40 seconds".
QString ringtoneWarning(const QString& outputPath, std::int64_t frames, int rate);

// The reason the writer refuses the settings, or an empty text.
QString flacProblem(const FlacSettings& s);
QString opusProblem(const OpusSettings& s);
QString m4aProblem(const M4aSettings& s);

// One line describing the settings, as the window's summary shows them, rates
// grouped by thousands in `locale`: "FLAC 44,100 Hz; Stereo; 16 bit; Level 5",
// "OPUS 48,000 Hz; Stereo; 96 Kbps; Music", "M4A AAC 44,100 Hz; Stereo; 160 Kbps".
QString flacText(const FlacSettings& s, const QLocale& locale = QLocale());
QString opusText(const OpusSettings& s, const QLocale& locale = QLocale());
QString m4aText(const M4aSettings& s, const QLocale& locale = QLocale());
