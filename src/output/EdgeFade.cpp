/*
 * Computes and applies equal-power fades to interleaved float blocks. ForSelection turns a
 * FadeRequest into frame lengths at the source rate. It refuses fades longer than the selection
 * and widens both ends to the smooth-edge length when asked. Apply is called once per block in
 * order and keeps a running frame position, so each block's frames are matched to their place in
 * the selection.
 */
#include "output/EdgeFade.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

QString lengthText(std::int64_t frames, int rate) {
    if (rate <= 0)
        return QStringLiteral("%1 frames").arg(frames);
    // For example, 220 frames at 44100 Hz gives "220 frames (0.005 s)".
    return QStringLiteral("%1 frames (%2 s)").arg(frames).arg(static_cast<double>(frames) / rate, 0, 'f', 3);
}

} // namespace

std::int64_t FadeLength::at(int rate) const {
    // The negated comparison also sends NaN to 0, not just zero and negative values.
    if (!(amount > 0))
        return 0;
    const double frames = inSeconds ? amount * rate : amount;
    // The smooth edge of 0.005 s at 44100 Hz is 220.5 frames, which rounds to the even neighbour
    // 220. The cap of 1e15 keeps the cast within the int64 range.
    return static_cast<std::int64_t>(std::nearbyint(std::min(frames, 1e15)));
}

QString FadesRefusedForCopyText() {
    return QStringLiteral("Fades need the audio decoded and encoded again; a lossless copy copies the "
                          "source's data as it is, so it cannot fade. Leave out the fades or choose an "
                          "output format.");
}

EdgeFade::EdgeFade(std::int64_t total, std::int64_t fadeIn, std::int64_t fadeOut, int channels)
    : m_total(std::max<std::int64_t>(total, 0)), m_fadeIn(std::max<std::int64_t>(fadeIn, 0)),
      m_fadeOut(std::max<std::int64_t>(fadeOut, 0)), m_channels(std::max(channels, 1)) {}

EdgeFade EdgeFade::ForSelection(const FadeRequest& request, std::int64_t total, int rate, int channels) {
    const auto refuse = [&](const char* which, std::int64_t length) {
        throw AudioError(QStringLiteral("The fade %1 of %2 is longer than the selection of %3")
                             .arg(QLatin1String(which), lengthText(length, rate), lengthText(total, rate)));
    };
    std::int64_t in = request.in.at(rate);
    std::int64_t out = request.out.at(rate);
    // Only the lengths asked for are checked. The smooth edge added below is clamped to total
    // instead.
    if (in > total)
        refuse("in", in);
    if (out > total)
        refuse("out", out);
    if (request.smoothEdges) {
        // A selection shorter than the edge itself is smoothed over its whole length.
        const std::int64_t edge =
            std::min<std::int64_t>(FadeLength::seconds(kSmoothEdgeSeconds).at(rate), total);
        in = std::max(in, edge);
        out = std::max(out, edge);
    }
    return EdgeFade(total, in, out, channels);
}

double EdgeFade::FadeInGain(std::int64_t i, std::int64_t length) {
    if (i >= length)
        return 1.0;
    // With length 1, frame 0 gets 0 and every later frame gets 1. For length 3 the gains are 0,
    // sin(pi/4) ≈ 0.707 and 1.
    if (i <= 0 || length < 2)
        return 0.0;
    return std::sin(std::numbers::pi / 2 * static_cast<double>(i) / static_cast<double>(length - 1));
}

double EdgeFade::Gain(std::int64_t frame) const {
    // The fade out reuses the fade-in curve on the distance from the last frame, so frame total-1
    // gets 0.
    return FadeInGain(frame, m_fadeIn) * FadeInGain(m_total - 1 - frame, m_fadeOut);
}

void EdgeFade::Apply(SampleBlock& block) {
    const auto frames = static_cast<std::int64_t>(block.size()) / m_channels;
    const std::int64_t first = m_position;
    // The position advances even when no fade is active, so later blocks stay aligned with their
    // frames.
    m_position += frames;
    if (!active())
        return;
    // Only the frames inside a fade are touched; the middle passes as it is.
    const auto scale = [&](std::int64_t from, std::int64_t to) {
        // The range is clipped to the frames this block holds, so a block outside a fade does
        // nothing.
        for (std::int64_t f = std::max(from, first); f < std::min(to, first + frames); ++f) {
            const auto gain = static_cast<float>(Gain(f));
            float* sample = block.data() + (f - first) * m_channels;
            for (int c = 0; c < m_channels; ++c)
                sample[c] *= gain;
        }
    };
    const std::int64_t outStart = m_total - m_fadeOut;
    // When the fades meet or overlap, the whole selection is scaled so each frame gets both gains.
    // For example, total 100, in 60 and out 50 give outStart 50, and 60 >= 50 triggers this
    // branch.
    if (m_fadeIn >= outStart) {
        scale(0, m_total);
    } else {
        scale(0, m_fadeIn);
        scale(outStart, m_total);
    }
}
