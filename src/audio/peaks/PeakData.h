#pragma once

#include "audio/AudioTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// The smallest and largest sample of one stretch of one channel, as 16-bit values
// (full scale is 32767). The low value is rounded down and the high value up, so the
// pair always encloses the samples it stands for.
struct PeakPair {
    // Stored as they lie in memory in the peak cache.
    std::int16_t lo = 0;
    std::int16_t hi = 0;
};

static_assert(sizeof(PeakPair) == 4, "the peak cache stores pairs as four bytes");

// The peaks of one source at several resolutions: level 0 holds a pair per channel
// for every kPeakBlock frames (the last block may be shorter), and each further level
// one pair for every kLevelFactor blocks of the level below, so that a column of any
// width is answered from a handful of pairs.
//
// All storage is allocated at construction from the source's exact length, and one
// writer thread fills it from the start (append, then finish); readers on any other
// thread may query at the same time. filledFrames() tells how far the peaks reach; a
// query never looks past it, and what it reads below it is never written again.
// Positions and lengths are frames of the source at its own rate.
class PeakData {
public:
    static constexpr Frames kPeakBlock = 256;
    static constexpr int kLevelFactor = 4;

    PeakData(int channels, int rate, Frames length);
    PeakData(const PeakData&) = delete;
    PeakData& operator=(const PeakData&) = delete;

    int channels() const { return m_channels; }
    int rate() const { return m_rate; }
    Frames length() const { return m_length; }
    int levelCount() const { return static_cast<int>(m_levels.size()); }
    // Pairs of one level, channel by channel within each block.
    const std::vector<PeakPair>& level(int index) const { return m_levels[static_cast<std::size_t>(index)]; }

    // Frames from 0 that the peaks cover so far; length() once finished.
    Frames filledFrames() const { return m_filled.load(std::memory_order_acquire); }
    bool complete() const { return filledFrames() >= m_length; }

    // Writer side. `frames` interleaved frames follow those given before; frames past
    // the length are ignored. finish() closes the last, shorter block.
    void append(const float* samples, Frames frames);
    void finish();
    // Takes all of level 0 at once (from a cache) and builds the levels above it:
    // `fill` writes the pairs straight into level 0 and says whether it could.
    // Returns false (and the peaks stay empty) when it could not.
    template <typename Fill> bool fillLevel0(Fill&& fill) {
        if (!fill(m_levels[0].data(), m_levels[0].size()))
            return false;
        buildLevelsAbove();
        return true;
    }

    // The lowest and highest sample of `channel` over the peak blocks that overlap
    // [begin, end), as values in [-1, 1]. False when no filled block overlaps it.
    bool range(int channel, Frames begin, Frames end, float& lo, float& hi) const;

    // Bytes held by the pairs of every level.
    std::size_t bytes() const;

    static std::int16_t quantizeLow(float v);
    static std::int16_t quantizeHigh(float v);
    static float toSample(std::int16_t v) { return static_cast<float>(v) / 32767.0F; }

private:
    void closeBlock(Frames block);
    void buildLevelsAbove();

    int m_channels;
    int m_rate;
    Frames m_length;
    std::vector<std::vector<PeakPair>> m_levels;
    std::atomic<Frames> m_filled{0};

    // The writer's block in progress.
    Frames m_written = 0;
    std::vector<float> m_lo;
    std::vector<float> m_hi;
};
