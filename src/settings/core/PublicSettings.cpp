/*
 * Sets the Ogg and WAV options to their start values, and holds the run's one PublicDim, made on
 * first use.
 */
#include "settings/core/PublicSettings.h"

void PublicDim::SetOggDefaults() {
    OggFrequencyText = QStringLiteral("44,100 Hz");
    OggChannelsText = QStringLiteral("Stereo");
    OggBitrate = 128;
    OggMinBitrate = 128;
    OggMaxBitrate = 128;
    // Quality 3.
    OggQuality = 300;
    OggVbrEnabled = false;
    OggQualityEnabled = false;
}

void PublicDim::SetWavDefaults() {
    WavSampleRate = 44100;
    WavChannels = 2;
    WavBits = 16;
}

PublicDim& M_PublicDim() {
    static PublicDim settings;
    return settings;
}
