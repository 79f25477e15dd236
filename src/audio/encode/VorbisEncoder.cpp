/*
 * Encodes interleaved float audio to Ogg Vorbis with libvorbisenc and libogg. oggProblem() checks
 * the settings, then probes libvorbisenc with a throwaway vorbis_info. The constructor repeats
 * that setup on its own State, then writes the three header packets onto pages of their own.
 * encode() splits the samples into the analysis buffer, and drain() moves finished blocks through
 * bitrate management into pages. finish() marks the end of input and forces out the last partial
 * page.
 */
#include "audio/encode/VorbisEncoder.h"

#include "audio/AudioTypes.h"
#include "audio/encode/OutputFile.h"

#include <random>
#include <vorbis/vorbisenc.h>

namespace {

// Our quality 0..1000 is the scale of the common command-line tools (-q 0 to 10);
// libvorbisenc takes it as 0.0 to 1.0.
float vorbisQuality(int quality) {
    // Quality 500 becomes 0.5.
    return static_cast<float>(quality) / 1000.0f;
}

// Clears the probe's vorbis_info on every return path of oggProblem().
struct Info {
    vorbis_info vi;
    Info() { vorbis_info_init(&vi); }
    ~Info() { vorbis_info_clear(&vi); }
    Info(const Info&) = delete;
    Info& operator=(const Info&) = delete;
};

// Configures `vi`; returns libvorbisenc's result (0 when it accepts).
int setUp(vorbis_info* vi, const OggSettings& s) {
    // Any quality but -1 selects plain VBR. With neither bound set, the nominal, maximum and
    // minimum are equal (kbps 128 gives 128000 for all three), which is constant bitrate; an unset
    // bound is passed as -1, meaning no limit.
    if (s.quality != -1)
        return vorbis_encode_init_vbr(vi, s.channels, s.rate, vorbisQuality(s.quality));
    if (s.minKbps == 0 && s.maxKbps == 0) {
        const long bps = s.kbps * 1000L;
        return vorbis_encode_init(vi, s.channels, s.rate, bps, bps, bps);
    }
    return vorbis_encode_init(vi, s.channels, s.rate, s.maxKbps > 0 ? s.maxKbps * 1000L : -1, s.kbps * 1000L,
                              s.minKbps > 0 ? s.minKbps * 1000L : -1);
}

} // namespace

QString oggProblem(const OggSettings& s) {
    // When quality is -1, the bitrate fields are checked instead, and a minimum or maximum of 0
    // means the bound is unset.
    if (s.channels < 1 || s.channels > 2)
        return QStringLiteral("OGG Vorbis is written with 1 or 2 channels");
    if (s.rate < 8000 || s.rate > 192000)
        return QStringLiteral("OGG Vorbis cannot be written at %1 Hz").arg(s.rate);
    if (s.quality != -1) {
        if (s.quality < 0 || s.quality > 1000)
            return QStringLiteral("The OGG quality must lie between 0 and 10");
    } else {
        if (s.kbps <= 0 || s.minKbps < 0 || s.maxKbps < 0)
            return QStringLiteral("The OGG bitrate must be positive");
        if (s.minKbps > 0 && s.maxKbps > 0 && s.minKbps > s.maxKbps)
            return QStringLiteral("The OGG minimum bitrate lies above the maximum");
        if ((s.minKbps > 0 && s.kbps < s.minKbps) || (s.maxKbps > 0 && s.kbps > s.maxKbps))
            return QStringLiteral("The OGG bitrate lies outside its minimum and maximum");
    }
    // The last word is libvorbisenc's own, on a vorbis_info that Info clears on return.
    Info info;
    if (setUp(&info.vi, s) != 0)
        return QStringLiteral("OGG Vorbis cannot be encoded with these settings");
    return {};
}

struct VorbisEncoder::State {
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_dsp_state vd;
    vorbis_block vb;
    ogg_stream_state os;
    // Each flag is set only after its object is initialised, so when the constructor throws
    // halfway, the destructor clears just those objects, newest first.
    bool info = false, comment = false, dsp = false, block = false, stream = false;

