/*
 * Tests SilenceSearch, which opens a recording through a factory of audio files, looks for
 * silences that meet a rule of threshold (dBFS), shortest silence and shortest part (both in
 * seconds), and proposes parts split in the middle of those silences. Two fake sources are used.
 * StretchesFile computes its samples on demand, with silences at fixed frames. ShapedFile holds a
 * whole recording in memory and can also build peak data from it. Each search is read through
 * finished(), error(), proposals(), percent() and framesDecoded(). The peak tests require a search
 * given peaks to propose exactly what a search that decodes every frame proposes.
 */
#include "session/SilenceSearch.h"

#include "support/NullAudioFile.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

// A made-up recording: 40 s at 1,000 Hz of sound at half scale, silent (below -60 dBFS)
// in the stretches given.
class StretchesFile final : public NullAudioFile {
public:
    // Each silence is a half-open range [begin, end) of frames; `opens` set to false makes
    // OpenResult report failure.
    explicit StretchesFile(std::vector<std::pair<Frames, Frames>> silences, bool opens = true)
        : m_silences(std::move(silences)), m_opens(opens) {}
    // 0 means the file opened; -1 is what the unreadable case uses to reach the "Cannot open"
    // error.
    int OpenResult() const override { return m_opens ? 0 : -1; }
    // 40000 frames at 1000 Hz is the 40 s recording.
    Frames LengthSamples() const override { return 40000; }
    int SampleRate() const override { return 1000; }
    int Channels() const override { return 2; }
    // Only moves the read position; the second argument is ignored.
    Frames SeekSamples(Frames position, int) override { return m_at = position; }
    // Each frame gives two interleaved samples, the right one the negation of the left. Sound
    // alternates ±0.5 (about -6 dBFS). Silence is 0.0001, which is 20·log10(0.0001) = -80 dBFS:
    // quiet for a -50 threshold, but not for -90.
    SampleBlock ReadSamples(Frames count) override {
        SampleBlock block;
        // Reads stop at frame 40000, so a read past the end returns a short or empty block.
        for (Frames f = m_at; f < std::min<Frames>(m_at + count, 40000); ++f) {
            bool silent = false;
            for (const auto& [b, e] : m_silences)
                silent = silent || (f >= b && f < e);
            const float v = silent ? 0.0001F : (f % 2 == 0 ? 0.5F : -0.5F);
            block.push_back(v);
            block.push_back(-v);
        }
        // Two samples per frame, so the position advances by half the block's size.
        m_at += static_cast<Frames>(block.size()) / 2;
        return block;
    }

private:
    std::vector<std::pair<Frames, Frames>> m_silences;
    bool m_opens;
    // Frame position, set by SeekSamples and advanced by each read.
    Frames m_at = 0;
};

using Ranges = std::vector<std::pair<Frames, Frames>>;

// Splits fall in the middle of each silence that qualifies: (12000+15000)/2 = 13500 and
// (30000+33000)/2 = 31500. The rule is {db, minSilence, minPart}. In the first case both 3 s
// silences qualify and the parts are 13.5 s, 18 s and 8.5 s, all at least 5 s.
TEST(SilenceSearch, ProposesPartsInTheMiddleOfTheSilencesByTheRule) {
    // Silences of 3 s, of 0.5 s (too short) and of 3 s.
    const Ranges silences{{12000, 15000}, {25000, 25500}, {30000, 33000}};
    // Each case pairs a rule with the exact [begin, end) parts expected.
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
    // The factory captures `silences` by reference; the search is destroyed at the end of each
    // pass, while `silences` is still alive.
    for (const auto& c : cases) {
        SilenceSearch search([&] { return std::make_unique<StretchesFile>(silences); }, "made-up.wav",
                             c.rule);
        // start() begins the search and wait() blocks until it has ended, so the checks below see
        // final results.
        search.start();
        search.wait();
        ASSERT_TRUE(search.finished());
        EXPECT_TRUE(search.error().isEmpty()) << search.error().toStdString();
        Ranges found;
        for (const parts::Part& p : search.proposals())
            found.emplace_back(p.begin, p.end);
        // On failure the rule's three values are printed, to tell the cases apart.
        EXPECT_EQ(found, c.expected) << c.rule.db << " " << c.rule.minSilence << " " << c.rule.minPart;
        // A search that ran to the end reports 100 percent.
        EXPECT_EQ(search.percent(), 100);
    }
}

