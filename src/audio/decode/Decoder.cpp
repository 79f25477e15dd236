#include "audio/decode/Decoder.h"

#include "audio/decode/FfmpegDecoder.h"
#include "audio/decode/FfmpegHandles.h"
#include "audio/decode/VorbisDecoder.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <new>

namespace sondavo::decode {
namespace {

// Below this probe score FFmpeg has little more than the file's extension to go on
// (random bytes named .mp3 score 1): the stream must then prove itself by decoding.
constexpr int kDoubtfulScore = AVPROBE_SCORE_RETRY;

QString fileName(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

// Why `path` cannot be opened before any decoder looks at it; empty when it can.
QString fileProblem(const QString& path) {
    if (path.isEmpty())
        return QStringLiteral("no file name given");
    const QFileInfo info(path);
    if (!info.exists())
        return missingFileText();
    if (info.isDir())
        return QStringLiteral("it is a folder");
    if (!info.isReadable())
        return QStringLiteral("permission denied");
    if (info.size() == 0)
        return QStringLiteral("the file is empty");
    return {};
}

// EPERM is no answer about the file's permissions: FFmpeg gives it when a format
// wants to read something besides the file, which the input refuses.
QString openProblem(int err) {
    if (err == AVERROR(EACCES))
        return QStringLiteral("permission denied");
    if (err == AVERROR(ENOENT))
        return missingFileText();
    if (err == AVERROR(EISDIR))
        return QStringLiteral("it is a folder");
    if (err == AVERROR(ENOMEM))
        return QStringLiteral("not enough memory");
    return QStringLiteral("not an audio file");
}

struct Opened {
    FormatPtr format;
    int stream = -1;
};

// Opens `path` with FFmpeg and finds its audio stream; throws AudioError.
Opened openAudio(const QString& path) {
    if (const QString problem = fileProblem(path); !problem.isEmpty())
        throw AudioError(openErrorText(path, problem));
    Opened opened;
    if (const int err = openInput(path, opened.format); err < 0)
        throw AudioError(openErrorText(path, openProblem(err)));
    avformat_find_stream_info(opened.format.get(), nullptr);
    opened.stream = av_find_best_stream(opened.format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (opened.stream < 0)
        throw AudioError(openErrorText(path, QStringLiteral("not an audio file")));
    const AVCodecParameters* par = opened.format->streams[opened.stream]->codecpar;
    if (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0)
        throw AudioError(openErrorText(path, QStringLiteral("not an audio file")));
    if (!avcodec_find_decoder(par->codec_id))
        throw AudioError(openErrorText(path, QStringLiteral("no decoder for its audio format")));
    for (unsigned i = 0; i < opened.format->nb_streams; ++i) {
        if (static_cast<int>(i) != opened.stream)
            opened.format->streams[i]->discard = AVDISCARD_ALL;
    }
    return opened;
}

} // namespace

QString openErrorText(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot open '%1': %2").arg(fileName(path), reason);
}

QString readErrorText(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot read '%1': %2").arg(fileName(path), reason);
}

namespace {

bool startsAsOgg(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == "OggS";
}

} // namespace

std::unique_ptr<Decoder> openDecoder(const QString& path) {
    Opened opened;
    try {
        opened = openAudio(path);
    } catch (const AudioError&) {
        // FFmpeg refuses an Ogg file cut short before its first whole audio page;
        // libvorbisfile opens it with what is there.
        if (startsAsOgg(path)) {
            if (auto vorbis = VorbisDecoder::open(path))
                return vorbis;
        }
        throw;
    }
    const AVStream* stream = opened.format->streams[opened.stream];
    if (stream->codecpar->codec_id == AV_CODEC_ID_VORBIS &&
        std::strcmp(opened.format->iformat->name, "ogg") == 0) {
        if (auto vorbis = VorbisDecoder::open(path))
            return vorbis;
    }
    const bool doubtful = opened.format->probe_score < kDoubtfulScore;
    return std::make_unique<FfmpegDecoder>(std::move(opened.format), opened.stream, path, doubtful);
}

QString containerName(const QString& path) {
    try {
        const Opened opened = openAudio(path);
        const QString name = QString::fromLatin1(opened.format->iformat->name);
        if (name == QLatin1String("asf"))
            return QStringLiteral("wma");
        if (name == QLatin1String("wav") || name == QLatin1String("w64"))
            return QStringLiteral("wav");
        return name.section(QLatin1Char(','), 0, 0);
    } catch (const AudioError&) {
        return {};
    }
}

} // namespace sondavo::decode
