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
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
    if (!buffer)
        throw AudioError("Out of memory");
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
        self->m_error = std::current_exception();
        return AVERROR(EIO);
    }
}

int64_t MuxerOutput::seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<MuxerOutput*>(opaque);
    try {
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return self->m_file.size();
        case SEEK_SET:
            break;
        case SEEK_CUR:
            offset += self->m_file.position();
            break;
        case SEEK_END:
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

} // namespace sondavo::encode
