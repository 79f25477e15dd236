// Positions and lengths as users type them in the window and on the command line.

#include "settings/core/TypedPosition.h"

#include <gtest/gtest.h>

namespace {

TEST(ParsePosition, ClockTextSecondsAndFrameNumbers) {
    const struct {
        const char* text;
        bool ok;
        std::int64_t frame;
    } cases[] = {
        {"00:01:23.456", true, 3680410}, // 83.456 * 44100 = 3680409.6
        {"1:23.456", true, 3680410},
        {"83.456s", true, 3680410},
        {" 83.456 s ", true, 3680410},
        {"83.456S", true, 3680410},
        {"83s", true, 83 * 44100},
        {"12345", true, 12345},
        {"0", true, 0},
        {"01:00:00", true, 44100LL * 3600},
        {"90:00", true, 44100LL * 5400},
        {"", false, 0},
        {"   ", false, 0},
        {"-5", false, 0},
        {"+5", false, 0},
        {"1e3s", false, 0},
        {"abc", false, 0},
        {"1:2:3:4", false, 0},
        {"00:60", false, 0},
        {"01:60:00", false, 0},
        {"1.2.3s", false, 0},
        {"12.5", true, 551250}, // clock text of seconds alone
        {"s", false, 0},
        {"1:", false, 0},
        {"nan s", false, 0},
        // Fractions without a whole part, and a whole part with an empty fraction.
        {".5s", true, 22050},
        {".5 S", true, 22050},
        {".5", true, 22050},
        {"12.", true, 529200},
        {"12.s", true, 529200},
        {"1:.5", true, 2668050},
        {".s", false, 0},
        {".", false, 0},
        {"1:30.5.5", false, 0},
        {"99999999999999999999", false, 0}, // past any frame
        {"١٢", false, 0},                   // digits of another script
    };
    // Each text is parsed at 44100 frames per second: "1:.5" gives 60.5 s, which is 2668050
    // frames, and ".5" gives 22050.
    for (const auto& c : cases) {
        // Starting at -1 shows whether a failed parse leaves the output untouched, which the next
        // check demands.
        std::int64_t frame = -1;
        EXPECT_EQ(ParsePosition(QString::fromUtf8(c.text), 44100, frame), c.ok) << c.text;
        EXPECT_EQ(frame, c.ok ? c.frame : -1) << c.text;
    }
}

// A rate of 0 still lets plain frame numbers through, but any text that needs seconds converted
// must fail.
TEST(ParsePosition, FrameNumbersNeedNoRate) {
    std::int64_t frame = -1;
    EXPECT_TRUE(ParsePosition(QStringLiteral("4410"), 0, frame));
    EXPECT_EQ(frame, 4410);
    EXPECT_FALSE(ParsePosition(QStringLiteral("1.5s"), 0, frame));
    EXPECT_FALSE(ParsePosition(QStringLiteral("00:01"), 0, frame));
    // Both failures left the 4410 from the first call in place.
    EXPECT_EQ(frame, 4410);
}

TEST(ParseDuration, MillisecondsBesidesThePositionForms) {
    const struct {
        const char* text;
        std::optional<TypedPosition> expected;
    } cases[] = {
        {"30ms", TypedPosition{false, 0.03}},
        {" 30 MS ", TypedPosition{false, 0.03}},
        {".5ms", TypedPosition{false, 0.0005}},
        {"4410", TypedPosition{true, 4410}},
        {"0.5s", TypedPosition{false, 0.5}},
        {"00:01.5", TypedPosition{false, 1.5}},
        {"ms", std::nullopt},
        {"-30ms", std::nullopt},
        {"30m", std::nullopt},
        {"30 msec", std::nullopt},
    };
    // The parsed kind and value are compared before any rate applies; milliseconds come back as
    // seconds, so "30ms" is 0.03 s.
    for (const auto& c : cases) {
        const std::optional<TypedPosition> got = parseDuration(QString::fromLatin1(c.text));
        // ASSERT rather than EXPECT, because dereferencing `expected` below is only valid when
        // both sides agree on having a value.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(got->isFrames, c.expected->isFrames) << c.text;
            EXPECT_DOUBLE_EQ(got->value, c.expected->value) << c.text;
        }
    }
    // A length in milliseconds is no position.
    EXPECT_FALSE(parsePosition(QStringLiteral("30ms")));
}

// At rate 2, 0.75 s is 1.5 frames and 1.25 s is 2.5 frames; both round to the even frame 2, not
// upward. A frame count passes through at any rate.
TEST(TypedPosition, SecondsBecomeTheNearestFrameHalvesToEven) {
    EXPECT_EQ((TypedPosition{false, 0.75}).frames(2), 2); // 1.5 frames
    EXPECT_EQ((TypedPosition{false, 1.25}).frames(2), 2); // 2.5 frames
    EXPECT_EQ((TypedPosition{true, 7}).frames(3), 7);
}

} // namespace
