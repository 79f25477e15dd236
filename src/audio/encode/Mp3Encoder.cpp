/*
 * Sets up LAME from the MP3 settings: setUp() clamps each value into LAME's range, calls
 * lame_init_params and reads back the values LAME settled on into an Mp3Format. probeMp3() does
 * only that; Mp3Encoder keeps the handle and writes MP3 data into the OutputFile. The encoder
 * notes the file position at the start, and finish() flushes LAME and overwrites the first frame
 * there with the tag frame when the file can be rewound. mp3Rate() maps any rate to the nearest of
 * LAME's nine.
 */
#include "audio/encode/Mp3Encoder.h"

#include "audio/AudioTypes.h"
#include "audio/Mp3EncoderSettings.h"
#include "audio/encode/OutputFile.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <lame/lame.h>

namespace {

constexpr std::array<int, 9> kMp3Rates{8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

using LamePtr = std::unique_ptr<lame_global_flags, Mp3Encoder::LameDeleter>;

// LAME prints its own complaints to standard error unless told otherwise.
void quiet(const char*, va_list) {}

// Maps VbrMethod 0 to 4 to LAME's VBR modes; any other value, including -1, means constant
// bitrate.
vbr_mode lameMethod(int method) {
    switch (method) {
    case 0:
        return vbr_default;
    case 1:
        return vbr_rh;
    case 2:
        return vbr_mt;
    case 3:
        return vbr_mtrh;
    case 4:
        return vbr_abr;
    default:
        return vbr_off;
    }
}

LamePtr setUp(const Mp3EncoderSettings& s, Mp3Format& f) {
    LamePtr lame(lame_init());
    if (!lame)
        throw AudioError("The MP3 encoder cannot start");
    lame_global_flags* g = lame.get();
    lame_set_errorf(g, quiet);
    lame_set_debugf(g, quiet);
    lame_set_msgf(g, quiet);

    // Input and output rates are set equal, so LAME does not resample; the caller supplies frames
    // already at this rate.
    const int rate = mp3Rate(s.SamplingFrequency);
    // Any channel count other than 1 is encoded as stereo.
    const int channels = s.ChannelCount == 1 ? 1 : 2;
    lame_set_in_samplerate(g, rate);
    lame_set_out_samplerate(g, rate);
    lame_set_num_channels(g, channels);
    if (channels == 1) {
        lame_set_mode(g, MONO);
    } else {
        // ChannelMode 1 is plain stereo, 3 is joint stereo with mid/side forced, 4 is dual
        // channel, and anything else is joint stereo.
        switch (s.ChannelMode) {
        case 1:
            lame_set_mode(g, STEREO);
            break;
        case 3:
            lame_set_mode(g, JOINT_STEREO);
            lame_set_force_ms(g, 1);
            break;
        case 4:
            lame_set_mode(g, DUAL_CHANNEL);
            break;
        default:
            lame_set_mode(g, JOINT_STEREO);
            break;
        }
    }
    lame_set_quality(g, std::clamp(s.EncoderQuality, 0, 9));
    lame_set_brate(g, std::clamp(s.Mp3Bitrate, 8, 320));
    // An out-of-range VbrMethod falls back to constant bitrate.
    const int method = s.VbrMethod >= 0 && s.VbrMethod <= 4 ? s.VbrMethod : -1;
    lame_set_VBR(g, lameMethod(method));
    if (method >= 0) {
        lame_set_VBR_q(g, std::clamp(s.VbrQuality, 0, 9));
        // In VBR and ABR, Mp3Bitrate serves as the minimum bitrate.
        lame_set_VBR_min_bitrate_kbps(g, std::clamp(s.Mp3Bitrate, 8, 320));
        lame_set_VBR_max_bitrate_kbps(g, std::clamp(s.VbrMaxBitrate, 8, 320));
        lame_set_VBR_hard_min(g, s.StrictMinBitrate ? 1 : 0);
        if (method == 4)
            lame_set_VBR_mean_bitrate_kbps(g, std::clamp(s.AbrBitrate, 8, 320));
    }
    // A constant-bitrate file always gets its tag frame: it is what tells decoders
    // the exact length. The box in the VBR settings governs VBR and ABR files.
    lame_set_bWriteVbrTag(g, method < 0 || s.WriteVbrHeader ? 1 : 0);
    if (lame_init_params(g) < 0)
        throw AudioError("The MP3 encoder refuses these settings");

    // Read back after lame_init_params, because LAME may have changed what it was given.
    f.rate = lame_get_out_samplerate(g);
    f.channels = lame_get_num_channels(g);
    switch (lame_get_mode(g)) {
    case MONO:
        f.mode = 0;
        break;
    case STEREO:
        f.mode = 1;
        break;
    case DUAL_CHANNEL:
        f.mode = 4;
        break;
    default:
        // Joint stereo is reported as 3 when mid/side was forced and 2 otherwise, using the same
        // numbering as ChannelMode.
        f.mode = lame_get_force_ms(g) ? 3 : 2;
        break;
    }
    f.method = method;
    f.kbps = lame_get_brate(g);
    f.quality = lame_get_quality(g);
    f.vbrQuality = lame_get_VBR_q(g);
    f.minKbps = lame_get_VBR_min_bitrate_kbps(g);
    f.maxKbps = lame_get_VBR_max_bitrate_kbps(g);
    f.abrKbps = lame_get_VBR_mean_bitrate_kbps(g);
    return lame;
}

// Example: 1234567 has seven digits, so commas go in at 4 and then at 1, giving "1,234,567".
QString grouped(int n) {
    QString digits = QString::number(n);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return digits;
}

} // namespace

// The table is ascending, and min_element keeps the first of equal distances, so ties go to the
// lower rate: 46050 is 1950 from both 44100 and 48000 and gives 44100.
int mp3Rate(int rate) {
    return *std::min_element(kMp3Rates.begin(), kMp3Rates.end(),
                             [rate](int a, int b) { return std::abs(a - rate) < std::abs(b - rate); });
}

// Example: a constant-bitrate joint-stereo setup reads "MP3 44,100 Hz; Joint Stereo; 128 Kbps".
// The mode is clamped so that it always indexes the table.
QString Mp3Format::text() const {
    static const char* const kModes[] = {"Mono", "Stereo", "Joint Stereo", "Forced Joint Stereo",
                                         "Dual Channels"};
    QString t =
        QStringLiteral("MP3 %1 Hz; %2; ").arg(grouped(rate), QLatin1String(kModes[std::clamp(mode, 0, 4)]));
    if (method < 0)
        return t + QStringLiteral("%1 Kbps").arg(kbps);
    // The range is shown only when LAME reports a bound; a maximum of 0 is shown as 320.
    const QString range = minKbps > 0 || maxKbps > 0
                              ? QStringLiteral(", %1-%2 Kbps").arg(minKbps).arg(maxKbps > 0 ? maxKbps : 320)
                              : QString();
    if (method == 4)
        return t + QStringLiteral("average %1 Kbps").arg(abrKbps) + range;
    return t + QStringLiteral("quality %1").arg(vbrQuality) + range;
}

// The LAME handle from setUp() is closed by its deleter as soon as it goes out of scope.
Mp3Format probeMp3(const Mp3EncoderSettings& settings) {
    Mp3Format f;
    setUp(settings, f);
    return f;
}

void Mp3Encoder::LameDeleter::operator()(lame_global_struct* p) const {
    lame_close(p);
}

// m_start is the position where LAME's first frame will land, which finish() later overwrites with
// the tag.
Mp3Encoder::Mp3Encoder(OutputFile& file, const Mp3EncoderSettings& settings) : m_file(file) {
    Mp3Format f;
    m_lame = setUp(settings, f);
    m_channels = f.channels;
    m_start = file.position();
}

Mp3Encoder::~Mp3Encoder() = default;

void Mp3Encoder::encode(const float* frames, int count) {
    // LAME's own bound for one call: 1.25 x samples + 7200 bytes.
    m_bytes.resize(static_cast<std::size_t>(count) * 5 / 4 + 7200);
    const int size = static_cast<int>(m_bytes.size());
    const int n =
        m_channels == 1
            ? lame_encode_buffer_ieee_float(m_lame.get(), frames, frames, count, m_bytes.data(), size)
            : lame_encode_buffer_interleaved_ieee_float(m_lame.get(), frames, count, m_bytes.data(), size);
    if (n < 0)
        throw AudioError(QStringLiteral("The MP3 encoder failed (%1)").arg(n));
    // LAME may hold frames back and return 0 bytes; nothing is written then.
    if (n > 0)
        m_file.write(m_bytes.data(), static_cast<std::size_t>(n));
}

void Mp3Encoder::finish() {
    if (m_finished)
        return;
    // The flag is set before the flush, so a second call returns at once even when this one threw.
    m_finished = true;
    m_bytes.resize(7200);
    const int n = lame_encode_flush(m_lame.get(), m_bytes.data(), static_cast<int>(m_bytes.size()));
    if (n < 0)
        throw AudioError(QStringLiteral("The MP3 encoder failed (%1)").arg(n));
    if (n > 0)
        m_file.write(m_bytes.data(), static_cast<std::size_t>(n));
    // The tag frame takes the place of the blank first frame LAME wrote at the start.
    unsigned char tag[2880];
    const std::size_t tagSize = lame_get_lametag_frame(m_lame.get(), tag, sizeof tag);
    // The tag goes in only when LAME produced one that fits the buffer and the file can be
    // rewound; otherwise wroteTag() stays false.
    if (tagSize > 0 && tagSize <= sizeof tag && m_file.isSeekable()) {
        m_file.patch(m_start, tag, tagSize);
        m_wroteTag = true;
    }
}
