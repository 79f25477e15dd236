#pragma once

#include "audio/Mp3EncoderSettings.h"
#include "audio/OutputFormatCatalogue.h"
#include "audio/OutputFormats.h"
#include "options/core/OptionValues.h"

#include <QString>

class IAudioFile;

// The output settings of a cut as one plain value: the chosen format, the settings of
// every format as its dialog (or the command line's options) left them, and whether the
// source's tags are carried over. The window holds the current value and the dialogs
// edit copies of it; a cut takes its own copy, so that nothing the user changes meanwhile
// reaches a cut that runs. A plain value: any thread, each copy on one thread at a time.
struct OutputSettings {
    OutputFormat format = OutputFormat::Mp3;

    Mp3EncoderSettings mp3;
    int wmaProfile = 14; // 1 to 47

    // OGG Vorbis: the dialog's captions ("44,100 Hz", "Stereo") and the numbers they stand for.
    QString oggFrequencyText = QStringLiteral("44,100 Hz");
    QString oggChannelsText = QStringLiteral("Stereo");
    int oggRate = 44100;
    int oggChannels = 2;
    int oggBitrate = 128; // kbps
    int oggMinBitrate = 128;
    int oggMaxBitrate = 128;
    int oggQuality = 300; // quality x 100
    bool oggVbrEnabled = false;
    bool oggQualityEnabled = false;

    int wavSampleRate = 44100;
    int wavChannels = 2;
    int wavBits = 16;

    FlacSettings flac;
    bool flacBitsChosen = false; // else the depth follows the source: 24 from 24 bits or more
    OpusSettings opus;
    M4aSettings m4a;
    bool m4aRingtone = false; // writes the M4A with the extension .m4r

    bool copyTags = true;
};

// Gives the writer the settings of `settings.format` (none for a lossless copy, which
// writes no samples). Throws AudioError when the writer refuses them. The thread that
// uses the writer.
void ApplyOutputSettings(const OutputSettings& settings, IAudioFile& writer);

// The values of the seven tags a cut carries over, as decimal text for the numbers.
struct TagValues {
    QString title, artist, album, genre, year, track, comment;
};
