#pragma once

// The program's one layer over FFmpeg, internal to the codecs library: owning handles
// for every FFmpeg object it uses (one deleter per type), the text of an FFmpeg
// status, FFmpeg's log kept quiet, the one way an input file is opened, and the
// send/receive loop that decodes a packet. Any thread may use it; each object one
// thread at a time.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

#include <QString>
#include <memory>

namespace sondavo::decode {

// An input opened with avformat_open_input.
struct FormatCloser {
    void operator()(AVFormatContext* p) const noexcept { avformat_close_input(&p); }
};
// An output context from avformat_alloc_output_context2; its I/O is closed apart.
struct OutputFormatFreer {
    void operator()(AVFormatContext* p) const noexcept { avformat_free_context(p); }
};
// A custom I/O context together with its buffer.
struct IoContextFreer {
    void operator()(AVIOContext* p) const noexcept {
        av_freep(&p->buffer);
        avio_context_free(&p);
    }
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
struct ResamplerFreer {
    void operator()(SwrContext* p) const noexcept { swr_free(&p); }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using OutputFormatPtr = std::unique_ptr<AVFormatContext, OutputFormatFreer>;
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextFreer>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using ParametersPtr = std::unique_ptr<AVCodecParameters, ParametersFreer>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerFreer>;

// An AVDictionary of options, freed at the end of its scope; FFmpeg calls may replace
// it through pointer().
class Dictionary {
public:
    Dictionary() = default;
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;
    ~Dictionary() { av_dict_free(&m_dictionary); }

    void set(const char* key, const char* value) { av_dict_set(&m_dictionary, key, value, 0); }
    AVDictionary** pointer() { return &m_dictionary; }

private:
    AVDictionary* m_dictionary = nullptr;
};

// Allocates a packet or frame; throws std::bad_alloc when FFmpeg cannot.
PacketPtr makePacket();
FramePtr makeFrame();

// A readable text for an FFmpeg status ("End of file", "Invalid data found ...").
QString ffmpegErrorText(int status);

// FFmpeg reports every damaged frame and odd tag on standard error; the program
// reports failures itself. Idempotent; called by openInput.
void quietFfmpeg();

// Opens `path` for reading and reads its header, touching nothing but that one file:
// only the demuxers of plain audio formats (MP3, ASF, WAV/W64/RF64, Ogg, FLAC, MP4,
// AAC, AIFF, CAF, AU and a few more), only the `file` protocol, no second file of any
// kind (a playlist's entries, an MP4's external data), and a name such as "x:y.mp3"
// taken as a file name. ID3v2 tags at the start are left to TagLib: FFmpeg skips
// them unread. `format` forces the demuxer (reopening a file already known).
// Returns an FFmpeg status; on success `input` holds the open input. A playlist or
// any other format outside the list fails with AVERROR_INVALIDDATA.
int openInput(const QString& path, FormatPtr& input, const AVInputFormat* format = nullptr);

// Whether the header of `input` lists packets of `stream` that were not found in the
// file itself: an MP4 track whose data lies in another file, which openInput leaves
// unread. Reads on from where the input stands when `readAhead`; call it on a fresh
// input, or with readAhead false once reading found no packet of the stream.
bool dataIsElsewhere(AVFormatContext* input, int stream, bool readAhead = false);

// Sends `packet` (nullptr: the end of input) to `codec` and hands every frame that
// comes back to `take` (a callable taking const AVFrame&). A packet the decoder cannot
// take now (EAGAIN) is sent again once its output has been taken. Returns 0, or the
// last error of the send or the receives, so that a caller can tell a damaged packet
// from a clean one; the frames received before an error were still handed over.
template <typename Take>
int decodePacket(AVCodecContext* codec, AVFrame* frame, const AVPacket* packet, Take&& take) {
    int lastError = 0;
    bool sent = false;
    for (int round = 0; !sent && round < 2; ++round) {
        const int status = avcodec_send_packet(codec, packet);
        sent = status != AVERROR(EAGAIN);
        if (status < 0 && status != AVERROR(EAGAIN) && status != AVERROR_EOF)
            lastError = status;
        for (;;) {
            const int received = avcodec_receive_frame(codec, frame);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                break;
            if (received < 0) {
                lastError = received;
                break;
            }
            take(static_cast<const AVFrame&>(*frame));
            av_frame_unref(frame);
        }
    }
    return lastError;
}

} // namespace sondavo::decode
