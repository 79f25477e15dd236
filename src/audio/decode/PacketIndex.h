#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace sondavo::decode {

// Seek points of one stream, found by reading its packets once when the file opens.
// Each point names a packet that can be found again (by byte position or timestamp),
// its number in the stream, the first decoded frame it yields and how many. The index keeps at
// most kMaxPoints points: when full it drops every second one and from then on takes
// a point half as often, so its memory does not grow with the file's length.
// Frames here are raw decoder frames, before trimming.
class PacketIndex {
public:
    struct Point {
        std::int64_t pos = -1;   // byte position of the packet, -1 when unknown
        std::int64_t dts = 0;    // its decoding timestamp in the stream's time base
        std::int64_t packet = 0; // its number among the stream's packets, from 0
        std::int64_t firstFrame = 0;
        std::int64_t frames = 0; // what the packet decodes to, in a stream read from the start
    };

    static constexpr std::size_t kMaxPoints = 4096;

    // Offers packet `p.packet`; it becomes a point when the stride says so. The first
    // packet always does. Offers come in increasing packet order.
    void offer(const Point& p) {
        if (!m_points.empty() && p.packet < m_points.back().packet + m_stride)
            return;
        if (m_points.size() == kMaxPoints)
            thin();
        m_points.push_back(p);
    }

    bool empty() const { return m_points.empty(); }
    const std::vector<Point>& points() const { return m_points; }
    std::int64_t stride() const { return m_stride; }

    // The point to start decoding from to reach raw frame `frame` with at least
    // `preroll` whole packets decoded before the packet that holds it.
    const Point& startFor(std::int64_t frame, std::int64_t preroll) const {
        std::size_t i = upperBoundFrame(frame);
        i = i == 0 ? 0 : i - 1;
        const std::int64_t latest = m_points[i].packet - preroll;
        while (i > 0 && m_points[i].packet > latest)
            --i;
        return m_points[i];
    }

private:
    std::size_t upperBoundFrame(std::int64_t frame) const {
        std::size_t lo = 0, hi = m_points.size();
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (m_points[mid].firstFrame <= frame)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

    void thin() {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < m_points.size(); i += 2)
            m_points[kept++] = m_points[i];
        m_points.resize(kept);
        m_stride *= 2;
    }

    std::vector<Point> m_points;
    std::int64_t m_stride = 16;
};

// Which raw decoder frames are not part of the audio: the encoder delay and padding a
// file declares, packets marked for discarding, and everything from the end of the
// stream on. Ranges are added in increasing order while the stream is read once;
// lookups are binary searches, so a file that marks every packet still reads fast.
class TrimMap {
public:
    static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

    void discard(std::int64_t begin, std::int64_t end) {
        if (begin >= end)
            return;
        if (!m_ranges.empty() && begin <= m_ranges.back().end) {
            if (end > m_ranges.back().end)
                m_ranges.back().end = end;
            return;
        }
        const std::int64_t before =
            m_ranges.empty() ? 0
                             : m_ranges.back().droppedBefore + (m_ranges.back().end - m_ranges.back().begin);
        m_ranges.push_back({begin, end, before});
    }

    void setEnd(std::int64_t rawEnd) { m_end = rawEnd; }
    std::int64_t rawEnd() const { return m_end; }

    // Frames kept before raw frame `raw`.
    std::int64_t keptBefore(std::int64_t raw) const {
        const std::int64_t limit = std::min(raw, m_end);
        const std::size_t n = countBeginningBefore(limit);
        if (n == 0)
            return std::max<std::int64_t>(limit, 0);
        const Range& r = m_ranges[n - 1];
        const std::int64_t dropped = r.droppedBefore + (std::min(r.end, limit) - r.begin);
        return std::max<std::int64_t>(limit - dropped, 0);
    }

    std::int64_t length() const { return keptBefore(m_end); }

    // The raw frame that is kept frame number `kept`; rawEnd() when kept >= length().
    std::int64_t rawOfKept(std::int64_t kept) const {
        // Range i starts after (begin - droppedBefore) kept frames; those at or before
        // `kept` all lie before the frame sought.
        std::size_t lo = 0, hi = m_ranges.size();
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (m_ranges[mid].begin - m_ranges[mid].droppedBefore <= kept)
                lo = mid + 1;
            else
                hi = mid;
        }
        std::int64_t raw = kept;
        if (lo > 0) {
            const Range& r = m_ranges[lo - 1];
            raw += r.droppedBefore + (r.end - r.begin);
        }
        return std::min(raw, m_end);
    }

    // If raw frame `raw` is discarded, the first frame after its range (kNever from
    // the end on); else `raw`.
    std::int64_t skipFrom(std::int64_t raw) const {
        if (raw >= m_end)
            return kNever;
        const std::size_t n = countBeginningBefore(raw + 1);
        if (n > 0 && raw < m_ranges[n - 1].end)
            return m_ranges[n - 1].end;
        return raw;
    }

    // The first discarded frame after the kept frame `raw`.
    std::int64_t nextDiscard(std::int64_t raw) const {
        const std::size_t n = countBeginningBefore(raw);
        if (n < m_ranges.size())
            return std::min(m_ranges[n].begin, m_end);
        return m_end;
    }

private:
    struct Range {
        std::int64_t begin;
        std::int64_t end;
        std::int64_t droppedBefore; // frames in all earlier ranges
    };

    // How many ranges begin before `raw`.
    std::size_t countBeginningBefore(std::int64_t raw) const {
        std::size_t lo = 0, hi = m_ranges.size();
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (m_ranges[mid].begin < raw)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

    std::vector<Range> m_ranges;
    std::int64_t m_end = 0;
};

} // namespace sondavo::decode
