/*
 * Converts interleaved float frames between sample rates and channel counts with libswresample,
 * and passes them through untouched when both already match. The constructor builds the context,
 * trying the SoX resampler first and the default one second. convert() feeds one block per call,
 * and take() adds each result to m_framesOut. finish() is called once after the last convert(): it
 * flushes the filter and trims or pads the tail against m_framesIn. Every span returned points
 * into m_out, which the next call overwrites.
 */
#include "audio/encode/Converter.h"

#include "audio/AudioTypes.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

namespace {

// Mono to stereo copies the channel; stereo to mono takes the mean, so that
// neither way changes the loudness of what both channels share.
bool setPlainMatrix(SwrContext* swr, int inChannels, int outChannels) {
    // In swr_set_matrix each output channel takes a row of coefficients, and the stride is the row
    // length. So 1 to 2 gives two rows of one coefficient each, and 2 to 1 gives one row of two.
    if (inChannels == 1 && outChannels == 2) {
        const double m[2] = {1.0, 1.0};
        return swr_set_matrix(swr, m, 1) >= 0;
    }
    if (inChannels == 2 && outChannels == 1) {
        const double m[2] = {0.5, 0.5};
        return swr_set_matrix(swr, m, 2) >= 0;
    }
    // Other channel counts keep libswresample's own matrix, limited by rematrix_maxval below.
    return true;
}

// Returns null when allocation, the matrix or swr_init fails; the constructor treats null as "try
// the next resampler".
sondavo::decode::ResamplerPtr makeSwr(int inRate, int inChannels, int outRate, int outChannels, bool soxr) {
    AVChannelLayout inLayout, outLayout;
    av_channel_layout_default(&inLayout, inChannels);
    av_channel_layout_default(&outLayout, outChannels);
    SwrContext* allocated = nullptr;
    int err = swr_alloc_set_opts2(&allocated, &outLayout, AV_SAMPLE_FMT_FLT, outRate, &inLayout,
                                  AV_SAMPLE_FMT_FLT, inRate, 0, nullptr);
    // Ownership is taken right after allocation, so each early return below frees the context.
    sondavo::decode::ResamplerPtr owned(allocated);
    SwrContext* swr = allocated;
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (err < 0 || !swr)
        return nullptr;
    // The results of these option calls are not checked; a context that cannot run with them fails
    // in swr_init, and the constructor then retries with soxr false.
    if (soxr) {
        av_opt_set(swr, "resampler", "soxr", 0);
        av_opt_set_double(swr, "precision", 28, 0);
    } else {
        av_opt_set_int(swr, "filter_size", 64, 0);
        av_opt_set_int(swr, "phase_shift", 12, 0);
        av_opt_set_double(swr, "cutoff", 0.97, 0);
    }
    // Downmixes of more than two channels are scaled so that they cannot clip.
    av_opt_set_double(swr, "rematrix_maxval", 1.0, 0);
    // The matrix has to be set before swr_init, which builds the rematrixing from it.
    if (!setPlainMatrix(swr, inChannels, outChannels) || swr_init(swr) < 0)
        return nullptr;
    return owned;
}

} // namespace

Converter::Converter(int inRate, int inChannels, int outRate, int outChannels)
    : m_inRate(inRate), m_inChannels(inChannels), m_outRate(outRate), m_outChannels(outChannels) {
    if (inRate <= 0 || inChannels <= 0 || outRate <= 0 || outChannels <= 0)
        throw AudioError(QStringLiteral("Cannot convert %1 Hz, %2 channels to %3 Hz, %4 channels")
                             .arg(inRate)
                             .arg(inChannels)
                             .arg(outRate)
                             .arg(outChannels));
    // With m_swr left null, convert() hands back the caller's own frames and finish() returns
    // nothing.
    if (inRate == outRate && inChannels == outChannels)
        return;
    // If the SoX resampler cannot be set up, the default resampler is tried with filter options of
    // its own; if both fail, the constructor throws.
    m_swr = makeSwr(inRate, inChannels, outRate, outChannels, true);
    if (!m_swr)
        m_swr = makeSwr(inRate, inChannels, outRate, outChannels, false);
    if (!m_swr)
        throw AudioError(QStringLiteral("Cannot convert %1 Hz, %2 channels to %3 Hz, %4 channels")
                             .arg(inRate)
                             .arg(inChannels)
                             .arg(outRate)
                             .arg(outChannels));
}

Converter::~Converter() = default;

// A negative count is a libswresample error. Otherwise the span covers produced × m_outChannels
// floats of m_out.
std::span<const float> Converter::take(int produced) {
    if (produced < 0)
        throw AudioError("The sample rate converter failed");
    m_framesOut += produced;
    return {m_out.data(), static_cast<std::size_t>(produced) * static_cast<std::size_t>(m_outChannels)};
}

// Converting 1024 stereo frames from 44100 to 48000 Hz gives at most swr_get_out_samples frames,
// and the span returned holds twice that number of floats.
std::span<const float> Converter::convert(const float* frames, int count) {
    if (!m_swr)
        return {frames, static_cast<std::size_t>(count) * static_cast<std::size_t>(m_inChannels)};
    m_framesIn += count;
    // The bound covers this input plus whatever the filter still holds. A negative bound becomes
    // an empty buffer.
    const int room = swr_get_out_samples(m_swr.get(), count);
    m_out.resize(static_cast<std::size_t>(std::max(room, 0)) * static_cast<std::size_t>(m_outChannels));
    // Interleaved float is a single plane, so one pointer stands for the whole buffer in each
    // direction.
    auto* out = reinterpret_cast<std::uint8_t*>(m_out.data());
    const auto* in = reinterpret_cast<const std::uint8_t*>(frames);
    return take(swr_convert(m_swr.get(), &out, room, &in, count));
}

std::span<const float> Converter::finish() {
    if (!m_swr)
        return {};
    // A part shorter than one output frame still leaves one: an output of none would
    // be a file of headers alone.
    const std::int64_t wanted =
        m_framesIn > 0 ? std::max<std::int64_t>((m_framesIn * m_outRate + m_inRate / 2) / m_inRate, 1) : 0;
    // The buffer is sized for what libswresample says it still holds, plus 64 frames, and starts
    // as silence.
    const int room = std::max(swr_get_out_samples(m_swr.get(), 0), 0) + 64;
    m_out.assign(static_cast<std::size_t>(room) * static_cast<std::size_t>(m_outChannels), 0.0f);
    auto* out = reinterpret_cast<std::uint8_t*>(m_out.data());
    // A null input with a count of zero makes libswresample flush its delay line.
    int produced = swr_convert(m_swr.get(), &out, room, nullptr, 0);
    if (produced < 0)
        throw AudioError("The sample rate converter failed");
    // The filter's tail is cut or padded with silence to the exact length.
    const std::int64_t missing = wanted - m_framesOut;
    // A negative shortfall means convert() already returned the wanted count or more; last is then
    // 0 and finish() adds nothing.
    const int last = static_cast<int>(std::clamp<std::int64_t>(missing, 0, std::int64_t{1} << 30));
    // Example: with produced 30 and last 40, frames 30 to 39 become silence. With produced 50 and
    // last 40, take(40) drops the last 10.
    if (last > produced)
        m_out.resize(static_cast<std::size_t>(last) * static_cast<std::size_t>(m_outChannels), 0.0f);
    std::fill(m_out.begin() + static_cast<std::ptrdiff_t>(std::min(produced, last)) * m_outChannels,
              m_out.end(), 0.0f);
    // After this, m_framesOut equals wanted whenever it did not already pass it.
    return take(last);
}
