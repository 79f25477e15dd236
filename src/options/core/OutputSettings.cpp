#include "options/core/OutputSettings.h"

#include "audio/IAudioFile.h"

void ApplyOutputSettings(const OutputSettings& settings, IAudioFile& writer) {
    switch (settings.format) {
    case kFormatMp3:
        writer.SetMp3Encoder(settings.mp3);
        break;
    case kFormatWma:
        writer.setWmaProfile(settings.wmaProfile);
        break;
    case kFormatOgg:
        if (settings.oggQualityEnabled)
            writer.SetOggFormat(settings.oggRate, settings.oggChannels, 128, 0, 0,
                                static_cast<std::int16_t>(settings.oggQuality));
        else if (settings.oggVbrEnabled)
            writer.SetOggFormat(settings.oggRate, settings.oggChannels, settings.oggBitrate,
                                settings.oggMinBitrate, settings.oggMaxBitrate, -1);
        else
            writer.SetOggFormat(settings.oggRate, settings.oggChannels, settings.oggBitrate, 0, 0, -1);
        break;
    case kFormatWav:
        writer.SetWavFormat(settings.wavSampleRate, settings.wavChannels, settings.wavBits);
        break;
    case kFormatFlac:
        writer.SetFlacFormat(settings.flac);
        break;
    case kFormatOpus:
        writer.SetOpusFormat(settings.opus);
        break;
    case kFormatM4a:
        writer.SetM4aFormat(settings.m4a);
        break;
    default:
        break;
    }
}
