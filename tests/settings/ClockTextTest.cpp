/*
 * Pins down three formatters by exact expected text. ClockText turns seconds into hh:mm:ss.
 * SecondsText also appends up to two cut decimal places. FrameClockText turns a frame at a sample
 * rate into hh:mm:ss.mmm. Hours are never capped and simply grow to more digits, and input that is
 * negative, NaN, infinite or has a zero rate gives zero. Each suite runs one parameterized test
 * over a list of Case values, and PrintTo lets gtest show a failing case by its values.
 */
#include "settings/core/ClockText.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>

namespace {

// One input in seconds and the exact text expected for it.
struct Case {
    double seconds;
    const char* text;
};

// gtest finds this through argument-dependent lookup, because it sits in the same namespace as
// Case, and uses it to print a case's value.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.seconds << " s -> " << c.text;
}

// Two fixtures over the same Case type, so each formatter gets its own suites.
class ClockTextCases : public testing::TestWithParam<Case> {};
class SecondsTextCases : public testing::TestWithParam<Case> {};

} // namespace

TEST_P(ClockTextCases, Text) {
    EXPECT_EQ(ClockText(GetParam().seconds), QString::fromLatin1(GetParam().text)) << GetParam().seconds;
}

// Hours widen beyond two digits: 360000 s is 100 h, shown as "100:00:00".
INSTANTIATE_TEST_SUITE_P(
    WholeSeconds, ClockTextCases,
    testing::Values(Case{0, "00:00:00"}, Case{-5, "00:00:00"}, Case{std::nan(""), "00:00:00"},
                    Case{std::numeric_limits<double>::infinity(), "00:00:00"}, Case{1, "00:00:01"},
                    Case{7, "00:00:07"}, Case{10, "00:00:10"}, Case{59, "00:00:59"}, Case{60, "00:01:00"},
                    Case{61, "00:01:01"}, Case{187, "00:03:07"}, Case{599, "00:09:59"},
                    Case{3599, "00:59:59"}, Case{3600, "01:00:00"}, Case{3661, "01:01:01"},
                    Case{86399, "23:59:59"}, Case{86400, "24:00:00"}, Case{359999, "99:59:59"},
                    Case{360000, "100:00:00"}, Case{3600000, "1000:00:00"}));

// No caller passes a fraction; these pin down what happens if one does: the
// seconds are rounded (ties to even), the minutes are cut.
INSTANTIATE_TEST_SUITE_P(Fractions, ClockTextCases,
                         testing::Values(Case{0.4, "00:00:00"}, Case{2.5, "00:00:02"}, Case{3.5, "00:00:04"},
                                         Case{59.4, "00:00:59"}, Case{60.5, "00:01:00"},
                                         Case{61.5, "00:01:02"}, Case{119.6, "00:01:00"}));

TEST_P(SecondsTextCases, Text) {
    EXPECT_EQ(SecondsText(GetParam().seconds), QString::fromLatin1(GetParam().text)) << GetParam().seconds;
}

// A whole number of seconds shows no fraction ("00:00:12"), but 12.001 keeps ".00" because it is
// not whole. 12.345 is cut to ".34", not rounded. A second digit of zero is dropped, so 12.5 shows
// ".5".
INSTANTIATE_TEST_SUITE_P(
    Milliseconds, SecondsTextCases,
    testing::Values(Case{0, "00:00:00"}, Case{0.001, "00:00:00.00"}, Case{0.01, "00:00:00.01"},
                    Case{0.1, "00:00:00.1"}, Case{0.25, "00:00:00.25"}, Case{0.999, "00:00:00.99"},
                    Case{12, "00:00:12"}, Case{12.001, "00:00:12.00"}, Case{12.345, "00:00:12.34"},
                    Case{12.5, "00:00:12.5"}, Case{12.05, "00:00:12.05"}, Case{59.999, "00:00:59.99"},
                    Case{60.02, "00:01:00.02"}, Case{3600.5, "01:00:00.5"}, Case{3599.999, "00:59:59.99"},
                    Case{86399.75, "23:59:59.75"}, Case{360000.123, "100:00:00.12"}, Case{-1.5, "00:00:00"}));

// Every position of the first minute as the player reports it (whole milliseconds):
// the fraction is cut to two digits, never rounded, and trailing zeros of the short
// form stay away ("12.5", "12.05", "12.00" for 12.001).
TEST(SecondsText, EveryMillisecondOfAMinuteCutsToTwoDigits) {
    // 60000 whole milliseconds, each divided exactly as the player's position would be.
    for (int ms = 0; ms < 60000; ++ms) {
        const QString text = SecondsText(ms / 1000.0);
        // The cut is done by integer division: ms 1999 gives 99 hundredths, never 100.
        const int cents = ms % 1000 / 10;
        QString expected = QStringLiteral("00:00:%1").arg(ms / 1000, 2, 10, QLatin1Char('0'));
        // Whole seconds get no fraction at all.
        if (ms % 1000 != 0) {
            QString fraction = QStringLiteral(".%1").arg(cents, 2, 10, QLatin1Char('0'));
            // A multiple of 100 ms has 0 as its second digit: 1500 ms formats as ".50" and is cut
            // to ".5".
            if (ms % 100 == 0)
                fraction.chop(1); // "0.5" has no second digit to show
            expected += fraction;
        }
        ASSERT_EQ(text, expected) << ms;
    }
}

// The time is frame/rate, cut to whole milliseconds. 3680410/44100 = 83.456009 s gives ".456",
// while 3680409 gives 83.455986 s, so ".455". The last two frames are large enough that frame×1000
// would exceed the int64 range; the expected texts are what the frame counts actually work out to.
TEST(FrameClockText, CutsToTheMillisecondTheFrameLiesIn) {
    const struct {
        std::int64_t frame;
        int rate;
        const char* text;
    } cases[] = {
        {0, 44100, "00:00:00.000"},
        {44, 44100, "00:00:00.000"},      // 0.998 ms
        {45, 44100, "00:00:00.001"},      // 1.02 ms
        {3680410, 44100, "00:01:23.456"}, // 83.4560 s
        {3680409, 44100, "00:01:23.455"},
        {44100LL * 3600 * 100 + 1, 44100, "100:00:00.000"},
        {48000LL * 86399 + 47999, 48000, "23:59:59.999"},
        {-5, 44100, "00:00:00.000"},
        {1000, 0, "00:00:00.000"},
        // Far past any real length, where frames x 1000 would overflow.
        {std::int64_t{1} << 62, 44100, "29048160861:51:01.857"},
        {std::numeric_limits<std::int64_t>::max(), 44100, "58096321723:42:03.714"},
    };
    // Each case prints its frame when it fails.
    for (const auto& c : cases)
        EXPECT_EQ(FrameClockText(c.frame, c.rate), QString::fromLatin1(c.text)) << c.frame;
}
