/*
 * Identifies an audio file's container and builds a one-line format description from FFmpeg's
 * demuxer and codec data. ProbeFormat opens the file and either names the container from the
 * header alone or reads the stream info first. In the second case it picks the best audio stream
 * that has a decoder and joins the codec name, rate, bit depth or bitrate, and channel text.
 * containerOf both classifies the file and lets codecName mark the Ogg and WAV variants of a
 * codec.
 */
#include "audio/tags/FormatProbe.h"

#include "audio/decode/FfmpegHandles.h"

#include <QFileInfo>
#include <cmath>
#include <memory>

namespace tags {
namespace {

using sondavo::decode::FormatPtr;

// Opened as the reader opens files: that file alone, in a plain audio format.
FormatPtr openInput(const QString& path) {
    FormatPtr input;
    // A negative result from the shared opener yields an empty pointer, which ProbeFormat treats
    // as a file that is not audio.
    if (sondavo::decode::openInput(path, input) < 0)
        return {};
    return input;
}

Container containerOf(const AVFormatContext& context, AVCodecID codec) {
    // Classifies by the demuxer's name, not the file name; Ogg also needs the audio codec, because
    // one demuxer carries several codecs.
    const QLatin1String name(context.iformat->name);
    if (name == QLatin1String("mp3"))
        return Container::Mpeg;
    if (name == QLatin1String("ogg")) {
        switch (codec) {
        case AV_CODEC_ID_VORBIS:
            return Container::OggVorbis;
        case AV_CODEC_ID_OPUS:
            return Container::OggOpus;
        case AV_CODEC_ID_FLAC:
            return Container::OggFlac;
        case AV_CODEC_ID_SPEEX:
            return Container::OggSpeex;
        default:
            return Container::Other;
        }
    }
    if (name == QLatin1String("asf") || name == QLatin1String("asf_o"))
        return Container::Asf;
    if (name == QLatin1String("wav"))
        return Container::Wav;
    if (name == QLatin1String("aiff"))
        return Container::Aiff;
    if (name == QLatin1String("flac"))
        return Container::Flac;
    // The MP4 demuxer's name is a comma-separated list that begins with "mov,mp4", so only that
    // prefix is compared.
    if (name.startsWith(QLatin1String("mov,mp4")))
        return Container::Mp4;
    return Container::Other;
}

// The first audio stream's codec, known after the header for the containers we tag.
AVCodecID firstAudioCodec(const AVFormatContext& context) {
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVCodecParameters* parameters = context.streams[i]->codecpar;
        if (parameters->codec_type == AVMEDIA_TYPE_AUDIO)
            return parameters->codec_id;
    }
    return AV_CODEC_ID_NONE;
}

bool isPcm(AVCodecID codec) {
    // FFmpeg numbers the PCM codecs as the first block of audio codec IDs, ending just before the
    // first ADPCM one, so a single range test covers them all.
    return codec >= AV_CODEC_ID_FIRST_AUDIO && codec < AV_CODEC_ID_ADPCM_IMA_QT;
}

QString codecName(const AVFormatContext& context, const AVCodecParameters& parameters) {
    const Container container = containerOf(context, parameters.codec_id);
    switch (parameters.codec_id) {
    case AV_CODEC_ID_MP3:
        return QStringLiteral("MP3");
    case AV_CODEC_ID_MP2:
        return QStringLiteral("MP2");
    case AV_CODEC_ID_MP1:
        return QStringLiteral("MP1");
    case AV_CODEC_ID_WMAV1:
        return QStringLiteral("WMA 1");
    case AV_CODEC_ID_WMAV2:
        return QStringLiteral("WMA 2");
    case AV_CODEC_ID_WMAPRO:
        return QStringLiteral("WMA Pro");
    case AV_CODEC_ID_WMALOSSLESS:
        return QStringLiteral("WMA Lossless");
    case AV_CODEC_ID_WMAVOICE:
        return QStringLiteral("WMA Voice");
    case AV_CODEC_ID_VORBIS:
        // The container was computed from this same codec, so OggVorbis here means a Vorbis stream
        // in an Ogg file.
        return container == Container::OggVorbis ? QStringLiteral("OGG Vorbis") : QStringLiteral("Vorbis");
    case AV_CODEC_ID_OPUS:
        return QStringLiteral("Opus");
    case AV_CODEC_ID_FLAC:
        return container == Container::OggFlac ? QStringLiteral("OGG FLAC") : QStringLiteral("FLAC");
    // Float, A-law and mu-law also fall inside the PCM range, so they are named here, ahead of the
    // generic PCM check below.
    case AV_CODEC_ID_PCM_F32LE:
    case AV_CODEC_ID_PCM_F32BE:
    case AV_CODEC_ID_PCM_F64LE:
    case AV_CODEC_ID_PCM_F64BE:
        return container == Container::Wav ? QStringLiteral("WAV float") : QStringLiteral("PCM float");
    case AV_CODEC_ID_PCM_ALAW:
        return container == Container::Wav ? QStringLiteral("WAV A-law") : QStringLiteral("A-law");
    case AV_CODEC_ID_PCM_MULAW:
        return container == Container::Wav ? QStringLiteral("WAV mu-law") : QStringLiteral("mu-law");
    default:
        break;
    }
    if (isPcm(parameters.codec_id))
        return container == Container::Wav ? QStringLiteral("WAV PCM") : QStringLiteral("PCM");
    // Any other codec takes FFmpeg's descriptor name, or "Audio" when FFmpeg has no descriptor for
    // the ID.
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(parameters.codec_id);
    if (descriptor == nullptr)
        return QStringLiteral("Audio");
    // Long names such as "ADPCM IMA WAV" read well; fall back to the short one.
    return QString::fromUtf8(descriptor->long_name ? descriptor->long_name : descriptor->name);
}

QString channelsText(int channels) {
    switch (channels) {
    case 1:
        return QStringLiteral("Mono");
    case 2:
        return QStringLiteral("Stereo");
    default:
        return QStringLiteral("%1 channels").arg(channels);
    }
}

// Bit depth for formats that keep every sample (PCM and lossless), else the bitrate.
QString depthOrRateText(const AVFormatContext& context, const AVCodecParameters& parameters) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(parameters.codec_id);
    const bool lossless = descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_LOSSLESS) != 0;
    if (lossless || isPcm(parameters.codec_id)) {
        // Tries the raw sample width first, then the coded width, then the codec's fixed width;
        // when all of them are zero, the bitrate is shown instead.
        int bits = parameters.bits_per_raw_sample;
        if (bits <= 0)
            bits = parameters.bits_per_coded_sample;
        if (bits <= 0)
            bits = av_get_bits_per_sample(parameters.codec_id);
        if (bits > 0)
            return QStringLiteral("%1 bit").arg(bits);
    }
    // The stream's bitrate is preferred, with the container's overall bitrate as the fallback;
    // with neither, the text is empty and ProbeFormat leaves that part out.
    std::int64_t bitRate = parameters.bit_rate > 0 ? parameters.bit_rate : context.bit_rate;
    if (bitRate <= 0)
        return {};
    // Rounded to whole kbps: 128000 gives "128 kbps" and 320500 gives "321 kbps".
    return QStringLiteral("%1 kbps").arg(std::llround(static_cast<double>(bitRate) / 1000.0));
}

} // namespace

