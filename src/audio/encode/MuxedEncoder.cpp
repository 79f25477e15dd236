#include "audio/encode/MuxedEncoder.h"

#include "audio/AudioTypes.h"
#include "audio/decode/FfmpegHandles.h"
#include "audio/encode/MuxerOutput.h"
#include "audio/encode/OutputFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <vector>

namespace {

using sondavo::decode::CodecPtr;
using sondavo::decode::FramePtr;
using sondavo::decode::PacketPtr;

// Options handed to libavcodec or libavformat, which take out those they use.
struct Options {
    AVDictionary* d = nullptr;
    Options() = default;
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;
    ~Options() { av_dict_free(&d); }
};

// Rounds float samples to `bits`-bit integers. Samples that all sit on the output's
// steps (a source of that depth or less) are kept exactly; otherwise every sample
// gets triangular dither of one step, the sum of two uniform values. At 16 bits the
// arithmetic and the noise are those of the WAV writer, so both write the same.
class Quantiser {
public:
    explicit Quantiser(int bits) : m_bits(bits) {}

    template <typename Int> void convert(const float* in, std::size_t n, Int* out) {
        if (m_bits == 16)
            convertIn<float>(in, n, out);
        else
            convertIn<double>(in, n, out);
    }

private:
    template <typename Real, typename Int> void convertIn(const float* in, std::size_t n, Int* out) {
        const Real scale = static_cast<Real>(1 << (m_bits - 1));
        const Real lo = -scale, hi = scale - 1;
        bool exact = true;
        for (std::size_t i = 0; i < n; ++i) {
            const Real v = static_cast<Real>(in[i]) * scale;
            const auto q = static_cast<std::int32_t>(std::min(std::max(v, lo), hi));
            exact = exact && static_cast<Real>(q) == v;
            out[i] = static_cast<Int>(q);
        }
        if (exact)
            return;
        for (std::size_t i = 0; i < n; ++i) {
            const Real v = static_cast<Real>(in[i]) * scale + next<Real>() + next<Real>();
            out[i] = static_cast<Int>(std::lrint(std::min(std::max(v, lo), hi)));
        }
    }

    template <typename Real> Real next() { // xorshift: uniform values in [-0.5, 0.5)
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return static_cast<Real>(m_state >> 8) * static_cast<Real>(1.0 / 16777216.0) - static_cast<Real>(0.5);
    }

    int m_bits;
    std::uint32_t m_state = 0x5D0u;
};

} // namespace

struct MuxedEncoder::State {
    enum class Kind { Flac, Opus, Aac };

    OutputFile& file;
    Kind kind;
    const char* name; // for messages
    // Destroyed from the last up: the output context before the I/O it writes to.
    sondavo::encode::MuxerOutput output;
    sondavo::decode::OutputFormatPtr format;
    CodecPtr codec;
    FramePtr frame;
    PacketPtr packet;
    AVStream* stream = nullptr;
    int channels = 2;
    int frameSize = 0;
    int frameFill = 0; // frames waiting in `frame`
    std::int64_t pts = 0;
    std::int64_t codecFrames = 0; // frames the encoder put out, delay and padding included
    std::unique_ptr<Quantiser> quantiser;
    QString gapless;

    State(OutputFile& f, Kind k, const char* n) : file(f), kind(k), name(n), output(f) {}

    [[noreturn]] void fail(const QString& what, int err) const { output.fail(what, err); }

