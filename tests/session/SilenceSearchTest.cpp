#include "session/SilenceSearch.h"

#include "support/NullAudioFile.h"

#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A made-up recording: 40 s at 1,000 Hz of sound at half scale, silent (below -60 dBFS)
// in the stretches given.
class StretchesFile final : public NullAudioFile {
public:
    explicit StretchesFile(std::vector<std::pair<Frames, Frames>> silences, bool opens = true)
        : m_silences(std::move(silences)), m_opens(opens) {}
    int OpenResult() const override { return m_opens ? 0 : -1; }
    Frames LengthSamples() const override { return 40000; }
    int SampleRate() const override { return 1000; }
    int Channels() const override { return 2; }
    Frames SeekSamples(Frames position, int) override { return m_at = position; }
    SampleBlock ReadSamples(Frames count) override {
        SampleBlock block;
        for (Frames f = m_at; f < std::min<Frames>(m_at + count, 40000); ++f) {
            bool silent = false;
            for (const auto& [b, e] : m_silences)
                silent = silent || (f >= b && f < e);
            const float v = silent ? 0.0001F : (f % 2 == 0 ? 0.5F : -0.5F);
            block.push_back(v);
            block.push_back(-v);
        }
        m_at += static_cast<Frames>(block.size()) / 2;
        return block;
    }

private:
    std::vector<std::pair<Frames, Frames>> m_silences;
    bool m_opens;
    Frames m_at = 0;
};

using Ranges = std::vector<std::pair<Frames, Frames>>;

TEST(SilenceSearch, ProposesPartsInTheMiddleOfTheSilencesByTheRule) {
    // Silences of 3 s, of 0.5 s (too short) and of 3 s.
    const Ranges silences{{12000, 15000}, {25000, 25500}, {30000, 33000}};
    const struct {
        SilenceSearch::Rule rule;
        Ranges expected;
    } cases[] = {
        {{-50, 2, 5}, {{0, 13500}, {13500, 31500}, {31500, 40000}}},
        // The last part would be 8.5 s: no split leaves it shorter than 10 s.
        {{-50, 2, 10}, {{0, 13500}, {13500, 40000}}},
        // Half a second of silence counts now.
        {{-50, 0.5, 5}, {{0, 13500}, {13500, 25250}, {25250, 31500}, {31500, 40000}}},
        // Nothing is that quiet.
        {{-90, 2, 5}, {{0, 40000}}},
    };
    for (const auto& c : cases) {
        SilenceSearch search([&] { return std::make_unique<StretchesFile>(silences); }, "made-up.wav",
                             c.rule);
        search.start();
        search.wait();
        ASSERT_TRUE(search.finished());
        EXPECT_TRUE(search.error().isEmpty()) << search.error().toStdString();
        Ranges found;
        for (const parts::Part& p : search.proposals())
            found.emplace_back(p.begin, p.end);
        EXPECT_EQ(found, c.expected) << c.rule.db << " " << c.rule.minSilence << " " << c.rule.minPart;
        EXPECT_EQ(search.percent(), 100);
    }
}

TEST(SilenceSearch, CancelAndFailuresProposeNothing) {
    SilenceSearch cancelled(
        [] {
            return std::make_unique<StretchesFile>(Ranges{{12000, 15000}});
        },
        "a.wav", {});
    cancelled.cancel();
    cancelled.run();
    EXPECT_TRUE(cancelled.finished());
    EXPECT_TRUE(cancelled.proposals().empty());

    SilenceSearch unreadable([] { return std::make_unique<StretchesFile>(Ranges{}, false); }, "gone.wav", {});
    unreadable.run();
    EXPECT_TRUE(unreadable.proposals().empty());
    EXPECT_EQ(unreadable.error(), "Cannot open 'gone.wav'");

    SilenceSearch badRule([] { return std::make_unique<StretchesFile>(Ranges{}); }, "a.wav", {3, 2, 10});
    badRule.run();
    EXPECT_FALSE(badRule.error().isEmpty());
}

} // namespace
