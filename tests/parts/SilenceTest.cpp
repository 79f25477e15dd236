// Silences found on a made-up recording whose silences are known, and the parts they
// give.

#include "parts/Silence.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace parts;

namespace {

constexpr int kRate = 1000;

// Stereo at 1,000 Hz: sound (a loud sine in the left channel, the right one quiet) except
// in the silences, which hold a faint hiss of -60 dBFS in both channels.
std::vector<float> recording(Frames length, const std::vector<Silence>& silences) {
    std::vector<float> samples(static_cast<std::size_t>(length) * 2);
    for (Frames f = 0; f < length; ++f) {
        bool quiet = false;
        for (const Silence& s : silences)
            quiet = quiet || (f >= s.begin && f < s.end);
        const float hiss = (f % 2 ? 1.0f : -1.0f) * 0.001f;
        samples[static_cast<std::size_t>(f) * 2] =
            quiet ? hiss : 0.5f * std::sin(static_cast<float>(f) * 0.3f) + 0.6f;
        samples[static_cast<std::size_t>(f) * 2 + 1] = quiet ? hiss : 0.0f;
    }
    return samples;
}

std::vector<Silence> find(const std::vector<float>& samples, double db, Frames minSilence, Frames block) {
    SilenceFinder finder(db, minSilence, 2);
    const auto frames = static_cast<Frames>(samples.size() / 2);
    for (Frames at = 0; at < frames; at += block)
        finder.feed(samples.data() + at * 2, std::min(block, frames - at));
    return finder.finish();
}

} // namespace

TEST(Silences, FoundWhateverTheBlocksAndSplitInTheMiddle) {
    const Frames length = 53 * kRate;
    // Leading, between sounds (one too short), and trailing silences.
    const std::vector<Silence> truth{
        {0, 1500}, {12000, 15000}, {30000, 30500}, {40000, 44000}, {50000, 53000}};
    const std::vector<float> samples = recording(length, truth);
    const std::vector<Silence> expected{{0, 1500}, {12000, 15000}, {40000, 44000}, {50000, 53000}};
    for (const Frames block : {Frames{1}, Frames{999}, Frames{1000}, length}) {
        SCOPED_TRACE(block);
        const std::vector<Silence> found = find(samples, -50, 2 * kRate / 2, block);
        ASSERT_EQ(found.size(), expected.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].begin, expected[i].begin);
            EXPECT_EQ(found[i].end, expected[i].end);
        }
    }
    // Quieter than the hiss: no silence at all.
    EXPECT_TRUE(find(samples, -65, kRate, 1000).empty());

    SilenceRule rule;
    rule.minSilence = kRate;
    rule.minPart = 10 * kRate;
    rule.margin = kRate / 10;
    const auto silences = find(samples, -50, kRate, 1000);
    PartList list = PartsAtSilences(silences, rule, length);
    ASSERT_EQ(list.parts.size(), 3u);
    EXPECT_EQ(list.parts[0].begin, 0);
    EXPECT_EQ(list.parts[0].end, 13500);
    EXPECT_EQ(list.parts[1].end, 42000);
    EXPECT_EQ(list.parts[2].end, length);

    // Without the silences: each part from 100 ms before its sound to 100 ms after.
    rule.dropSilence = true;
    list = PartsAtSilences(silences, rule, length);
    ASSERT_EQ(list.parts.size(), 3u);
    const Frames edges[3][2] = {{1400, 12100}, {14900, 40100}, {43900, 50100}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(list.parts[i].begin, edges[i][0]);
        EXPECT_EQ(list.parts[i].end, edges[i][1]);
    }

    // A longer shortest part leaves the last silence alone: 53 - 42 = 11 s.
    rule.dropSilence = false;
    rule.minPart = 12 * kRate;
    list = PartsAtSilences(silences, rule, length);
    ASSERT_EQ(list.parts.size(), 2u);
    EXPECT_EQ(list.parts[0].end, 13500);
}
