// The seek index and the trim map on their own: bounded memory, and the mapping
// between kept and raw frames for odd declarations.

#include "audio/decode/PacketIndex.h"

#include <gtest/gtest.h>

using sondavo::decode::PacketIndex;
using sondavo::decode::TrimMap;

TEST(PacketIndex, StaysBoundedAndFindsAPointEarlyEnough) {
    PacketIndex index;
    const std::int64_t packets = 1'000'000;
    for (std::int64_t i = 0; i < packets; ++i)
        index.offer({i * 400, i, i, i * 1152, 1152});
    EXPECT_LE(index.points().size(), PacketIndex::kMaxPoints);
    EXPECT_GE(index.points().size(), PacketIndex::kMaxPoints / 2);
    for (const std::int64_t frame :
         {std::int64_t{0}, std::int64_t{1151}, std::int64_t{5'000'000}, packets * 1152 - 1}) {
        const PacketIndex::Point& p = index.startFor(frame, 10);
        const std::int64_t target = frame / 1152;
        EXPECT_LE(p.firstFrame, frame);
        EXPECT_TRUE(p.packet <= target - 10 || p.packet == 0) << frame;
        EXPECT_LE(target - p.packet, 10 + 2 * index.stride()) << "not needlessly far back";
    }
}

struct TrimCase {
    const char* name;
    std::vector<std::pair<std::int64_t, std::int64_t>> discard;
    std::int64_t rawEnd;
    std::int64_t length;
};

void PrintTo(const TrimCase& c, std::ostream* os) {
    *os << c.name;
}

class TrimMapTest : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimMapTest, KeptAndRawFramesMapBothWays) {
    const TrimCase& c = GetParam();
    TrimMap map;
    for (const auto& [b, e] : c.discard)
        map.discard(b, e);
    map.setEnd(c.rawEnd);
    ASSERT_EQ(map.length(), c.length);
    std::int64_t kept = 0;
    for (std::int64_t raw = 0; raw < c.rawEnd; ++raw) {
        const bool dropped = map.skipFrom(raw) != raw;
        EXPECT_EQ(map.keptBefore(raw), kept) << raw;
        if (!dropped) {
            EXPECT_EQ(map.rawOfKept(kept), raw);
            EXPECT_GT(map.nextDiscard(raw), raw);
            ++kept;
        }
    }
    EXPECT_EQ(kept, c.length);
    EXPECT_EQ(map.rawOfKept(c.length), c.rawEnd);
    EXPECT_EQ(map.skipFrom(c.rawEnd), TrimMap::kNever);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrimMapTest,
                         testing::Values(TrimCase{"nothing", {}, 50, 50},
                                         // LAME: the delay at the start, the padding in the last packet.
                                         TrimCase{"lame", {{0, 11}, {40, 48}}, 48, 29},
                                         // Start skip longer than a packet, split over two declarations.
                                         TrimCase{"longSkip", {{0, 8}, {8, 20}}, 30, 10},
                                         // Padding declared inside the stream, and ranges past its end.
                                         TrimCase{"middle", {{3, 5}, {10, 12}, {60, 70}}, 40, 36},
                                         TrimCase{"everything", {{0, 30}}, 30, 0}),
                         [](const testing::TestParamInfo<TrimCase>& row) {
                             return std::string(row.param.name);
                         });