    ~State() {
        if (stream)
            ogg_stream_clear(&os);
        if (block)
            vorbis_block_clear(&vb);
        if (dsp)
            vorbis_dsp_clear(&vd);
        if (comment)
            vorbis_comment_clear(&vc);
        if (info)
            vorbis_info_clear(&vi);
    }
};

VorbisEncoder::VorbisEncoder(OutputFile& file, const OggSettings& settings)
    : m_file(file), m_state(std::make_unique<State>()), m_channels(settings.channels) {
    const QString problem = oggProblem(settings);
    if (!problem.isEmpty())
        throw AudioError(problem);
    State& st = *m_state;
    vorbis_info_init(&st.vi);
    st.info = true;
    if (setUp(&st.vi, settings) != 0)
        throw AudioError("OGG Vorbis cannot be encoded with these settings");
    vorbis_comment_init(&st.vc);
    st.comment = true;
    if (vorbis_analysis_init(&st.vd, &st.vi) != 0)
        throw AudioError("The OGG Vorbis encoder cannot start");
    st.dsp = true;
    vorbis_block_init(&st.vd, &st.vb);
    st.block = true;
    // Each Ogg logical stream needs a serial number; a random one masked to a non-negative int
    // makes clashes between files unlikely.
    std::random_device seed;
    ogg_stream_init(&st.os, static_cast<int>(seed() & 0x7FFFFFFF));
    st.stream = true;

    ogg_packet header, comments, codebooks;
    // The identification, comment and codebook packets must precede all audio, in this order.
    vorbis_analysis_headerout(&st.vd, &st.vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&st.os, &header);
    ogg_stream_packetin(&st.os, &comments);
    ogg_stream_packetin(&st.os, &codebooks);
    // The audio starts on a page of its own.
    ogg_page page;
    while (ogg_stream_flush(&st.os, &page) != 0)
        writePage(&page);
}

VorbisEncoder::~VorbisEncoder() = default;

void VorbisEncoder::writePage(const void* p) {
    const auto* page = static_cast<const ogg_page*>(p);
    // A page is its header followed by its body, written back to back.
    m_file.write(page->header, static_cast<std::size_t>(page->header_len));
    m_file.write(page->body, static_cast<std::size_t>(page->body_len));
}

void VorbisEncoder::encode(const float* frames, int count) {
    if (count <= 0)
        return;
    State& st = *m_state;
    // libvorbis wants one planar array per channel with room for count frames; stereo L0 R0 L1 R1
    // is split into L0 L1 and R0 R1.
    float** buffer = vorbis_analysis_buffer(&st.vd, count);
    for (int c = 0; c < m_channels; ++c) {
        float* out = buffer[c];
        const float* in = frames + c;
        for (int i = 0; i < count; ++i, in += m_channels)
            out[i] = *in;
    }
    vorbis_analysis_wrote(&st.vd, count);
    // The running frame total becomes the last packet's granule position in drain().
    m_frames += count;
    drain(false);
}

void VorbisEncoder::drain(bool end) {
    State& st = *m_state;
    ogg_packet packet;
    ogg_page page;
    // blockout returns 1 while a block is ready. Bitrate management may then release zero or more
    // packets for it.
    while (vorbis_analysis_blockout(&st.vd, &st.vb) == 1) {
        vorbis_analysis(&st.vb, nullptr);
        vorbis_bitrate_addblock(&st.vb);
        while (vorbis_bitrate_flushpacket(&st.vd, &packet) == 1) {
            // The last packet's granule position is the true end of the audio, which
            // decoders use to drop the padding of the final block.
            if (packet.e_o_s)
                packet.granulepos = m_frames;
            ogg_stream_packetin(&st.os, &packet);
            // pageout emits only full pages here; forced flushing waits for the end.
            while (ogg_stream_pageout(&st.os, &page) != 0)
                writePage(&page);
        }
    }
    if (end)
        while (ogg_stream_flush(&st.os, &page) != 0)
            writePage(&page);
}

void VorbisEncoder::finish() {
    if (m_finished)
        return;
    m_finished = true;
    // Writing 0 frames tells libvorbis the input is over, so the remaining blocks come out and the
    // last packet carries e_o_s.
    vorbis_analysis_wrote(&m_state->vd, 0);
    drain(true);
}
