#pragma once

#include <QString>
#include <cstdint>

// The process-wide folders and the output options the main window, its format choice
// and the option dialogs share. They get their defaults at every start and are never
// stored. A cut never reads them: it works from its own copy of the output settings
// (OutputSettings), made when it starts. User-interface thread only.
struct PublicDim {
    QString AppFolder;    // the program's folder, ending in a separator
    QString OutputFolder; // AppFolder + "output/"
    QString OutFormat;    // "MP3", "WMA", "OGG" or "WAV"
    QString OutFormatText;

    std::int32_t WmaProfileIndex = 14;

    QString OggFrequencyText;
    QString OggChannelsText;
    std::int32_t OggBitrate = 0;
    std::int32_t OggMinBitrate = 0;
    std::int32_t OggMaxBitrate = 0;
    std::int32_t OggQuality = 0; // quality x 100
    bool OggVbrEnabled = false;
    bool OggQualityEnabled = false;

    std::int32_t WavSampleRate = 0;
    std::int16_t WavChannels = 0;
    std::int32_t WavBits = 0;

    bool CopyTags = true;

    PublicDim() {
        SetOggDefaults();
        SetWavDefaults();
    }

    void SetOggDefaults();
    void SetWavDefaults();
};

// The one instance for the run.
PublicDim& M_PublicDim();
