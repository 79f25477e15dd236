#include "audio/encode/WmaEncoder.h"

#include "audio/AudioTypes.h"
#include "audio/decode/FfmpegHandles.h"
#include "audio/encode/MuxerOutput.h"
#include "audio/encode/OutputFile.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>

namespace {

using namespace sondavo::decode;

// Ordered from the largest to the smallest file. Every entry encodes full-scale
// white noise and square waves without the encoder giving up (at 44.1 and 48 kHz
// mono it cannot hold 32 kbps, so those are left out).
constexpr std::array<WmaProfileInfo, kWmaProfiles> kProfiles{{
    {320, 48000, 2},
    {320, 44100, 2},
    {256, 48000, 2},
    {256, 44100, 2},
    {192, 48000, 2},
    {192, 44100, 2},
    {160, 48000, 2},
    {160, 44100, 2},
    {128, 48000, 2},
    {128, 44100, 2}, // 10: "Normal quality. Normal size."
    {96, 48000, 2},
    {96, 44100, 2},
    {80, 44100, 2},
    {64, 44100, 2}, // 14: "Good quality. Small size.", the
                    // default
    {64, 32000, 2},
    {64, 44100, 1},
    {64, 22050, 2},
    {48, 44100, 2},
    {48, 32000, 2},
    {48, 44100, 1},
    {48, 22050, 2},
    {48, 32000, 1},
    {48, 22050, 1},
    {48, 16000, 2},
    {40, 32000, 2},
    {40, 22050, 2},
    {40, 22050, 1},
    {40, 16000, 2},
    {32, 44100, 2},
    {32, 32000, 2},
    {32, 32000, 1},
    {32, 22050, 2},
    {32, 22050, 1},
    {32, 16000, 2},
    {32, 16000, 1}, // 35: "Poor quality. Very small size."
    {32, 11025, 2},
    {32, 11025, 1},
    {32, 8000, 2},
    {32, 8000, 1},
    {24, 22050, 2},
    {24, 22050, 1},
    {24, 16000, 2},
    {24, 16000, 1},
    {24, 11025, 2},
    {24, 11025, 1},
    {24, 8000, 2},
    {24, 8000, 1},
}};

QString grouped(int n) {
    QString digits = QString::number(n);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return digits;
}

// ASF packets carry whole audio frames only; the rest of a packet is padding. Pick
// the packet that holds a whole number of codec superframes with the least waste:
// at most 32000 bytes, and small ones for low bitrates so the start and end of the
// file are not padded far.
int packetSizeFor(int blockAlign) {
    constexpr int kPacketHeader = 20;  // packet header, payload flags, slack
    constexpr int kPayloadHeader = 17; // per superframe
    const int perFrame = blockAlign + kPayloadHeader;
    const int frames = std::clamp((3200 - kPacketHeader) / perFrame + 1, 1, std::max(1, 32000 / perFrame));
    return std::clamp(frames * perFrame + kPacketHeader, 100, 65536);
}

} // namespace

QString WmaProfileInfo::text() const {
    return QStringLiteral("WMA %1 Hz; %2; %3 Kbps")
        .arg(grouped(rate), QLatin1String(channels == 1 ? "Mono" : "Stereo"))
        .arg(kbps);
}

const WmaProfileInfo& wmaProfile(int profile) {
    if (profile < 1 || profile > kWmaProfiles)
        throw AudioError(QStringLiteral("There is no WMA profile %1; the profiles are 1 to %2")
                             .arg(profile)
                             .arg(kWmaProfiles));
    return kProfiles[static_cast<std::size_t>(profile - 1)];
}

struct WmaEncoder::State {
    OutputFile& file;
    // Destroyed from the last up: the output context before the I/O it writes to.
    sondavo::encode::MuxerOutput output;
    OutputFormatPtr format;
    CodecPtr codec;
    FramePtr frame;
    PacketPtr packet;
    AVStream* stream = nullptr; // owned by `format`
    int channels = 2;
    int frameFill = 0; // frames waiting in `frame`
    std::int64_t pts = 0;
    bool finished = false;

    explicit State(OutputFile& f) : file(f), output(f) {}

    [[noreturn]] void fail(const char* what, int err) const { output.fail(QLatin1String(what), err); }