    // Opens the codec and the muxer and writes the header.
    void open(AVCodecID id, const char* encoderName, const char* muxer, AVSampleFormat sampleFormat, int rate,
              Options& codecOptions, Options* muxerOptions = nullptr, int rawBits = 0) {
        const AVCodec* c = encoderName ? avcodec_find_encoder_by_name(encoderName) : avcodec_find_encoder(id);
        if (!c)
            throw AudioError(QStringLiteral("This build has no %1 encoder").arg(QLatin1String(name)));
        AVFormatContext* f = nullptr;
        int err = avformat_alloc_output_context2(&f, nullptr, muxer, nullptr);
        format.reset(f);
        if (err < 0 || !format)
            throw AudioError(QStringLiteral("This build cannot write %1 files").arg(QLatin1String(name)));
        codec.reset(avcodec_alloc_context3(c));
        if (!codec)
            throw AudioError("Out of memory");
        codec->sample_fmt = sampleFormat;
        codec->sample_rate = rate;
        codec->time_base = AVRational{1, rate};
        codec->bits_per_raw_sample = rawBits;
        setLayout(id, codec->ch_layout);
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        err = avcodec_open2(codec.get(), c, &codecOptions.d);
        if (err < 0)
            fail(QStringLiteral("The %1 encoder refuses these settings").arg(QLatin1String(name)), err);
        frameSize = codec->frame_size > 0 ? codec->frame_size : 4096;

        stream = avformat_new_stream(format.get(), nullptr);
        if (!stream)
            throw AudioError("Out of memory");
        stream->time_base = codec->time_base;
        if (avcodec_parameters_from_context(stream->codecpar, codec.get()) < 0)
            throw AudioError("Out of memory");

        output.attach(format.get());
        err = avformat_write_header(format.get(), muxerOptions ? &muxerOptions->d : nullptr);
        if (err < 0)
            fail(QStringLiteral("Cannot write the %1 file").arg(QLatin1String(name)), err);

        frame = sondavo::decode::makeFrame();
        packet = sondavo::decode::makePacket();
        frame->format = sampleFormat;
        frame->sample_rate = rate;
        frame->nb_samples = frameSize;
        av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            throw AudioError("Out of memory");
    }

    // FLAC has one channel order for each count, which FFmpeg's own default differs
    // from at four channels (where FLAC's is quad); the frames keep the source's order.
    void setLayout(AVCodecID id, AVChannelLayout& layout) const {
        static constexpr std::uint64_t kFlacLayouts[] = {
            AV_CH_LAYOUT_MONO,    AV_CH_LAYOUT_STEREO,  AV_CH_LAYOUT_SURROUND, AV_CH_LAYOUT_QUAD,
            AV_CH_LAYOUT_5POINT0, AV_CH_LAYOUT_5POINT1, AV_CH_LAYOUT_6POINT1,  AV_CH_LAYOUT_7POINT1};
        if (id == AV_CODEC_ID_FLAC && channels >= 1 && channels <= static_cast<int>(std::size(kFlacLayouts)))
            av_channel_layout_from_mask(&layout, kFlacLayouts[channels - 1]);
        else
            av_channel_layout_default(&layout, channels);
    }

    sondavo::encode::EncodedStream encoded() const {
        return {codec.get(), format.get(), stream, packet.get(), &output, QLatin1String(name)};
    }
    void countPacket(const AVPacket& p) { codecFrames += kind == Kind::Aac ? frameSize : p.duration; }

    void send(const AVFrame* f) {
        encoded().encode(f, [this](const AVPacket& p) { countPacket(p); });
    }

    void sendFrame() {
        encoded().encodeFilled(frame.get(), frameFill, pts, [this](const AVPacket& p) { countPacket(p); });
        frameFill = 0;
        frame->nb_samples = frameSize;
    }

    // Copies `n` frames into the waiting codec frame at `frameFill`.
    void fill(const float* in, int n) {
        const auto count = static_cast<std::size_t>(n) * static_cast<std::size_t>(channels);
        const auto at = static_cast<std::size_t>(frameFill) * static_cast<std::size_t>(channels);
        switch (codec->sample_fmt) {
        case AV_SAMPLE_FMT_S16:
            quantiser->convert(in, count, reinterpret_cast<std::int16_t*>(frame->data[0]) + at);
            break;
        case AV_SAMPLE_FMT_S32: {
            // FFmpeg takes 24-bit samples in the high bits of 32.
            auto* out = reinterpret_cast<std::int32_t*>(frame->data[0]) + at;
            quantiser->convert(in, count, out);
            for (std::size_t i = 0; i < count; ++i)
                out[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(out[i]) << 8);
            break;
        }
        case AV_SAMPLE_FMT_FLT:
            std::memcpy(reinterpret_cast<float*>(frame->data[0]) + at, in, count * sizeof(float));
            break;
        default: // planar float
            for (int c = 0; c < channels; ++c) {
                auto* out = reinterpret_cast<float*>(frame->data[c]) + frameFill;
                const float* from = in + c;
                for (int i = 0; i < n; ++i, from += channels)
                    out[i] = *from;
            }
            break;
        }
    }
};

