#include "audio/decode/FfmpegDecoder.h"

extern "C" {
#include <libavutil/intreadwrite.h>
#include <libavutil/samplefmt.h>
}

#include <QCoreApplication>
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace sondavo::decode {
namespace {

// Packets decoded and dropped before the one holding a seek target. MPEG audio
// needs the bit reservoir of earlier frames (up to seven at 8 kbps); transform
// codecs need the previous block to overlap with.
constexpr std::int64_t kMpegPreroll = 10;
constexpr std::int64_t kTransformPreroll = 2;
// A doubtful file proves itself by decoding most of its first packets.
constexpr int kProbePackets = 16;
// The last packets are decoded at open: a stream often ends in a cut-off frame or in
// bytes of a tag that merely look like one.
constexpr std::size_t kTailPackets = 8;
// A short hop forward is decoded through rather than sought (in seconds).
constexpr int kHopSeconds = 1;
constexpr int kMaxRetries = 64;

bool isMpegAudio(AVCodecID id) {
    return id == AV_CODEC_ID_MP1 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3;
}

// PCM with a fixed sample size: each packet's duration is its size in frames.
bool isPlainPcm(AVCodecID id) {
    return id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT && av_get_bits_per_sample(id) > 0;
}

// The bytes an MPEG audio frame takes, from its four header bytes; 0 when the header
// does not say (free format, or no header). The decoder does not check that a frame
// is whole, so a file cut inside its last frame would end in noise.
int mpegFrameBytes(const std::uint8_t* h, int size) {
    if (size < 4 || h[0] != 0xff || (h[1] & 0xe0) != 0xe0)
        return 0;
    static constexpr int kBitrates[2][3][16] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
    static constexpr int kRates[3] = {44100, 48000, 32000};
    const int version = (h[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = 4 - ((h[1] >> 1) & 3);
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    const int padding = (h[2] >> 1) & 1;
    if (version == 1 || layer == 4 || rateIndex == 3)
        return 0;
    const int kbps = kBitrates[version == 3 ? 0 : 1][layer - 1][bitrateIndex];
    const int rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    if (kbps == 0)
        return 0;
    if (layer == 1)
        return (12 * kbps * 1000 / rate + padding) * 4;
    const int perFrame = layer == 3 && version != 3 ? 72 : 144;
    return perFrame * kbps * 1000 / rate + padding;
}

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Reads the header from `frame` (the bytes of the stream's first frame); false when
// there is none or it lacks the counts.
bool parseXing(const std::uint8_t* frame, int size, XingHeader& x) {
    x.frameBytes = mpegFrameBytes(frame, size);
    if (x.frameBytes == 0 || ((frame[1] >> 1) & 3) != 1) // Layer III only
        return false;
    static constexpr int kRates[3] = {44100, 48000, 32000};
    const int version = (frame[1] >> 3) & 3;
    x.version = version;
    x.rateIndex = (frame[2] >> 2) & 3;
    const bool mono = (frame[3] >> 6) == 3;
    x.rate = kRates[(frame[2] >> 2) & 3] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    x.channels = mono ? 1 : 2;
    x.framesPerPacket = version == 3 ? 1152 : 576;
    const int sideInfo = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    int at = 4 + sideInfo;
    if (at + 8 > size || (std::memcmp(frame + at, "Xing", 4) != 0 && std::memcmp(frame + at, "Info", 4) != 0))
        return false;
    const std::uint32_t flags = be32(frame + at + 4);
    if ((flags & 3) != 3) // both counts
        return false;
    at += 8;
    x.frames = be32(frame + at);
    x.bytes = be32(frame + at + 4);
    at += 8 + ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
    // The encoder's version (9 bytes), then 12 bytes of settings, then delay and padding.
    if (at + 24 > size || x.frames <= 0)
        return false;
    const std::uint8_t* encoder = frame + at;
    if (std::memcmp(encoder, "LAME", 4) != 0 && std::memcmp(encoder, "Lavf", 4) != 0 &&
        std::memcmp(encoder, "Lavc", 4) != 0)
        return false;
    const std::uint32_t pads =
        (std::uint32_t{encoder[21]} << 16) | (std::uint32_t{encoder[22]} << 8) | encoder[23];
    x.startPad = pads >> 12;
    x.endPad = pads & 0xfff;
    return true;
}

// Whether the stream from `start` (the header's frame) to `end` is exactly the
// header's frame and `x.frames` whole frames of the header's version, layer and rate,
// one after the other. Only the four header bytes of each frame are looked at, but the
// whole stream is read: an encoder's count can be wrong, or changed, while the byte
// count still fits.
bool framesAgree(AVIOContext* pb, std::int64_t start, std::int64_t end, const XingHeader& x) {
    constexpr int kChunk = 1 << 20;
    std::vector<std::uint8_t> chunk(kChunk + 4);
    std::int64_t at = start + x.frameBytes;
    std::int64_t chunkAt = at; // file position of chunk[0]
    int have = 0;
    std::int64_t frames = 0;
    if (avio_seek(pb, chunkAt, SEEK_SET) != chunkAt)
        return false;
    while (at < end) {
        if (at + 4 > chunkAt + have) {
            // Keep the bytes from `at` on and fill the rest.
            // A frame that ran past the chunk: its successor is further on.
            if (at > chunkAt + have && avio_seek(pb, at, SEEK_SET) != at)
                return false;
            const auto kept = static_cast<int>(std::max<std::int64_t>(chunkAt + have - at, 0));
            std::memmove(chunk.data(), chunk.data() + (at - chunkAt), static_cast<std::size_t>(kept));
            chunkAt = at;
            have = kept;
            const int wanted = static_cast<int>(std::min<std::int64_t>(kChunk - kept, end - (at + kept)));
            const int got = wanted > 0 ? avio_read(pb, chunk.data() + kept, wanted) : 0;
            if (got > 0)
                have += got;
            if (have < 4)
                return false;
        }
        const std::uint8_t* h = chunk.data() + (at - chunkAt);
        // Same sync, version and layer as the header's frame, the same rate and channels.
        if (h[0] != 0xff || (h[1] & 0xfe) != (0xe0 | (x.version << 3) | 2) ||
            ((h[2] >> 2) & 3) != x.rateIndex || ((h[3] >> 6) == 3) != (x.channels == 1))
            return false;
        const int bytes = mpegFrameBytes(h, 4);
        if (bytes == 0)
            return false;
        at += bytes;
        ++frames;
    }
    return at == end && frames == x.frames;
}

// The frames a WMA (version 1 or 2) decoder gives before the encoder's first input
// frame: its first codec frame, which has no earlier block to overlap with. The codec
// frame's length follows from the rate and version alone. ASF declares no delay, and
// the decoder's own declaration (two codec frames) would drop a frame of real audio.
std::int64_t wmaPriming(AVCodecID id, int rate) {
    if (id != AV_CODEC_ID_WMAV1 && id != AV_CODEC_ID_WMAV2)
        return 0;
    if (rate <= 16000)
        return 512;
    if (rate <= 22050 || (rate <= 32000 && id == AV_CODEC_ID_WMAV1))
        return 1024;
    return 2048;
}

bool cutShort(AVCodecID id, const AVPacket* packet) {
    if (id != AV_CODEC_ID_MP1 && id != AV_CODEC_ID_MP2 && id != AV_CODEC_ID_MP3)
        return false;
    return packet->size < mpegFrameBytes(packet->data, packet->size);
}

template <typename T> float sampleToFloat(T v);
template <> float sampleToFloat(std::uint8_t v) {
    return (static_cast<int>(v) - 128) / 128.0f;
}
template <> float sampleToFloat(std::int16_t v) {
    return v / 32768.0f;
}
template <> float sampleToFloat(std::int32_t v) {
    return static_cast<float>(v / 2147483648.0);
}
template <> float sampleToFloat(std::int64_t v) {
    return static_cast<float>(v / 9223372036854775808.0);
}
template <> float sampleToFloat(float v) {
    return fullScale(v);
}
template <> float sampleToFloat(double v) {
    // Clipped before narrowing: a double past the float range would become infinite.
    return fullScale(static_cast<float>(std::clamp(v, -2.0, 2.0)));
}

// Copies `frames` frames of `in` channels into `out` interleaved with `outChannels`
// channels; a missing channel repeats the last one present.
template <typename T>
void interleave(const AVFrame* frame, bool planar, int inChannels, int outChannels, float* out) {
    const int frames = frame->nb_samples;
    if (!planar && inChannels == outChannels) {
        // Already interleaved as wanted (WAV, most PCM): one straight run.
        const T* in = reinterpret_cast<const T*>(frame->extended_data[0]);
        const std::size_t samples = static_cast<std::size_t>(frames) * static_cast<std::size_t>(outChannels);
        for (std::size_t i = 0; i < samples; ++i)
            out[i] = sampleToFloat<T>(in[i]);
        return;
    }
    for (int c = 0; c < outChannels; ++c) {
        const int src = std::min(c, inChannels - 1);
        if (planar) {
            const T* in = reinterpret_cast<const T*>(frame->extended_data[src]);
            for (int i = 0; i < frames; ++i)
                out[static_cast<std::size_t>(i) * outChannels + c] = sampleToFloat<T>(in[i]);
        } else {
            const T* in = reinterpret_cast<const T*>(frame->extended_data[0]);
            for (int i = 0; i < frames; ++i)
                out[static_cast<std::size_t>(i) * outChannels + c] =
                    sampleToFloat<T>(in[static_cast<std::size_t>(i) * inChannels + src]);
        }
    }
}

// Sends one packet (or the end of input, for a null packet) and counts the frames
// the decoder gives back. `sent` becomes true once a packet went in. With `rate`, a
// frame at another sample rate sets `rateChanged` (a chained Ogg stream whose links
// differ).
std::int64_t countDecoded(AVCodecContext* codec, AVFrame* frame, const AVPacket* packet, bool& sent,
                          int rate = 0, bool* rateChanged = nullptr) {
    std::int64_t frames = 0;
    const int status = decodePacket(codec, frame, packet, [&](const AVFrame& f) {
        frames += std::max(f.nb_samples, 0);
        if (rateChanged && f.nb_samples > 0 && f.sample_rate > 0 && f.sample_rate != rate)
            *rateChanged = true;
    });
    if (packet && (status >= 0 || frames > 0))
        sent = true;
    return frames;
}

PacketPtr referTo(const AVPacket* packet) {
    PacketPtr copy = makePacket();
    if (av_packet_ref(copy.get(), packet) < 0)
        throw std::bad_alloc();
    return copy;
}

} // namespace

FfmpegDecoder::FfmpegDecoder(FormatPtr format, int stream, const QString& path, bool doubtful)
    : m_path(path), m_format(std::move(format)), m_stream(stream), m_packet(makePacket()),
      m_frame(makeFrame()) {
    const AVStream* st = m_format->streams[m_stream];
    m_parameters.reset(avcodec_parameters_alloc());
    if (!m_parameters || avcodec_parameters_copy(m_parameters.get(), st->codecpar) < 0)
        throw std::bad_alloc();
    m_timeBase = st->time_base;
    m_rate = m_parameters->sample_rate;
    m_channels = m_parameters->ch_layout.nb_channels;
    m_fileSize = std::max<std::int64_t>(avio_size(m_format->pb), 0);

    const AVCodecID id = m_parameters->codec_id;
    m_fastCount = isMpegAudio(id) || isPlainPcm(id);
    if (isMpegAudio(id))
        m_preroll = kMpegPreroll;
    else if (isPlainPcm(id))
        m_preroll = 0;
    else {
        m_preroll = kTransformPreroll;
        // Codecs that declare a preroll in frames (Opus) need that much more.
        if (m_parameters->seek_preroll > 0)
            m_preroll += (m_parameters->seek_preroll + 119) / 120;
    }
    newCodec(); // fails early when the stream cannot be decoded at all

    if (!doubtful && isPlainPcm(id) && scanEvenPcm()) {
        seek(0);
        return;
    }
    if (!doubtful && isMpegAudio(id) && lengthFromHeader()) {
        seek(0);
        return;
    }
    if (!scan(doubtful)) {
        // A packet without a duration: count by decoding instead.
        m_fastCount = false;
        reopen();
        scan(doubtful);
    }
    seek(0);
}

FfmpegDecoder::~FfmpegDecoder() = default;

void FfmpegDecoder::fail(const QString& reason) const {
    throw AudioError(openErrorText(m_path, reason));
}

CodecPtr FfmpegDecoder::newCodec() const {
    const AVCodec* decoder = avcodec_find_decoder(m_parameters->codec_id);
    if (!decoder)
        fail(QStringLiteral("no decoder for its audio format"));
    CodecPtr codec(avcodec_alloc_context3(decoder));
    if (!codec)
        throw std::bad_alloc();
    if (avcodec_parameters_to_context(codec.get(), m_parameters.get()) < 0)
        fail(QStringLiteral("no decoder for its audio format"));
    codec->pkt_timebase = m_timeBase;
    // Trimming is ours, from the packets' declarations: decoders' own guesses differ
    // (the WMA decoder drops a whole frame of real audio).
    codec->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
    codec->thread_count = 1;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
        fail(QStringLiteral("its audio stream cannot be decoded"));
    return codec;
}

bool FfmpegDecoder::readPacket(AVPacket* packet) {
    for (int retries = 0;;) {
        av_packet_unref(packet);
        const int err = av_read_frame(m_format.get(), packet);
        if (err == AVERROR(EAGAIN) && ++retries < kMaxRetries)
            continue;
        // The end of the file and a damaged remainder both end the stream.
        if (err < 0)
            return false;
        if (packet->stream_index == m_stream)
            return true;
    }
}

std::int64_t FfmpegDecoder::packetFrames(const AVPacket* packet) const {
    if (packet->duration <= 0)
        return 0;
    return av_rescale_q(packet->duration, m_timeBase, AVRational{1, m_rate});
}

// An MP3 that an encoder closed properly says in its first frame how many frames
// follow and what its delay and padding are: its length is known at once, and the
// packets are read only when a seek needs the index (see indexNow()). The header is
// taken only when everything around it agrees with it: it sits right after the ID3v2
// tag, the byte count it gives is exactly what the file holds up to an ID3v1 tag, the
// first packet starts right after it, with its rate, channels and frame size, and the
// start skip FFmpeg marks on that packet is the header's delay. Anything else (a
// truncated or joined file, junk, other tags at the end) is read through by scan().
bool FfmpegDecoder::lengthFromHeader() {
    XingHeader x;
    std::int64_t start = 0;
    if (!readXing(x, start))
        return false;
    // The demuxer's first packet: right after the header's frame, of the same version
    // and length, and marked with the header's delay plus the decoder's own 529 frames.
    AVPacket* pkt = m_packet.get();
    std::size_t sideSize = 0;
    const std::uint8_t* side = nullptr;
    const bool agrees =
        readPacket(pkt) && pkt->size >= 4 && pkt->pos == start + x.frameBytes &&
        packetFrames(pkt) == x.framesPerPacket && ((pkt->data[1] >> 3) & 3) == x.version &&
        (side = av_packet_get_side_data(pkt, AV_PKT_DATA_SKIP_SAMPLES, &sideSize)) != nullptr &&
        sideSize >= 10 && AV_RL32(side) == x.startPad + 529;
    if (!agrees) {
        reopen(); // scan() reads from the first packet on
        return false;
    }
    const std::int64_t startSkip = x.startPad + 529;
    const std::int64_t raw = x.frames * x.framesPerPacket;
    // FFmpeg drops the padding less the decoder's delay from the end.
    const std::int64_t endSkip = std::max<std::int64_t>(x.endPad - 529, 0);
    if (startSkip + endSkip >= raw) {
        reopen();
        return false;
    }
    m_index = PacketIndex();
    m_index.offer({pkt->pos, pkt->dts, 0, 0, x.framesPerPacket});
    m_trim = TrimMap();
    m_trim.discard(0, startSkip);
    m_trim.discard(raw - endSkip, raw);
    m_trim.setEnd(raw);
    m_length = m_trim.length();
    m_seekBy = SeekBy::Bytes;
    seekBySelf();
    m_indexed = false;
    av_packet_unref(pkt);
    return true;
}

// The header of the stream's first frame, read straight from the file, with the file
// put back where the demuxer had it; false unless the header is there, right after the
// ID3v2 tag, matches the stream, and gives exactly the bytes the file holds up to an
// ID3v1 tag.
bool FfmpegDecoder::readXing(XingHeader& x, std::int64_t& start) {
    AVIOContext* pb = m_format->pb;
    if (!pb || m_fileSize <= 0 || !(pb->seekable & AVIO_SEEKABLE_NORMAL))
        return false;
    const std::int64_t demuxerAt = avio_tell(pb);
    const auto readAt = [pb](std::int64_t at, std::uint8_t* into, int size) {
        return avio_seek(pb, at, SEEK_SET) == at && avio_read(pb, into, size) == size;
    };
    const auto check = [&] {
        std::uint8_t id3[10];
        if (!readAt(0, id3, sizeof id3))
            return false;
        if (std::memcmp(id3, "ID3", 3) == 0) {
            if ((id3[6] | id3[7] | id3[8] | id3[9]) & 0x80)
                return false;
            start = 10 + ((std::int64_t{id3[6]} << 21) | (id3[7] << 14) | (id3[8] << 7) | id3[9]) +
                    ((id3[5] & 0x10) ? 10 : 0);
        }
        std::uint8_t frame[512] = {};
        const int size = static_cast<int>(std::min<std::int64_t>(sizeof frame, m_fileSize - start));
        if (size < 64 || !readAt(start, frame, size) || !parseXing(frame, size, x) || x.rate != m_rate ||
            x.channels != m_channels)
            return false;
        std::int64_t streamEnd = m_fileSize;
        std::uint8_t tag[3];
        if (m_fileSize - start > 128 && readAt(m_fileSize - 128, tag, 3) && std::memcmp(tag, "TAG", 3) == 0)
            streamEnd -= 128;
        return streamEnd - start == x.bytes && framesAgree(pb, start, streamEnd, x);
    };
    const bool found = check();
    if (avio_seek(pb, demuxerAt, SEEK_SET) != demuxerAt) {
        reopen();
        return false;
    }
    return found;
}

// Reads the packets once for the index, when a seek first needs it. What the packets
// say wins over the header where they differ.
void FfmpegDecoder::indexNow() {
    m_indexed = true;
    reopen();
    if (!scan(false))
        fail(QStringLiteral("its packets do not say how long they are"));
}

bool FfmpegDecoder::scan(bool doubtful) {
    m_index = PacketIndex();
    m_trim = TrimMap();

    CodecPtr counter = newCodec();
    FramePtr frame = makeFrame();
    bool counterSent = false;
    HeldPackets tail;

    std::int64_t raw = 0;
    std::int64_t lastFrames = 0;
    std::int64_t packets = 0;
    std::int64_t carrySkip = wmaPriming(m_parameters->codec_id, m_rate);
    std::int64_t lastPos = -1;
    std::int64_t lastDts = std::numeric_limits<std::int64_t>::min();
    bool bytesIncrease = true;
    bool dtsKnown = true;
    int probed = 0;
    int probedGood = 0;
    bool rateChanged = false;
    // Each packet takes at least one byte of the file; more packets than that means
    // a demuxer going round in circles.
    const std::int64_t packetLimit =
        m_fileSize > 0 ? m_fileSize + 4096 : std::numeric_limits<std::int64_t>::max();

    AVPacket* pkt = m_packet.get();
    while (packets < packetLimit && readPacket(pkt)) {
        std::int64_t frames = 0;
        if (m_fastCount) {
            frames = packetFrames(pkt);
            if (frames <= 0)
                return false;
            if (probed < kProbePackets) {
                ++probed;
                probedGood += countDecoded(counter.get(), frame.get(), pkt, counterSent) > 0;
            }
        } else {
            frames = countDecoded(counter.get(), frame.get(), pkt, counterSent, m_rate, &rateChanged);
            if (probed < kProbePackets) {
                ++probed;
                probedGood += frames > 0;
            }
        }

        if (packets == 0 || (pkt->pos >= 0 && pkt->pos != lastPos))
            m_index.offer({pkt->pos, pkt->dts, packets, raw, frames});
        if (pkt->pos < 0 || pkt->pos <= lastPos)
            bytesIncrease = false;
        if (pkt->dts == AV_NOPTS_VALUE || pkt->dts < lastDts)
            dtsKnown = false;

        // Mirror how FFmpeg applies skip-samples side data: the start skip carries
        // over into later packets, the end padding applies to this packet only.
        std::size_t size = 0;
        const std::uint8_t* side = av_packet_get_side_data(pkt, AV_PKT_DATA_SKIP_SAMPLES, &size);
        std::int64_t padding = 0;
        if (side && size >= 10) {
            carrySkip = AV_RL32(side);
            padding = AV_RL32(side + 4);
        }
        if (pkt->flags & AV_PKT_FLAG_DISCARD) {
            m_trim.discard(raw, raw + frames);
            carrySkip = std::max<std::int64_t>(carrySkip - frames, 0);
        } else {
            const std::int64_t skipped = std::min(carrySkip, frames);
            carrySkip -= skipped;
            m_trim.discard(raw, raw + skipped);
            if (padding > 0 && padding <= frames - skipped)
                m_trim.discard(raw + frames - padding, raw + frames);
        }

        if (m_fastCount) {
            // Keep the last packets by trading packet objects: no copy, no allocation.
            PacketPtr kept;
            if (tail.size() == kTailPackets + static_cast<std::size_t>(m_preroll)) {
                kept = std::move(tail.front().first);
                tail.pop_front();
                av_packet_unref(kept.get());
            } else {
                kept = makePacket();
            }
            std::swap(kept, m_packet);
            tail.emplace_back(std::move(kept), raw);
            pkt = m_packet.get();
        }

        raw += frames;
        lastFrames = frames;
        ++packets;
        lastPos = std::max(lastPos, pkt->pos);
        if (pkt->dts != AV_NOPTS_VALUE)
            lastDts = pkt->dts;
    }
    av_packet_unref(pkt);

    // Decoders with a delay give their last frames on the flush; a stream with no
    // packet that decoded has none to give.
    if (!m_fastCount && counterSent)
        raw += countDecoded(counter.get(), frame.get(), nullptr, counterSent, m_rate, &rateChanged);
    // Frames of another rate would play at the wrong speed and pitch, and positions
    // would no longer be frames of one rate.
    if (rateChanged)
        fail(QStringLiteral("its sample rate changes inside the file (chained streams of different rates)"));

    if (doubtful && (probedGood < 2 || probedGood * 2 <= probed))
        fail(QStringLiteral("not an audio file"));
    if (packets == 0 && dataIsElsewhere(m_format.get(), m_stream))
        fail(QStringLiteral("not an audio file"));

    m_trim.setEnd(raw);
    if (m_fastCount)
        findEnd(tail);
    else
        trimToEditList(raw, lastFrames);

    const int flags = m_format->iformat->flags;
    if (bytesIncrease && !(flags & AVFMT_NO_BYTE_SEEK))
        m_seekBy = SeekBy::Bytes;
    else if (dtsKnown && !(flags & AVFMT_NOTIMESTAMPS))
        m_seekBy = SeekBy::Timestamp;
    else
        m_seekBy = SeekBy::Reopening;
    m_length = m_trim.length();
    seekBySelf();
    return true;
}

// An MP4 (M4A) file says in its edit list how long it plays: the encoder's last frame
// holds up to one frame of padding past that, which FFmpeg's demuxer does not mark. The
// padding is dropped when the edit list ends inside the stream's last packet (`raw`
// frames in all, the last `lastFrames` of them); a duration further off is no padding
// and is not taken.
void FfmpegDecoder::trimToEditList(std::int64_t raw, std::int64_t lastFrames) {
    const AVStream* st = m_format->streams[m_stream];
    if (!std::strstr(m_format->iformat->name, "mov") || st->duration == AV_NOPTS_VALUE || st->duration <= 0)
        return;
    // An edit list counted in a coarser time than the frames (milliseconds, as many
    // writers choose) cannot say the exact end: it may fall before the last real frame.
    if (movieTimescale() < m_rate)
        return;
    const std::int64_t plays = av_rescale_q(st->duration, m_timeBase, AVRational{1, m_rate});
    const std::int64_t excess = m_trim.length() - plays;
    if (excess > 0 && excess < lastFrames)
        m_trim.discard(raw - excess, raw);
}

// The time scale of an MP4 movie (its mvhd box), in which its edit list counts; 0 when
// the file has none that can be read. The demuxer is put back where it was.
std::int64_t FfmpegDecoder::movieTimescale() {
    AVIOContext* pb = m_format->pb;
    if (!pb || m_fileSize <= 0 || !(pb->seekable & AVIO_SEEKABLE_NORMAL))
        return 0;
    const std::int64_t demuxerAt = avio_tell(pb);
    // The body [begin, end) of the first box of `type` among the boxes in [at, end).
    const auto find = [pb](std::int64_t at, std::int64_t end, std::uint32_t type, std::int64_t& begin,
                           std::int64_t& bodyEnd) {
        while (at + 8 <= end) {
            if (avio_seek(pb, at, SEEK_SET) != at)
                return false;
            std::int64_t size = avio_rb32(pb);
            const std::uint32_t found = avio_rl32(pb);
            std::int64_t header = 8;
            if (size == 1) {
                size = static_cast<std::int64_t>(avio_rb64(pb));
                header = 16;
            } else if (size == 0) {
                size = end - at;
            }
            if (size < header || size > end - at)
                return false;
            if (found == type) {
                begin = at + header;
                bodyEnd = at + size;
                return true;
            }
            at += size;
        }
        return false;
    };
    std::int64_t scale = 0;
    std::int64_t moov = 0, moovEnd = 0, mvhd = 0, mvhdEnd = 0;
    if (find(0, m_fileSize, MKTAG('m', 'o', 'o', 'v'), moov, moovEnd) &&
        find(moov, moovEnd, MKTAG('m', 'v', 'h', 'd'), mvhd, mvhdEnd) && mvhdEnd - mvhd >= 24 &&
        avio_seek(pb, mvhd, SEEK_SET) == mvhd) {
        const int version = avio_r8(pb);
        // Flags, then the creation and modification times: 32 bits each, 64 in version 1.
        avio_skip(pb, 3 + (version == 1 ? 16 : 8));
        scale = avio_rb32(pb);
    }
    if (avio_seek(pb, demuxerAt, SEEK_SET) != demuxerAt)
        reopen();
    return scale;
}

// FFmpeg keeps an index of its own of the packets read, in a table that it inserts into
// in the middle once reading goes on after a seek. Seeking by byte positions from our
// own index needs none of it.
void FfmpegDecoder::seekBySelf() {
    if (m_seekBy == SeekBy::Bytes || m_seekBy == SeekBy::Frames)
        m_format->max_index_size = 0;
}

// Plain PCM in a file that lays its frames out evenly (WAV) needs no pass over the
// whole file: the first packets and the last few seconds, reached by a seek, give the
// exact length, and any frame can be sought directly. Each packet read is checked
// against that layout; a file that does not keep to it is read through by scan().
bool FfmpegDecoder::scanEvenPcm() {
    const int blockAlign = m_parameters->block_align;
    if (m_timeBase.num != 1 || m_timeBase.den != m_rate || blockAlign <= 0 || m_fileSize <= 0 ||
        !(m_format->pb->seekable & AVIO_SEEKABLE_NORMAL) || (m_format->iformat->flags & AVFMT_NO_BYTE_SEEK))
        return false;

    AVPacket* pkt = m_packet.get();
    std::int64_t firstPos = -1;
    // Whether `pkt` sits where the layout puts its first frame, and its frame count
    // agrees with its size.
    const auto even = [&](const AVPacket* p) {
        const std::int64_t frames = packetFrames(p);
        return p->pos >= firstPos && p->dts != AV_NOPTS_VALUE && frames > 0 &&
               p->size == frames * blockAlign && (p->pos - firstPos) == p->dts * blockAlign;
    };
    const auto giveUp = [&] {
        av_packet_unref(pkt);
        m_index = PacketIndex();
        m_trim = TrimMap();
        reopen();
        return false;
    };

    if (!readPacket(pkt) || pkt->pos < 0 || pkt->dts != 0)
        return giveUp();
    firstPos = pkt->pos;
    if (!even(pkt))
        return giveUp();
    m_index.offer({pkt->pos, 0, 0, 0, packetFrames(pkt)});

    // The last few seconds, from the frame count the file's size allows.
    const std::int64_t sizeFrames = (m_fileSize - firstPos) / blockAlign;
    const std::int64_t from = std::max<std::int64_t>(sizeFrames - 2 * static_cast<std::int64_t>(m_rate), 0);
    if (av_seek_frame(m_format.get(), m_stream, from, AVSEEK_FLAG_BACKWARD) < 0)
        return giveUp();
    std::int64_t end = 0;
    std::int64_t packets = 0;
    while (readPacket(pkt)) {
        if (!even(pkt) || pkt->dts < end || ++packets > 2 * static_cast<std::int64_t>(m_rate) + 4096)
            return giveUp();
        end = pkt->dts + packetFrames(pkt);
    }
    av_packet_unref(pkt);
    if (end <= 0 || packets == 0)
        return giveUp();

    m_trim.setEnd(end);
    m_length = end;
    m_seekBy = SeekBy::Frames;
    seekBySelf();
    return true;
}

// Packet durations say how long each frame would be; the last packets often fail to
// decode (cut off, or a tag's bytes). The stream ends with the last one that decodes.
void FfmpegDecoder::findEnd(HeldPackets& tail) {
    if (tail.empty())
        return;
    CodecPtr codec = newCodec();
    FramePtr frame = makeFrame();
    bool sent = false;
    std::int64_t end = tail.front().second;
    for (const auto& [packet, first] : tail) {
        const std::int64_t frames = countDecoded(codec.get(), frame.get(), packet.get(), sent);
        if (frames > 0 && !cutShort(m_parameters->codec_id, packet.get()))
            end = first + std::min(frames, packetFrames(packet.get()));
    }
    m_trim.setEnd(std::min(end, m_trim.rawEnd()));
}

void FfmpegDecoder::reopen() {
    FormatPtr format;
    if (openInput(m_path, format, m_format->iformat) < 0)
        fail(QStringLiteral("the file can no longer be read"));
    if (m_stream >= static_cast<int>(format->nb_streams))
        fail(QStringLiteral("the file has changed"));
    avformat_find_stream_info(format.get(), nullptr);
    if (m_stream >= static_cast<int>(format->nb_streams) ||
        format->streams[m_stream]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        fail(QStringLiteral("the file has changed"));
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = static_cast<int>(i) == m_stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    m_format = std::move(format);
}

// Leaves the input so that m_packet holds the point's packet, read and waiting.
bool FfmpegDecoder::moveTo(const PacketIndex::Point& point) {
    m_packetWaiting = false;
    AVPacket* pkt = m_packet.get();
    if (m_seekBy == SeekBy::Bytes && point.pos >= 0) {
        if (av_seek_frame(m_format.get(), -1, point.pos, AVSEEK_FLAG_BYTE) >= 0 && readPacket(pkt) &&
            pkt->pos == point.pos) {
            m_packetWaiting = true;
            return true;
        }
    } else if (m_seekBy == SeekBy::Timestamp) {
        if (av_seek_frame(m_format.get(), m_stream, point.dts, AVSEEK_FLAG_BACKWARD) >= 0) {
            while (readPacket(pkt)) {
                if (pkt->pos == point.pos && pkt->dts == point.dts) {
                    m_packetWaiting = true;
                    return true;
                }
                if (pkt->dts != AV_NOPTS_VALUE && pkt->dts > point.dts)
                    break;
            }
        }
    }
    // Always exact, slow only far into a file whose format cannot seek.
    reopen();
    for (std::int64_t i = 0; readPacket(pkt); ++i) {
        if (i == point.packet) {
            m_packetWaiting = true;
            return true;
        }
    }
    return false;
}

void FfmpegDecoder::restart(std::int64_t raw) {
    if (m_index.empty()) {
        m_inputDone = true;
        return;
    }
    m_buffer.clear();
    m_bufferUsed = 0;
    m_held.clear();
    m_codec = newCodec();
    m_sentAny = false;
    m_skipBefore = raw;
    m_inputDone = false;
    const auto lost = [this] {
        return AudioError(readErrorText(m_path, QStringLiteral("the position cannot be found again")));
    };

    if (m_seekBy == SeekBy::Frames) {
        // Straight to the packet that holds the frame; read() drops the frames before it.
        m_firstPacketEnd = -1;
        m_seeking = true;
        m_packetWaiting = false;
        AVPacket* pkt = m_packet.get();
        if (av_seek_frame(m_format.get(), m_stream, raw, AVSEEK_FLAG_BACKWARD) < 0 || !readPacket(pkt) ||
            pkt->dts == AV_NOPTS_VALUE || pkt->dts > raw)
            throw lost();
        m_packetWaiting = true;
        m_nextRaw = pkt->dts;
        m_bufferRaw = pkt->dts;
        return;
    }

    const PacketIndex::Point& point = m_index.startFor(raw, m_preroll);
    m_nextRaw = point.firstFrame;
    m_bufferRaw = point.firstFrame;
    m_firstPacketEnd = !m_fastCount && point.packet > 0 ? point.firstFrame + point.frames : -1;
    m_seeking = m_fastCount;
    if (!moveTo(point))
        throw lost();
}

void FfmpegDecoder::seek(std::int64_t frame) {
    frame = std::clamp<std::int64_t>(frame, 0, m_length);
    std::int64_t raw = m_trim.rawOfKept(frame);
    const std::int64_t decodedUpTo = m_bufferRaw + static_cast<std::int64_t>(m_bufferUsed);
    const bool hop = m_codec && !m_inputDone && !m_seeking && raw >= decodedUpTo && raw >= m_skipBefore &&
                     raw - decodedUpTo <= static_cast<std::int64_t>(kHopSeconds) * m_rate;
    if (!m_indexed && !hop && raw - m_trim.rawOfKept(0) > static_cast<std::int64_t>(kHopSeconds) * m_rate) {
        indexNow();
        frame = std::clamp<std::int64_t>(frame, 0, m_length);
        raw = m_trim.rawOfKept(frame);
    }
    m_position = frame;
    if (frame >= m_length) {
        m_buffer.clear();
        m_bufferUsed = 0;
        m_held.clear();
        m_inputDone = true;
        return;
    }
    // Going on from where decoding stands gives the same frames as a fresh start.
    // (Not back into what a restart has yet to decode: its preroll is not audio.)
    if (hop) {
        m_skipBefore = raw;
        return;
    }
    restart(raw);
}

bool FfmpegDecoder::decodeNext() {
    while (!m_inputDone) {
        AVPacket* pkt = m_packet.get();
        const bool have = m_packetWaiting || readPacket(pkt);
        m_packetWaiting = false;
        if (!have) {
            m_inputDone = true;
            m_held.clear();
            m_seeking = false;
            if (!m_fastCount && m_sentAny)
                decodeInto(nullptr, m_nextRaw, -1);
            return bufferedFrames() > m_bufferUsed;
        }
        const std::int64_t first = m_nextRaw;
        if (!m_fastCount) {
            decodeInto(pkt, first, -1);
            if (m_firstPacketEnd >= 0) {
                // A decoder started inside the stream may give its first packet fewer
                // frames (WMA loses the frame begun in the packet before): drop that
                // output, which is preroll anyway, and go on where the packet ends.
                m_buffer.clear();
                m_bufferUsed = 0;
                m_nextRaw = m_firstPacketEnd;
                m_bufferRaw = m_nextRaw;
                m_firstPacketEnd = -1;
            }
            return true;
        }
        const std::int64_t frames = packetFrames(pkt);
        m_nextRaw += frames;
        if (m_seeking) {
            if (first + frames <= m_skipBefore) {
                if (m_preroll > 0) {
                    m_held.emplace_back(referTo(pkt), first);
                    if (m_held.size() > static_cast<std::size_t>(m_preroll))
                        m_held.pop_front();
                }
                continue;
            }
            m_seeking = false;
            for (const auto& [held, heldFirst] : m_held)
                decodeInto(held.get(), heldFirst, packetFrames(held.get()));
            m_held.clear();
        }
        decodeInto(pkt, first, frames);
        return true;
    }
    return false;
}

// Decodes one packet (the end of input for null) into the buffer at raw frame
// `firstFrame`. With `expected` frames known, the output is cut or filled with
// silence to that many, so that a frame the decoder rejects keeps its place.
void FfmpegDecoder::decodeInto(const AVPacket* packet, std::int64_t firstFrame, std::int64_t expected) {
    if (m_bufferUsed >= bufferedFrames()) {
        m_buffer.clear();
        m_bufferUsed = 0;
        m_bufferRaw = firstFrame;
    }
    const std::size_t before = bufferedFrames();
    // A packet the decoder rejects still keeps its place below when its length is known.
    const int status =
        decodePacket(m_codec.get(), m_frame.get(), packet, [this](const AVFrame& f) { appendFrame(&f); });
    if (packet && (status >= 0 || bufferedFrames() > before))
        m_sentAny = true;
    const std::size_t produced = bufferedFrames() - before;
    if (expected >= 0)
        m_buffer.resize((before + static_cast<std::size_t>(expected)) * static_cast<std::size_t>(m_channels),
                        0.0f);
    else
        m_nextRaw += static_cast<std::int64_t>(produced);
}

void FfmpegDecoder::appendFrame(const AVFrame* frame) {
    const int frames = frame->nb_samples;
    const int inChannels = frame->ch_layout.nb_channels;
    if (frames <= 0 || inChannels <= 0)
        return;
    const std::size_t old = m_buffer.size();
    m_buffer.resize(old + static_cast<std::size_t>(frames) * static_cast<std::size_t>(m_channels), 0.0f);
    float* out = m_buffer.data() + old;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const bool planar = av_sample_fmt_is_planar(format);
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
        interleave<std::uint8_t>(frame, planar, inChannels, m_channels, out);
        break;
    case AV_SAMPLE_FMT_S16:
        interleave<std::int16_t>(frame, planar, inChannels, m_channels, out);
        break;
    case AV_SAMPLE_FMT_S32:
        interleave<std::int32_t>(frame, planar, inChannels, m_channels, out);
        break;
    case AV_SAMPLE_FMT_S64:
        interleave<std::int64_t>(frame, planar, inChannels, m_channels, out);
        break;
    case AV_SAMPLE_FMT_FLT:
        interleave<float>(frame, planar, inChannels, m_channels, out);
        break;
    case AV_SAMPLE_FMT_DBL:
        interleave<double>(frame, planar, inChannels, m_channels, out);
        break;
    default:
        break; // an unknown format plays as silence rather than as noise
    }
}

std::int64_t FfmpegDecoder::read(std::int64_t count, SampleBlock& out) {
    const auto channels = static_cast<std::size_t>(m_channels);
    std::int64_t got = 0;
    while (got < count) {
        const std::size_t available = bufferedFrames() - m_bufferUsed;
        if (available == 0) {
            if (!decodeNext())
                break;
            continue;
        }
        const std::int64_t raw = m_bufferRaw + static_cast<std::int64_t>(m_bufferUsed);
        const std::int64_t bufferEnd = raw + static_cast<std::int64_t>(available);
        if (raw < m_skipBefore) {
            m_bufferUsed += static_cast<std::size_t>(std::min(bufferEnd, m_skipBefore) - raw);
            continue;
        }
        const std::int64_t kept = m_trim.skipFrom(raw);
        if (kept == TrimMap::kNever) {
            m_buffer.clear();
            m_bufferUsed = 0;
            m_bufferRaw = raw;
            m_inputDone = true;
            break;
        }
        if (kept != raw) {
            m_bufferUsed += static_cast<std::size_t>(std::min(bufferEnd, kept) - raw);
            continue;
        }
        const std::int64_t stop = std::min({bufferEnd, m_trim.nextDiscard(raw), raw + (count - got)});
        const std::size_t frames = static_cast<std::size_t>(stop - raw);
        const float* from = m_buffer.data() + m_bufferUsed * channels;
        out.insert(out.end(), from, from + frames * channels);
        m_bufferUsed += frames;
        got += static_cast<std::int64_t>(frames);
        m_position += static_cast<std::int64_t>(frames);
    }
    return got;
}

} // namespace sondavo::decode
