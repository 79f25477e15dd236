#pragma once

// Owning handles for the FFmpeg objects the decoders use, one deleter per type, and
// the text of an FFmpeg error code. Internal to the codecs library.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include <QString>
#include <memory>

namespace sondavo::decode {

struct FormatCloser {
    void operator()(AVFormatContext* p) const noexcept { avformat_close_input(&p); }
};
struct CodecFreer {
    void operator()(AVCodecContext* p) const noexcept { avcodec_free_context(&p); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const noexcept { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* p) const noexcept { av_frame_free(&p); }
};
struct ParametersFreer {
    void operator()(AVCodecParameters* p) const noexcept { avcodec_parameters_free(&p); }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using ParametersPtr = std::unique_ptr<AVCodecParameters, ParametersFreer>;

// Allocates a packet or frame; throws std::bad_alloc when FFmpeg cannot.
PacketPtr makePacket();
FramePtr makeFrame();

// A readable text for an FFmpeg error code ("End of file", "Invalid data found ...").
QString ffmpegErrorText(int code);

} // namespace sondavo::decode