MuxedEncoder::MuxedEncoder(OutputFile& file, const FlacSettings& s, int rate, int channels)
    : m_state(std::make_unique<State>(file, State::Kind::Flac, "FLAC")) {
    State& st = *m_state;
    st.channels = channels;
    st.quantiser = std::make_unique<Quantiser>(s.bits);
    Options options;
    av_dict_set_int(&options.d, "compression_level", s.level, 0);
    // The muxer completes the sample count and checksum in the stream header when the
    // file can be rewound; otherwise the header says "unknown", which decoders accept.
    st.open(AV_CODEC_ID_FLAC, nullptr, "flac", s.bits == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32, rate,
            options, nullptr, s.bits);
}

MuxedEncoder::MuxedEncoder(OutputFile& file, const OpusSettings& s)
    : m_state(std::make_unique<State>(file, State::Kind::Opus, "Opus")) {
    State& st = *m_state;
    st.channels = s.channels;
    Options options;
    av_dict_set(&options.d, "application", s.voice ? "voip" : "audio", 0);
    av_dict_set_int(&options.d, "b", static_cast<std::int64_t>(s.kbps) * 1000, 0);
    st.open(AV_CODEC_ID_OPUS, "libopus", "ogg", AV_SAMPLE_FMT_FLT, kOpusRate, options);
}

MuxedEncoder::MuxedEncoder(OutputFile& file, const M4aSettings& s, int rate, int channels)
    : m_state(std::make_unique<State>(file, State::Kind::Aac, "AAC")) {
    State& st = *m_state;
    st.channels = channels;
    Options options;
    av_dict_set_int(&options.d, "b", static_cast<std::int64_t>(s.kbps) * 1000, 0);
    Options muxer;
    // The edit list counts in the movie's time scale; at one tick a frame it names
    // the last frame exactly. A stream that cannot be rewound is written in
    // fragments with the index first.
    av_dict_set_int(&muxer.d, "movie_timescale", rate, 0);
    if (!file.isSeekable())
        av_dict_set(&muxer.d, "movflags", "frag_keyframe+empty_moov", 0);
    st.open(AV_CODEC_ID_AAC, nullptr, "ipod", AV_SAMPLE_FMT_FLTP, rate, options, &muxer);
}

MuxedEncoder::~MuxedEncoder() = default;

void MuxedEncoder::encode(const float* frames, int count) {
    State& s = *m_state;
    while (count > 0) {
        const int n = std::min(count, s.frameSize - s.frameFill);
        s.fill(frames, n);
        s.frameFill += n;
        frames += static_cast<std::ptrdiff_t>(n) * s.channels;
        count -= n;
        if (s.frameFill == s.frameSize)
            s.sendFrame();
    }
}

void MuxedEncoder::finish() {
    State& s = *m_state;
    // The last frame goes short: the encoders record how much of it is real.
    if (s.frameFill > 0)
        s.sendFrame();
    s.send(nullptr);
    int err = av_write_trailer(s.format.get());
    if (err < 0)
        s.fail(QStringLiteral("Cannot write the %1 file").arg(QLatin1String(s.name)), err);
    s.output.flush(QStringLiteral("Cannot write the %1 file").arg(QLatin1String(s.name)));
    if (s.kind == State::Kind::Aac) {
        const std::int64_t delay = s.codec->initial_padding;
        const std::int64_t length = s.pts;
        const std::int64_t padding = std::max<std::int64_t>(0, s.codecFrames - delay - length);
        QString text = QStringLiteral(" 00000000 %1 %2 %3")
                           .arg(delay, 8, 16, QLatin1Char('0'))
                           .arg(padding, 8, 16, QLatin1Char('0'))
                           .arg(length, 16, 16, QLatin1Char('0'))
                           .toUpper();
        for (int i = 0; i < 8; ++i)
            text += QStringLiteral(" 00000000");
        s.gapless = text;
    }
}

QString MuxedEncoder::mp4GaplessInfo() const {
    return m_state->gapless;
}
