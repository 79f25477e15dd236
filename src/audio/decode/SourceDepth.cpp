/*
 * Reads the sample depth of a file's best audio stream from its headers alone, giving 0 when the
 * file cannot be opened, has no audio stream, is lossy or floating point, or declares no depth.
 */
#include "audio/components/AudioFile.h"
#include "audio/decode/FfmpegHandles.h"

extern "C" {
#include <libavcodec/codec_desc.h>
}

int SourceBitDepth(const QString& path) {
    sondavo::decode::FormatPtr format;
    if (sondavo::decode::openInput(path, format) < 0)
        return 0;
    // The stream headers name the depth; no packet needs decoding.
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return 0;
    const AVCodecParameters* p = format->streams[index]->codecpar;
    const AVCodecDescriptor* d = avcodec_descriptor_get(p->codec_id);
    if (!d || !(d->props & AV_CODEC_PROP_LOSSLESS))
        return 0;
    // Floating-point PCM counts as lossless yet has no integer depth to report.
    switch (p->codec_id) {
    case AV_CODEC_ID_PCM_F32LE:
    case AV_CODEC_ID_PCM_F32BE:
    case AV_CODEC_ID_PCM_F64LE:
    case AV_CODEC_ID_PCM_F64BE:
        return 0;
    default:
        break;
    }
    // The raw sample depth is preferred, and the coded sample size is used only when it is unset.
    if (p->bits_per_raw_sample > 0)
        return p->bits_per_raw_sample;
    return p->bits_per_coded_sample > 0 ? p->bits_per_coded_sample : 0;
}
