#pragma once

#include "audio/decode/Decoder.h"
#include "audio/decode/FfmpegHandles.h"
#include "audio/decode/PacketIndex.h"

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace sondavo::decode {

// What the LAME/Xing header in an MP3's first frame says: the stream's frame count
// and byte count, and the encoder's delay and padding. Only the form the encoders
// that write the delay write (LAME, FFmpeg) is taken.
struct XingHeader {
    std::int64_t frames = 0;   // audio frames after the header's own
    std::int64_t bytes = 0;    // of the stream, the header's own frame included
    std::int64_t startPad = 0; // frames of encoder delay
    std::int64_t endPad = 0;   // frames of padding at the end
    int frameBytes = 0;        // of the header's own frame
    int framesPerPacket = 0;   // 1152 (MPEG-1) or 576
    int rate = 0;
    int channels = 0;
    int rateIndex = 0;
    int version = 0; // the header's version bits: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
};

// Decodes one audio stream of any file FFmpeg reads (MP3, WMA, WAV and others).
//
// Opening reads the stream's packets once: without decoding where packet durations
// are exact (MPEG audio, PCM), with decoding elsewhere. That pass yields the exact
// frame count, the delay and padding the packets declare (their skip-samples side
// data, which the decoder is told not to apply itself) and a bounded index of seek
// points. An MP3 whose LAME/Xing header agrees with the file is read only as far as
// that header at open (see lengthFromHeader()), and its packets on the first seek
// that needs the index. A seek goes to a point a few packets before the target,
// starts a fresh decoder there, decodes and drops a preroll, and drops frames up to
// the target, so that seeking and reading give the same frames as reading from the
// start.
//
// Memory does not grow with the file: the index holds at most a few thousand points
// and only the packets of one decoding step wait in memory. Frames come out as
// interleaved 32-bit floats. One thread at a time.
class FfmpegDecoder final : public Decoder {
public:
    // Takes an input whose stream information has been found; `stream` is the audio
    // stream to decode. `doubtful` asks for proof by decoding that the stream is
    // audio and not noise that happened to look like it. Throws AudioError.
    FfmpegDecoder(FormatPtr format, int stream, const QString& path, bool doubtful);
    ~FfmpegDecoder() override;

    int sampleRate() const override { return m_rate; }
    int channels() const override { return m_channels; }
    std::int64_t length() const override { return m_length; }
    std::int64_t position() const override { return m_position; }
    void seek(std::int64_t frame) override;
    std::int64_t read(std::int64_t count, SampleBlock& out) override;

private:
    // Frames: a PCM stream whose timestamps count frames and whose packets lie evenly
    // in the file; the demuxer finds any frame directly.
    enum class SeekBy { Bytes, Timestamp, Reopening, Frames };
    using HeldPackets = std::deque<std::pair<PacketPtr, std::int64_t>>;

    bool lengthFromHeader();
    bool readXing(XingHeader& x, std::int64_t& start);
    void indexNow();
    bool scan(bool doubtful);
    bool scanEvenPcm();
    void trimToEditList(std::int64_t raw, std::int64_t lastFrames);
    std::int64_t movieTimescale();
    void seekBySelf();
    void findEnd(HeldPackets& tail);
    CodecPtr newCodec() const;
    bool readPacket(AVPacket* packet);
    std::int64_t packetFrames(const AVPacket* packet) const;
    bool moveTo(const PacketIndex::Point& point);
    void reopen();
    void restart(std::int64_t raw);
    bool decodeNext();
    void decodeInto(const AVPacket* packet, std::int64_t firstFrame, std::int64_t expected);
    void appendFrame(const AVFrame* frame);
    std::size_t bufferedFrames() const { return m_buffer.size() / static_cast<std::size_t>(m_channels); }
    [[noreturn]] void fail(const QString& reason) const;

    QString m_path;
    FormatPtr m_format;
    ParametersPtr m_parameters; // of the stream as first opened; a reopened input may differ
    int m_stream = -1;
    AVRational m_timeBase{1, 1};
    int m_rate = 0;
    int m_channels = 0;
    bool m_fastCount = false;
    std::int64_t m_preroll = 1;
    SeekBy m_seekBy = SeekBy::Bytes;
    std::int64_t m_fileSize = 0;

    PacketIndex m_index;
    bool m_indexed = true; // false while the length comes from an MP3's header alone
    TrimMap m_trim;
    std::int64_t m_length = 0;

    CodecPtr m_codec;
    PacketPtr m_packet;
    FramePtr m_frame;

    // Reading state. Raw frames count decoder output from the stream's start.
    std::int64_t m_position = 0; // kept frames before the next one read
    std::int64_t m_nextRaw = 0;  // raw frame the next packet decodes to
    std::int64_t m_skipBefore = 0;
    bool m_packetWaiting = false; // m_packet holds the next packet, already read
    bool m_inputDone = false;
    bool m_sentAny = false;
    std::vector<float> m_buffer;  // decoded frames not yet delivered
    std::int64_t m_bufferRaw = 0; // raw frame of m_buffer's first frame
    std::size_t m_bufferUsed = 0; // frames of m_buffer already taken
    // After a seek, packets read while looking for the one that holds the target;
    // the last few are decoded as preroll once it shows up.
    HeldPackets m_held;
    bool m_seeking = false;
    // After a restart inside the stream, where the first packet's output must end.
    std::int64_t m_firstPacketEnd = -1;
};

} // namespace sondavo::decode