// Three searches that must propose nothing: one cancelled before it runs, one whose file fails to
// open, and one with a rule that is refused.
TEST(SilenceSearch, CancelAndFailuresProposeNothing) {
    SilenceSearch cancelled(
        [] {
            return std::make_unique<StretchesFile>(Ranges{{12000, 15000}});
        },
        "a.wav", {});
    // cancel() comes before run(), and the search still reports itself finished.
    cancelled.cancel();
    // run() is called directly here, so the results can be read as soon as it returns.
    cancelled.run();
    EXPECT_TRUE(cancelled.finished());
    EXPECT_TRUE(cancelled.proposals().empty());

    // The error names the path passed to the search, not anything read from the file.
    SilenceSearch unreadable([] { return std::make_unique<StretchesFile>(Ranges{}, false); }, "gone.wav", {});
    unreadable.run();
    EXPECT_TRUE(unreadable.proposals().empty());
    EXPECT_EQ(unreadable.error(), "Cannot open 'gone.wav'");

    // A threshold of +3 dBFS is above full scale; the test only requires that some error is
    // reported.
    SilenceSearch badRule([] { return std::make_unique<StretchesFile>(Ranges{}); }, "a.wav", {3, 2, 10});
    badRule.run();
    EXPECT_FALSE(badRule.error().isEmpty());
}

// A made-up stereo recording held in memory: sound at half scale, with stretches at a
// level of their own; it may say it is longer than it is. It counts what is decoded.
class ShapedFile final : public NullAudioFile {
public:
    // A half-open frame range with its own level. Where stretches overlap, the later one in the
    // list wins. The "one loud sample" case relies on this to place 0.9 inside a quiet stretch.
    struct Stretch {
        Frames begin;
        Frames end;
        float level;
    };
    static constexpr int kRate = 8000;
    // 60 s at 8000 Hz is 480000 frames.
    static constexpr Frames kLength = 60 * kRate;

    // `delivers` is how many frames are actually stored, while LengthSamples still reports
    // kLength; anything less makes the source shorter than it claims.
    explicit ShapedFile(const std::vector<Stretch>& stretches, Frames delivers = kLength)
        : m_samples(static_cast<std::size_t>(delivers) * 2) {
        for (Frames f = 0; f < delivers; ++f) {
            float v = f % 2 == 0 ? 0.5F : -0.5F;
            for (const Stretch& s : stretches)
                if (f >= s.begin && f < s.end)
                    v = f % 2 == 0 ? s.level : -s.level;
            // Left channel.
            m_samples[static_cast<std::size_t>(f) * 2] = v;
            // The right channel is the negated left at half amplitude, so the left channel always
            // holds the larger magnitude.
            m_samples[static_cast<std::size_t>(f) * 2 + 1] = -v / 2;
        }
    }
    int OpenResult() const override { return 0; }
    Frames LengthSamples() const override { return kLength; }
    int SampleRate() const override { return kRate; }
    int Channels() const override { return 2; }
    Frames SeekSamples(Frames position, int) override { return m_at = position; }
    SampleBlock ReadSamples(Frames count) override {
        // Both ends are clamped to the stored samples, so a read past `delivers` comes back short
        // or empty.
        const auto from = std::min(static_cast<std::size_t>(m_at) * 2, m_samples.size());
        const auto to = std::min(static_cast<std::size_t>(m_at + count) * 2, m_samples.size());
        SampleBlock block(m_samples.begin() + static_cast<std::ptrdiff_t>(from),
                          m_samples.begin() + static_cast<std::ptrdiff_t>(to));
        m_at += static_cast<Frames>(block.size()) / 2;
        return block;
    }
    // The waveform's peaks of it, made as the program makes them, up to `upTo` frames.
    std::shared_ptr<PeakData> peaks(Frames upTo = kLength) const {
        // The peaks are sized for the claimed length, even when fewer frames are stored.
        auto peaks = std::make_shared<PeakData>(2, kRate, kLength);
        // Only frames that are both requested and stored are appended.
        const Frames have = std::min<Frames>(upTo, static_cast<Frames>(m_samples.size()) / 2);
        peaks->append(m_samples.data(), have);
        // Peaks built only part of the way are left unfinished; the short-source test calls
        // finish() itself.
        if (upTo >= kLength)
            peaks->finish();
        return peaks;
    }

private:
    std::vector<float> m_samples;
    Frames m_at = 0;
};

