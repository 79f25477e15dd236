/*
 * Passes the part of an OutputSettings value that matches its chosen format to an audio writer,
 * one setter call per format. Every format except a lossless copy calls exactly one writer setter.
 * OGG Vorbis is the only format whose call depends on flags, choosing among three argument sets.
 */
#include "options/core/OutputSettings.h"

#include "audio/IAudioFile.h"

void ApplyOutputSettings(const OutputSettings& settings, IAudioFile& writer) {
    switch (settings.format) {
    case OutputFormat::Mp3:
        writer.SetMp3Encoder(settings.mp3);
        break;
    case OutputFormat::Wma:
        writer.setWmaProfile(settings.wmaProfile);
        break;
    case OutputFormat::Ogg:
        // Quality mode takes precedence over VBR when both flags are set. It passes the quality
        // and zero minimum and maximum. The VBR and constant-bitrate calls pass -1 in the quality
        // argument.
        if (settings.oggQualityEnabled)
            writer.SetOggFormat(settings.oggRate, settings.oggChannels, 128, 0, 0,
                                static_cast<std::int16_t>(settings.oggQuality));
        else if (settings.oggVbrEnabled)
            writer.SetOggFormat(settings.oggRate, settings.oggChannels, settings.oggBitrate,
                                settings.oggMinBitrate, settings.oggMaxBitrate, -1);
        else
            writer.SetOggFormat(settings.oggRate, settings.oggChannels, settings.oggBitrate, 0, 0, -1);
        break;
    case OutputFormat::Wav:
        writer.SetWavFormat(settings.wavSampleRate, settings.wavChannels, settings.wavBits);
        break;
    case OutputFormat::Flac:
        writer.SetFlacFormat(settings.flac);
        break;
    case OutputFormat::Opus:
        writer.SetOpusFormat(settings.opus);
        break;
    case OutputFormat::M4a:
        writer.SetM4aFormat(settings.m4a);
        break;
    // No setter is called, so the writer keeps whatever format it already had.
    case OutputFormat::Lossless:
        break;
    }
}
