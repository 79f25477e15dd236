/*
 * Connects libavformat to an OutputFile through a custom AVIO context whose static write and seek
 * callbacks receive this object as their opaque pointer. Exceptions cannot unwind through FFmpeg's
 * C code, so the callbacks catch the file's AudioError, store it in m_error and return EIO. fail()
 * later rethrows that stored error in place of FFmpeg's text. EncodedStream runs the codec's
 * send/receive loop and writes each packet through the attached format context.
 */
#include "audio/encode/MuxerOutput.h"

#include "audio/AudioTypes.h"
#include "audio/encode/OutputFile.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <cstdio>

namespace sondavo::encode {

MuxerOutput::MuxerOutput(OutputFile& file) : m_file(file) {
    constexpr int kIoBuffer = 1 << 16;
    // The buffer comes from av_malloc because libavformat may free or replace it. If the context
    // cannot be made, the buffer is still ours and is freed here.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
    if (!buffer)
        throw AudioError("Out of memory");
    // A write flag of 1 makes an output context. The seek callback is given only for a seekable
    // file, so on a pipe the muxers see no way to rewind.
    m_io.reset(avio_alloc_context(buffer, kIoBuffer, 1, this, nullptr, &MuxerOutput::write,
                                  file.isSeekable() ? &MuxerOutput::seek : nullptr));
    if (!m_io) {
        av_free(buffer);
        throw AudioError("Out of memory");
    }
    m_io->seekable = file.isSeekable() ? AVIO_SEEKABLE_NORMAL : 0;
}

void MuxerOutput::attach(AVFormatContext* format) {
    format->pb = m_io.get();
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
}

void MuxerOutput::flush(const QString& what) {
    avio_flush(m_io.get());
    if (m_io->error < 0)
        fail(what, m_io->error);
}

void MuxerOutput::fail(const QString& what, int err) const {
    // A stored file failure wins, because err is then only the EIO that a callback returned.
    if (m_error)
        std::rethrow_exception(m_error);
    throw AudioError(QStringLiteral("%1: %2").arg(what, decode::ffmpegErrorText(err)));
}

int MuxerOutput::write(void* opaque, WriteBuffer buf, int size) {
    auto* self = static_cast<MuxerOutput*>(opaque);
    try {
        self->m_file.write(buf, static_cast<std::size_t>(size));
        return size;
    } catch (...) {
        // The exception is kept rather than thrown, since it would otherwise unwind through
        // libavformat.
        self->m_error = std::current_exception();
        return AVERROR(EIO);
    }
}

int64_t MuxerOutput::seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<MuxerOutput*>(opaque);
    try {
        // AVSEEK_FORCE is masked off, so a forced seek is handled like a plain one. AVSEEK_SIZE
        // only asks for the length and does not move the position.
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return self->m_file.size();
        case SEEK_SET:
            break;
        case SEEK_CUR:
            offset += self->m_file.position();
            break;
        case SEEK_END:
            // Relative seeks become absolute offsets: offset -8 with a size of 1000 seeks to 992.
            offset += self->m_file.size();
            break;
        default:
            return AVERROR(EINVAL);
        }
        self->m_file.seek(offset);
        return offset;
    } catch (...) {
        self->m_error = std::current_exception();
        return AVERROR(EIO);
    }
}

void EncodedStream::encode(const AVFrame* frame, const std::function<void(const AVPacket&)>& onPacket) const {
    int err = avcodec_send_frame(codec, frame);
    if (err < 0)
        output->fail(QStringLiteral("The %1 encoder failed").arg(name), err);
    for (;;) {
        err = avcodec_receive_packet(codec, packet);
        // EAGAIN means the encoder needs more input, and EOF means a drain has finished; both end
        // the loop normally.
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
            return;
        if (err < 0)
            output->fail(QStringLiteral("The %1 encoder failed").arg(name), err);
        if (onPacket)
            onPacket(*packet);
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        err = av_write_frame(format, packet);
        av_packet_unref(packet);
        if (err < 0)
            output->fail(QStringLiteral("Cannot write the %1 file").arg(name), err);
    }
}

void EncodedStream::encodeFilled(AVFrame* frame, int filled, std::int64_t& pts,
                                 const std::function<void(const AVPacket&)>& onPacket) const {
    frame->nb_samples = filled;
    frame->pts = pts;
    pts += filled;
    encode(frame, onPacket);
    // The encoder may still reference the buffers just sent, so making the frame writable gives
    // the next fill buffers of its own.
    if (av_frame_make_writable(frame) < 0)
        throw AudioError("Out of memory");
}

} // namespace sondavo::encode
