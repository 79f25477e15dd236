#pragma once

#include "audio/decode/FfmpegHandles.h"

#include <QString>
#include <cstdint>
#include <exception>
#include <functional>

class OutputFile;

namespace sondavo::encode {

// MuxerOutput: lets libavformat write a container into an OutputFile. It owns the I/O
// context and its buffer, and keeps a failure of the file met inside libavformat's
// callbacks, so that the encoder throws the file's own description (a full disk, a
// lost drive) rather than libavformat's EIO. Seeks are offered when the file can seek.
// Used by one encoder on its encode thread; the file outlives it.
class MuxerOutput {
public:
    // Throws AudioError "Out of memory" when the context cannot be made.
    explicit MuxerOutput(OutputFile& file);

    // Makes `format` write here (custom I/O); the format must not outlive this.
    void attach(AVFormatContext* format);
    // Pushes buffered bytes to the file; a failure met on the way is thrown.
    void flush(const QString& what);
    // Throws the file's own failure if one was met, else "what: <FFmpeg's text for err>".
    [[noreturn]] void fail(const QString& what, int err) const;

private:
    OutputFile& m_file;
    std::exception_ptr m_error;
    decode::IoContextPtr m_io;

    // libavformat 61 made the write callback's buffer const.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
    using WriteBuffer = const uint8_t*;
#else
    using WriteBuffer = uint8_t*;
#endif
    static int write(void* opaque, WriteBuffer buf, int size);
    static int64_t seek(void* opaque, int64_t offset, int whence);
};

// One encoder feeding one stream of a container, as the WMA, FLAC, Opus and M4A writers
// use it. Names the format in its messages ("The FLAC encoder failed", "Cannot write
// the FLAC file").
struct EncodedStream {
    AVCodecContext* codec = nullptr;
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    AVPacket* packet = nullptr; // scratch
    const MuxerOutput* output = nullptr;
    QString name;

    // Encodes `frame` (nullptr drains the encoder) and writes every packet the encoder
    // gives back; `onPacket` sees each one first, in the codec's time base.
    void encode(const AVFrame* frame, const std::function<void(const AVPacket&)>& onPacket = {}) const;
    // Sends the first `filled` frames of `frame`, stamped `pts`, and advances `pts`; the
    // frame is then writable again for the next fill (the encoder may keep the old
    // buffers). Throws AudioError "Out of memory" when it cannot be.
    void encodeFilled(AVFrame* frame, int filled, std::int64_t& pts,
                      const std::function<void(const AVPacket&)>& onPacket = {}) const;
};

} // namespace sondavo::encode
