// The fades at the ends of a cut: the curve, its reach over block boundaries, the
// overlap of both fades, and the refusals, through the copy as the cut runs it.

#include "output/EdgeFade.h"

#include "Fakes.h"
#include "output/CopySelection.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

double sine(double x) {
    return std::sin(std::numbers::pi / 2 * x);
}

// The curve, frame by frame: silence on a fade in's first frame, full level on its
// last, a sine between; the fade out mirrors it; equal power (the gains of a fade in
// and of its mirror at the same frame square to 1).
TEST(EdgeFade, EqualPowerCurveFromSilenceToFullLevel) {
    const struct {
        std::int64_t length;
        std::int64_t frame;
        double gain;
    } cases[] = {
        {0, 0, 1.0},
        {1, 0, 0.0},
        {2, 0, 0.0},
        {2, 1, 1.0},
        {5, 0, 0.0},
        {5, 1, sine(0.25)},
        {5, 2, sine(0.5)},
        {5, 3, sine(0.75)},
        {5, 4, 1.0},
        {5, 5, 1.0},
        {4410, 2205, sine(2205.0 / 4409)},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(EdgeFade::FadeInGain(c.frame, c.length), c.gain) << c.length << " " << c.frame;
        if (c.length >= 2 && c.frame < c.length) {
            const double in = EdgeFade::FadeInGain(c.frame, c.length);
            const double mirror = EdgeFade::FadeInGain(c.length - 1 - c.frame, c.length);
            EXPECT_NEAR(in * in + mirror * mirror, 1.0, 1e-12);
        }
    }
    const EdgeFade fade(100, 10, 20, 2);
    EXPECT_EQ(fade.Gain(0), 0.0);
    EXPECT_EQ(fade.Gain(9), 1.0);
    EXPECT_EQ(fade.Gain(50), 1.0);
    EXPECT_EQ(fade.Gain(80), 1.0);
    EXPECT_DOUBLE_EQ(fade.Gain(85), sine(14.0 / 19));
    EXPECT_EQ(fade.Gain(99), 0.0);
}

SampleBlock ones(std::int64_t frames, int channels) {
    return SampleBlock(static_cast<std::size_t>(frames * channels), 1.0f);
}

// However the selection is cut into blocks, each frame gets its own gain, on every
// channel; both fades over the whole of a short selection multiply.
TEST(EdgeFade, EachFrameGetsItsGainAcrossBlocks) {
    const struct {
        std::int64_t total, in, out;
        std::vector<std::int64_t> blocks;
    } cases[] = {
        {1000, 100, 300, {1000}},         {1000, 100, 300, {1, 99, 1, 599, 300}},
        {1000, 100, 300, {7, 7, 7, 979}}, {50, 50, 50, {13, 37}}, // both over the whole selection
        {50, 40, 30, {25, 25}},                                   // overlapping in the middle
        {1000, 0, 0, {500, 500}},                                 // no fade
    };
    for (const auto& c : cases) {
        for (const int channels : {1, 2}) {
            EdgeFade fade(c.total, c.in, c.out, channels);
            std::int64_t first = 0;
            for (const std::int64_t n : c.blocks) {
                SampleBlock block = ones(n, channels);
                fade.Apply(block);
                for (std::int64_t i = 0; i < n; ++i) {
                    const double in = EdgeFade::FadeInGain(first + i, c.in);
                    const double out = EdgeFade::FadeInGain(c.total - 1 - (first + i), c.out);
                    for (int ch = 0; ch < channels; ++ch)
                        ASSERT_FLOAT_EQ(block[static_cast<std::size_t>(i * channels + ch)],
                                        static_cast<float>(in * out))
                            << c.total << "/" << c.in << "/" << c.out << " frame " << first + i;
                }
                first += n;
            }
        }
    }
}

TEST(EdgeFade, LengthsResolveAtTheSourceRateAndSmoothEdgesAddFiveMilliseconds) {
    const struct {
        FadeRequest request;
        std::int64_t total;
        int rate;
        std::int64_t in, out;
    } cases[] = {
        {{FadeLength::seconds(0.1), FadeLength::frames(300), false}, 44100, 44100, 4410, 300},
        {{FadeLength::seconds(0.030), {}, false}, 48000, 48000, 1440, 0},
        // 5 ms at 44.1 kHz is 220.5 frames: halves go to the even neighbour.
        {{{}, {}, true}, 44100, 44100, 220, 220},
        {{{}, {}, true}, 48000, 48000, 240, 240},
        // A longer fade stands; the edge fills in where none was asked for.
        {{FadeLength::frames(1000), {}, true}, 44100, 44100, 1000, 220},
        // A selection shorter than the edge is smoothed over its length.
        {{{}, {}, true}, 100, 44100, 100, 100},
        // Each fade may take the whole selection.
        {{FadeLength::frames(100), FadeLength::frames(100), false}, 100, 44100, 100, 100},
    };
    for (const auto& c : cases) {
        const EdgeFade fade = EdgeFade::ForSelection(c.request, c.total, c.rate, 2);
        EXPECT_EQ(fade.fadeIn(), c.in) << c.total;
        EXPECT_EQ(fade.fadeOut(), c.out) << c.total;
    }
}

TEST(EdgeFade, AFadeLongerThanTheSelectionIsRefusedWithBothLengths) {
    try {
        EdgeFade::ForSelection({FadeLength::frames(0), FadeLength::seconds(2), false}, 44100, 44100, 2);
        FAIL() << "a 2 s fade over 1 s was taken";
    } catch (const AudioError& e) {
        EXPECT_EQ(e.description(), "The fade out of 88200 frames (2.000 s) is longer than the selection of "
                                   "44100 frames (1.000 s)");
    }
    EXPECT_THROW(EdgeFade::ForSelection({FadeLength::frames(101), {}, false}, 100, 44100, 2), AudioError);
}

// The copy applies the fades to what it writes, and a refused fade writes nothing.
TEST(EdgeFade, TheCopyFadesWhatItWritesAndRefusesBeforeWriting) {
    QTemporaryDir dir;
    const QString source = dir.filePath("source.wav");
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    FakeSource reader;
    FakeWriter writer;
    const std::int64_t begin = 1000, end = begin + 3 * 44100 + 17;
    const FadeRequest fades{FadeLength::seconds(0.5), FadeLength::frames(44100 + 5), false};
    const CopyReport r = CopySelection(reader, writer, source, dir.filePath("cut.wav"), begin, end, nullptr,
                                       nullptr, 0, {}, fades);
    ASSERT_EQ(r.result, CopyResult::Saved) << r.ErrorText.toStdString();
    ASSERT_EQ(writer.samples.size(), static_cast<std::size_t>((end - begin) * 2));
    const EdgeFade curve(end - begin, 22050, 44105, 2);
    for (std::int64_t i = 0; i < end - begin; ++i)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(writer.samples[static_cast<std::size_t>(i * 2 + c)],
                      FakeSource::value(begin + i, c) * static_cast<float>(curve.Gain(i)))
                << "frame " << i;

    FakeWriter untouched;
    const CopyReport refused = CopySelection(reader, untouched, source, dir.filePath("long.wav"), 0, 1000,
                                             nullptr, nullptr, 0, {}, {FadeLength::frames(1001), {}, false});
    EXPECT_EQ(refused.result, CopyResult::Failed);
    EXPECT_TRUE(refused.ErrorText.startsWith("The fade in of 1001 frames"))
        << refused.ErrorText.toStdString();
    EXPECT_FALSE(untouched.open);
    EXPECT_TRUE(untouched.path.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("long.wav")));
}

} // namespace