// The search's results, copied out so they outlive the search.
struct Searched {
    Ranges proposals;
    QString error;
    // Frames the search actually decoded; with good peaks this can fall well below the length.
    Frames decoded = 0;
};

// Runs one search on a fresh ShapedFile built from the same stretches. A null `peaks` makes the
// search decode everything. The factory captures by reference, which holds because the search
// lives only inside this function.
Searched searchShaped(const std::vector<ShapedFile::Stretch>& stretches, const SilenceSearch::Rule& rule,
                      std::shared_ptr<const PeakData> peaks, Frames delivers = ShapedFile::kLength) {
    SilenceSearch search([&] { return std::make_unique<ShapedFile>(stretches, delivers); }, "shaped.wav",
                         rule, std::move(peaks));
    search.run();
    Searched out;
    for (const parts::Part& p : search.proposals())
        out.proposals.emplace_back(p.begin, p.end);
    out.error = search.error();
    out.decoded = search.framesDecoded();
    return out;
}

// The threshold of -50 dBFS as a sample: levels a hair either side of it are left to the
// exact samples, levels well under it are settled by the peaks.
constexpr float kAt50 = 0.0031623F;

TEST(SilenceSearch, ThePeaksFindWhatDecodingEverythingFinds) {
    // One second of frames: 8000.
    constexpr Frames kSecond = ShapedFile::kRate;
    using S = ShapedFile::Stretch;
    const struct {
        const char* what;
        std::vector<S> stretches;
        SilenceSearch::Rule rule;
        // How far into the recording the peaks were built; kLength means they were built and
        // finished.
        Frames peaksUpTo;
        bool fewDecoded; // the peaks settle most of it
    } cases[] = {
        {"deep silences off the peak blocks, at the ends, one too short",
         {{0, 20000, 0.0001F},
          {100001, 120000, 0.0001F},
          {200003, 216003, 0},
          {250000, 265999, 0},
          {300000, 315000, 0.0001F},
          {470000, ShapedFile::kLength, 0.0001F}},
         {-50, 2, 1},
         ShapedFile::kLength,
         true},
        {"silences a hair under the threshold, sound a hair over it",
         {{100000, 140000, kAt50 * 0.9999F},
          {200000, 240000, kAt50 * 1.0001F},
          {300000, 340000, kAt50 * 0.99F}},
         {-50, 2, 1},
         ShapedFile::kLength,
         false},
        {"one loud sample in a silence splits it",
         {{100000, 140000, 0.0001F},
          {120000, 120001, 0.9F},
          {200000, 230000, 0.0001F},
          {210000, 210001, 0.9F}},
         {-50, 2, 1},
         ShapedFile::kLength,
         true},
        {"peaks made only part of the way",
         {{100000, 120000, 0.0001F}, {249000, 270000, 0.0001F}, {400000, 420000, 0.0001F}},
         {-50, 2, 1},
         250000,
         false},
        {"a shortest silence under two peak blocks decodes everything",
         {{100000, 100450, 0.0001F}, {200000, 200500, 0.0001F}},
         {-50, 0.05, 0},
         ShapedFile::kLength,
         false},
        {"a threshold below the peaks' steps",
         {{100000, 130000, 0}, {200000, 230000, 1e-7F}},
         {-120, 2, 1},
         ShapedFile::kLength,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This file only builds the peaks; each search makes its own copy through the factory.
        const ShapedFile file(c.stretches);
        const Searched decoding = searchShaped(c.stretches, c.rule, nullptr);
        const Searched peaks = searchShaped(c.stretches, c.rule, file.peaks(c.peaksUpTo));
        EXPECT_TRUE(peaks.error.isEmpty()) << peaks.error.toStdString();
        // At least two parts, so each layout really splits and the comparison below means
        // something.
        EXPECT_GT(decoding.proposals.size(), 1U);
        EXPECT_EQ(peaks.proposals, decoding.proposals);
        // Without peaks, all 480000 frames are decoded.
        EXPECT_EQ(decoding.decoded, ShapedFile::kLength);
        if (c.fewDecoded) {
            // Under a tenth of the length, i.e. fewer than 48000 frames decoded.
            EXPECT_LT(peaks.decoded, ShapedFile::kLength / 10);
        }
    }

    // Many layouts of silences at random places and levels about the threshold.
    std::mt19937 random(20261214);
    // 40 random layouts, compared with ASSERT so the first mismatch stops the test with its round
    // number.
    for (int round = 0; round < 40; ++round) {
        std::vector<S> stretches;
        // Digital zero, -80 dBFS, just under and just over -50 dBFS, and 0.002 (about -54 dBFS,
        // under the threshold).
        const float levels[] = {0, 0.0001F, kAt50 * 0.999F, kAt50 * 1.001F, 0.002F};
        // Stretches follow one another with gaps of 0 to 3 s and lengths of 1 frame to 4 s.
        for (Frames at = 0; at < ShapedFile::kLength;) {
            const Frames gap = std::uniform_int_distribution<Frames>(0, 3 * kSecond)(random);
            const Frames span = std::uniform_int_distribution<Frames>(1, 4 * kSecond)(random);
            const float level = levels[std::uniform_int_distribution<int>(0, 4)(random)];
            // The end is clamped to the length. A stretch whose start lands past the end has begin
            // > end and marks no frame.
            stretches.push_back(S{at + gap, std::min(at + gap + span, ShapedFile::kLength), level});
            at += gap + span;
        }
        // The shortest silence is drawn from 0.1 to 3.0 s in steps of 0.1 s; the shortest part is
        // fixed at 0.5 s.
        const SilenceSearch::Rule rule{-50, std::uniform_int_distribution<int>(1, 30)(random) / 10.0, 0.5};
        const ShapedFile file(stretches);
        const Searched decoding = searchShaped(stretches, rule, nullptr);
        // Every other round with peaks made only part of the way.
        const Frames upTo = round % 2 == 0
                                ? ShapedFile::kLength
                                : std::uniform_int_distribution<Frames>(0, ShapedFile::kLength)(random);
        const Searched peaks = searchShaped(stretches, rule, file.peaks(upTo));
        ASSERT_EQ(peaks.proposals, decoding.proposals) << "round " << round;
    }
}

// The source claims 480000 frames but stores only 400000.
TEST(SilenceSearch, ASourceShorterThanItSaysIsRefusedWithPeaksToo) {
    // The peaks of a source that ended early are silent past its end: the search still
    // says the source is short, as when it decodes everything.
    const std::vector<ShapedFile::Stretch> stretches{{100000, 120000, 0.0001F}};
    const Frames delivers = 400000;
    const ShapedFile file(stretches, delivers);
    // Built up to frame 400000, which is below kLength, so peaks() left them unfinished.
    auto peaks = file.peaks(delivers);
    // Finishing them here hands the search complete-looking peaks, though 80000 frames were never
    // appended.
    peaks->finish();
    // `{}` is the rule's default.
    const Searched decoding = searchShaped(stretches, {}, nullptr, delivers);
    const Searched withPeaks = searchShaped(stretches, {}, peaks, delivers);
    EXPECT_EQ(decoding.error,
              "Cannot read 'shaped.wav': its audio ends after 400000 frames, not 480000 as it said");
    EXPECT_EQ(withPeaks.error, decoding.error);
    // Once the source is refused, no parts are proposed.
    EXPECT_TRUE(withPeaks.proposals.empty());
}

} // namespace
