#include "audio/peaks/PeakData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Wide arithmetic: a length near the largest Frames must not wrap.
std::size_t blocksFor(std::int64_t frames, std::int64_t blockFrames) {
    return frames <= 0 ? 0 : static_cast<std::size_t>((frames + blockFrames - 1) / blockFrames);
}

void merge(PeakPair& into, const PeakPair& from) {
    into.lo = std::min(into.lo, from.lo);
    into.hi = std::max(into.hi, from.hi);
}

} // namespace

PeakData::PeakData(int channels, int rate, Frames length)
    : m_channels(std::max(channels, 1)), m_rate(rate), m_length(std::max<Frames>(length, 0)) {
    // Levels stop once one pair covers the whole source; a few levels are enough for
    // a short source, and even hours need no more than the eight.
    std::size_t blocks = blocksFor(m_length, kPeakBlock);
    do {
        m_levels.emplace_back(blocks * static_cast<std::size_t>(m_channels));
        blocks = (blocks + kLevelFactor - 1) / kLevelFactor;
    } while (blocks > 1 && m_levels.size() < 8);
    m_lo.assign(static_cast<std::size_t>(m_channels), std::numeric_limits<float>::infinity());
    m_hi.assign(static_cast<std::size_t>(m_channels), -std::numeric_limits<float>::infinity());
}

std::int16_t PeakData::quantizeLow(float v) {
    const float scaled = std::floor(v * 32767.0F);
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0F, 32767.0F));
}

std::int16_t PeakData::quantizeHigh(float v) {
    const float scaled = std::ceil(v * 32767.0F);
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0F, 32767.0F));
}

void PeakData::append(const float* samples, Frames frames) {
    frames = std::min(frames, m_length - m_written);
    const auto channels = static_cast<std::size_t>(m_channels);
    // A run at a time up to the next block boundary, each channel in one tight loop:
    // this is the whole cost of the peaks beyond decoding.
    while (frames > 0) {
        const Frames run = std::min<Frames>(frames, kPeakBlock - m_written % kPeakBlock);
        const float* end = samples + static_cast<std::size_t>(run) * channels;
        for (std::size_t c = 0; c < channels; ++c) {
            float lo = m_lo[c];
            float hi = m_hi[c];
            for (const float* p = samples + c; p < end; p += channels) {
                lo = std::min(lo, *p);
                hi = std::max(hi, *p);
            }
            m_lo[c] = lo;
            m_hi[c] = hi;
        }
        samples = end;
        frames -= run;
        m_written += run;
        if (m_written % kPeakBlock == 0)
            closeBlock(m_written / kPeakBlock - 1);
    }
}

void PeakData::finish() {
    if (m_written % kPeakBlock != 0)
        closeBlock(m_written / kPeakBlock);
    // A source that ended short of its stated length leaves the rest silent rather
    // than unfinished, so that the view stops waiting for it.
    m_filled.store(m_length, std::memory_order_release);
}

void PeakData::closeBlock(Frames block) {
    const auto channels = static_cast<std::size_t>(m_channels);
    auto index = static_cast<std::size_t>(block);
    for (std::size_t c = 0; c < channels; ++c) {
        const PeakPair pair{quantizeLow(m_lo[c]), quantizeHigh(m_hi[c])};
        m_levels[0][index * channels + c] = pair;
        std::size_t child = index;
        // The first block under a pair starts it; the others widen it.
        bool first = true;
        for (std::size_t k = 1; k < m_levels.size(); ++k) {
            const std::size_t parent = child / kLevelFactor;
            first = first && child % kLevelFactor == 0;
            PeakPair& slot = m_levels[k][parent * channels + c];
            if (first)
                slot = pair;
            else
                merge(slot, pair);
            child = parent;
        }
        m_lo[c] = std::numeric_limits<float>::infinity();
        m_hi[c] = -std::numeric_limits<float>::infinity();
    }
    m_filled.store(
        static_cast<Frames>(std::min<std::int64_t>(m_length, (std::int64_t{block} + 1) * kPeakBlock)),
        std::memory_order_release);
}

void PeakData::buildLevelsAbove() {
    const auto channels = static_cast<std::size_t>(m_channels);
    for (std::size_t k = 1; k < m_levels.size(); ++k) {
        const std::vector<PeakPair>& below = m_levels[k - 1];
        std::vector<PeakPair>& level = m_levels[k];
        for (std::size_t b = 0; b < below.size() / channels; ++b)
            for (std::size_t c = 0; c < channels; ++c) {
                PeakPair& slot = level[(b / kLevelFactor) * channels + c];
                if (b % kLevelFactor == 0)
                    slot = below[b * channels + c];
                else
                    merge(slot, below[b * channels + c]);
            }
    }
    m_written = m_length;
    m_filled.store(m_length, std::memory_order_release);
}

bool PeakData::range(int channel, Frames begin, Frames end, float& lo, float& hi) const {
    if (channel < 0 || channel >= m_channels)
        return false;
    begin = std::max<Frames>(begin, 0);
    end = std::min(end, filledFrames());
    if (begin >= end)
        return false;
    const auto channels = static_cast<std::size_t>(m_channels);
    const auto c = static_cast<std::size_t>(channel);
    auto b0 = static_cast<std::size_t>(begin / kPeakBlock);
    auto b1 = blocksFor(end, kPeakBlock);
    PeakPair acc{std::numeric_limits<std::int16_t>::max(), std::numeric_limits<std::int16_t>::min()};
    // The unaligned ends of the run are taken at each level, the aligned middle moves
    // up a level: every block read lies wholly inside the run, so a level above never
    // reaches past what is filled.
    for (std::size_t k = 0; b0 < b1; ++k) {
        const std::vector<PeakPair>& level = m_levels[k];
        if (k + 1 == m_levels.size()) {
            for (std::size_t b = b0; b < b1; ++b)
                merge(acc, level[b * channels + c]);
            break;
        }
        while (b0 < b1 && b0 % kLevelFactor != 0)
            merge(acc, level[b0++ * channels + c]);
        while (b0 < b1 && b1 % kLevelFactor != 0)
            merge(acc, level[--b1 * channels + c]);
        b0 /= kLevelFactor;
        b1 /= kLevelFactor;
    }
    lo = toSample(acc.lo);
    hi = toSample(acc.hi);
    return true;
}

std::size_t PeakData::bytes() const {
    std::size_t total = 0;
    for (const auto& level : m_levels)
        total += level.capacity() * sizeof(PeakPair);
    return total;
}
