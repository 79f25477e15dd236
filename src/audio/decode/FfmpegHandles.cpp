#include "audio/decode/FfmpegHandles.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <mutex>
#include <new>

namespace sondavo::decode {
namespace {

// Demuxers of formats that hold audio and nothing that points elsewhere. Playlists
// (HLS, DASH), concatenation lists, SDP descriptions, image sequences and network
// formats are left out: each would read files or sources the user never chose.
// A name matches every demuxer whose list of names holds it ("mov" is FFmpeg's
// "mov,mp4,m4a,3gp,3g2,mj2").
constexpr const char* kAudioDemuxers = "mp3,asf,wav,w64,ogg,flac,mov,aac,aiff,caf,au,ape,wv,tta,mpc,mpc8,"
                                       "amr,ac3,eac3,dts,truehd,mlp,voc,matroska,shorten,tak,dsf,wsaud";

using IoOpen = int (*)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);

// FFmpeg's own way to open a file, the same for every context.
IoOpen defaultIoOpen() {
    static IoOpen open = [] {
        AVFormatContext* probe = avformat_alloc_context();
        if (!probe)
            throw std::bad_alloc();
        const IoOpen found = probe->io_open;
        avformat_free_context(probe);
        return found;
    }();
    return open;
}

// Lets FFmpeg open the input itself, once, and nothing more: a demuxer that wants a
// second file (a playlist entry, an MP4's external data) is refused.
int openOnlyTheInput(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                     AVDictionary** options) {
    if (s->pb != nullptr || pb != &s->pb || s->url == nullptr || std::strcmp(url, s->url) != 0 ||
        (flags & AVIO_FLAG_WRITE) != 0)
        return AVERROR(EPERM);
    return defaultIoOpen()(s, pb, url, flags, options);
}

// The length of the ID3v2 tags at the start of the file (0 when there are none).
// The tags are read with TagLib alone: FFmpeg, given them, files every frame in its
// metadata dictionary, whose lookups make a tag of many fields take quadratic time,
// and keeps the pictures as packets of their own.
qint64 leadingTagsLength(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 length = 0;
    for (;;) {
        if (!file.seek(length))
            return 0;
        const QByteArray header = file.read(10);
        const auto byte = [&](int i) { return static_cast<unsigned char>(header[i]); };
        if (header.size() < 10 || !header.startsWith("ID3") || byte(3) == 0xFF || byte(4) == 0xFF ||
            ((byte(6) | byte(7) | byte(8) | byte(9)) & 0x80) != 0)
            return length;
        const qint64 size = qint64{byte(6)} << 21 | qint64{byte(7)} << 14 | qint64{byte(8)} << 7 | byte(9);
        const bool footer = (byte(5) & 0x10) != 0;
        if (length + 10 + size + (footer ? 10 : 0) > file.size())
            return length;
        length += 10 + size + (footer ? 10 : 0);
    }
}

} // namespace

PacketPtr makePacket() {
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        throw std::bad_alloc();
    return packet;
}

FramePtr makeFrame() {
    FramePtr frame(av_frame_alloc());
    if (!frame)
        throw std::bad_alloc();
    return frame;
}

QString ffmpegErrorText(int status) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return QString::fromUtf8(text);
}

void quietFfmpeg() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

int openInput(const QString& path, FormatPtr& input, const AVInputFormat* format) {
    quietFfmpeg();
    defaultIoOpen(); // found before any callback needs it
    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        return AVERROR(ENOMEM);
    context->io_open = &openOnlyTheInput;
    Dictionary options;
    options.set("protocol_whitelist", "file");
    options.set("format_whitelist", kAudioDemuxers);
    // MP4: no external data references, never an absolute path of this machine.
    options.set("enable_drefs", "0");
    options.set("use_absolute_path", "0");
    if (const qint64 tags = leadingTagsLength(path); tags > 0)
        options.set("skip_initial_bytes", QByteArray::number(tags).constData());
    // "file:" keeps a name like "x:y.mp3" from being taken for another protocol;
    // FFmpeg's file protocol takes UTF-8 on every platform.
    const QByteArray url = "file:" + QFileInfo(path).absoluteFilePath().toUtf8();
    // avformat_open_input frees the context when it fails.
    const int status = avformat_open_input(&context, url.constData(), format, options.pointer());
    if (status < 0)
        return status;
    input.reset(context);
    return 0;
}

bool dataIsElsewhere(AVFormatContext* input, int stream, bool readAhead) {
    if (stream < 0 || stream >= static_cast<int>(input->nb_streams) ||
        avformat_index_get_entries_count(input->streams[stream]) == 0)
        return false;
    if (!readAhead)
        return true;
    PacketPtr packet = makePacket();
    // A demuxer that skips the track's packets reaches the end of the file at once.
    constexpr int kLook = 64;
    for (int i = 0; i < kLook && av_read_frame(input, packet.get()) >= 0; ++i) {
        const bool found = packet->stream_index == stream;
        av_packet_unref(packet.get());
        if (found)
            return false;
    }
    return true;
}

} // namespace sondavo::decode