    sondavo::encode::EncodedStream encoded() const {
        return {codec.get(), format.get(), stream, packet.get(), &output, QStringLiteral("WMA")};
    }

    void send(const AVFrame* f) { encoded().encode(f); }

    void sendFrame() {
        encoded().encodeFilled(frame.get(), frameFill, pts);
        frameFill = 0;
    }
};

WmaEncoder::WmaEncoder(OutputFile& file, const WmaProfileInfo& p) : m_state(std::make_unique<State>(file)) {
    State& s = *m_state;
    s.channels = p.channels;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    if (!codec)
        throw AudioError("This build has no WMA encoder");
    AVFormatContext* format = nullptr;
    int err = avformat_alloc_output_context2(&format, nullptr, "asf", nullptr);
    s.format.reset(format);
    if (err < 0 || !s.format)
        throw AudioError("This build cannot write ASF files");
    s.codec.reset(avcodec_alloc_context3(codec));
    if (!s.codec)
        throw AudioError("Out of memory");
    s.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    s.codec->sample_rate = p.rate;
    s.codec->bit_rate = static_cast<std::int64_t>(p.kbps) * 1000;
    s.codec->time_base = AVRational{1, p.rate};
    av_channel_layout_default(&s.codec->ch_layout, p.channels);
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER)
        s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    err = avcodec_open2(s.codec.get(), codec, nullptr);
    if (err < 0)
        throw AudioError(
            QStringLiteral("The WMA encoder refuses %1: %2").arg(p.text(), ffmpegErrorText(err)));

    s.stream = avformat_new_stream(s.format.get(), nullptr);
    if (!s.stream)
        throw AudioError("Out of memory");
    s.stream->time_base = s.codec->time_base;
    err = avcodec_parameters_from_context(s.stream->codecpar, s.codec.get());
    if (err < 0)
        throw AudioError("Out of memory");
    av_opt_set_int(s.format->priv_data, "packet_size", packetSizeFor(s.codec->block_align), 0);

    s.output.attach(s.format.get());
    err = avformat_write_header(s.format.get(), nullptr);
    if (err < 0)
        s.fail("Cannot write the WMA file", err);

    s.frame = makeFrame();
    s.packet = makePacket();
    s.frame->format = AV_SAMPLE_FMT_FLTP;
    s.frame->sample_rate = p.rate;
    s.frame->nb_samples = s.codec->frame_size;
    av_channel_layout_copy(&s.frame->ch_layout, &s.codec->ch_layout);
    if (av_frame_get_buffer(s.frame.get(), 0) < 0)
        throw AudioError("Out of memory");
}

WmaEncoder::~WmaEncoder() = default;

int WmaEncoder::codecFrame() const {
    return m_state->codec->frame_size;
}

void WmaEncoder::encode(const float* frames, int count) {
    State& s = *m_state;
    const int frameSize = s.codec->frame_size;
    while (count > 0) {
        const int n = std::min(count, frameSize - s.frameFill);
        for (int c = 0; c < s.channels; ++c) {
            auto* out = reinterpret_cast<float*>(s.frame->data[c]) + s.frameFill;
            const float* in = frames + c;
            for (int i = 0; i < n; ++i, in += s.channels)
                out[i] = *in;
        }
        s.frameFill += n;
        frames += static_cast<std::ptrdiff_t>(n) * s.channels;
        count -= n;
        if (s.frameFill == frameSize)
            s.sendFrame();
    }
}

void WmaEncoder::finish() {
    State& s = *m_state;
    if (s.finished)
        return;
    s.finished = true;
    if (s.frameFill > 0) {
        // The encoder wants whole frames: the last one is filled with silence.
        const int frameSize = s.codec->frame_size;
        for (int c = 0; c < s.channels; ++c)
            std::fill_n(reinterpret_cast<float*>(s.frame->data[c]) + s.frameFill, frameSize - s.frameFill,
                        0.0f);
        s.frameFill = frameSize;
        s.sendFrame();
    }
    s.send(nullptr);
    int err = av_write_trailer(s.format.get());
    if (err < 0)
        s.fail("Cannot write the WMA file", err);
    s.output.flush(QStringLiteral("Cannot write the WMA file"));
}
