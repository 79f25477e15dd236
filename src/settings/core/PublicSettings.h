#pragma once

#include <QString>
#include <cstdint>

// The process-wide output options, folders and tag variables shared by the main
// window, the format choice, the option dialogs and the cut job. They get their
// defaults at every start and are never stored. User-interface thread only.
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
    QString TagTitle, TagArtist, TagAlbum, TagGenre, TagYear, TagTrack, TagComment;

    PublicDim() {
        SetOggDefaults();
        SetWavDefaults();
    }

    void SetOggDefaults();
    void SetWavDefaults();
};

// The one instance for the run.
PublicDim& M_PublicDim();