std::optional<ProbedFormat> ProbeFormat(const QString& path, bool withStreams) {
    FormatPtr input = openInput(path);
    if (!input)
        return std::nullopt;

    if (!withStreams)
        return ProbedFormat{containerOf(*input, firstAudioCodec(*input)), {}};

    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return std::nullopt;
    const AVCodec* decoder = nullptr;
    // The decoder out-parameter lets a stream with no available decoder be rejected below.
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (index < 0 || decoder == nullptr)
        return std::nullopt;
    const AVCodecParameters& parameters = *input->streams[index]->codecpar;
    if (parameters.sample_rate <= 0 || parameters.ch_layout.nb_channels <= 0)
        return std::nullopt;
    // A stream for which dataIsElsewhere reports true is rejected as if the file were not audio.
    if (sondavo::decode::dataIsElsewhere(input.get(), index, true))
        return std::nullopt;

    // A FLAC file might read "FLAC, 44100 Hz, 16 bit, Stereo".
    QStringList parts{codecName(*input, parameters), QStringLiteral("%1 Hz").arg(parameters.sample_rate)};
    const QString depthOrRate = depthOrRateText(*input, parameters);
    if (!depthOrRate.isEmpty())
        parts << depthOrRate;
    parts << channelsText(parameters.ch_layout.nb_channels);
    // The container here comes from the chosen stream's codec, which can differ from the first
    // audio stream used by the header-only path.
    return ProbedFormat{containerOf(*input, parameters.codec_id), parts.join(QStringLiteral(", "))};
}

} // namespace tags
