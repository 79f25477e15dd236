/*
 * Table tests for the format summary lines. The OGG and WAV lines are built from a PublicDim with
 * chosen fields, the MP3 line gains a VBR word, and the number texts follow the locale. Each
 * parameter row carries its expected line, and PrintTo gives gtest a readable label for a failing
 * row. A fixed English locale keeps the group and decimal separators the same on every machine.
 */
#include "app/FormatSummary.h"

#include "settings/core/PublicSettings.h"

#include <gtest/gtest.h>

namespace {

// Fixed here so the results do not depend on the system locale.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

struct OggCase {
    const char* name;
    int quality;
    bool qualityOn;
    bool vbrOn;
    int bitrate, minimum, maximum;
    const char* expected;
};

// gtest calls PrintTo to show a failing row by its case name rather than as raw bytes.
void PrintTo(const OggCase& c, std::ostream* os) {
    *os << c.name;
}

class OggSummaryTest : public ::testing::TestWithParam<OggCase> {};

TEST_P(OggSummaryTest, Line) {
    const OggCase& c = GetParam();
    PublicDim settings;
    // Quality is in hundredths: 425 shows "4.25", 350 shows "3.5", and 300 keeps one decimal as
    // "3.0".
    settings.OggQuality = c.quality;
    settings.OggQualityEnabled = c.qualityOn;
    settings.OggVbrEnabled = c.vbrOn;
    settings.OggBitrate = c.bitrate;
    settings.OggMinBitrate = c.minimum;
    settings.OggMaxBitrate = c.maximum;
    EXPECT_EQ(OggSummary(settings, kEnglish), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OggSummaryTest,
    ::testing::Values(
        OggCase{"Bitrate", 300, false, false, 128, 128, 128, "OGG 44,100 Hz; Stereo; 128 Kbps"},
        OggCase{"QualityWhole", 300, true, false, 128, 128, 128, "OGG 44,100 Hz; Stereo; Quality - 3.0"},
        OggCase{"QualityTwoDecimals", 425, true, false, 128, 128, 128,
                "OGG 44,100 Hz; Stereo; Quality - 4.25"},
        OggCase{"QualityOneDecimal", 350, true, false, 128, 128, 128, "OGG 44,100 Hz; Stereo; Quality - 3.5"},
        OggCase{"Vbr", 300, false, true, 128, 96, 192, "OGG 44,100 Hz; Stereo; 96-192Kbps"},
        OggCase{"QualityBeforeVbr", 1000, true, true, 128, 96, 192, "OGG 44,100 Hz; Stereo; Quality - 10.0"}),
    [](const auto& row) { return std::string(row.param.name); });

struct WavCase {
    int rate;
    std::int16_t channels;
    int bits;
    const char* expected;
};

void PrintTo(const WavCase& c, std::ostream* os) {
    *os << c.expected;
}

class WavSummaryTest : public ::testing::TestWithParam<WavCase> {};

TEST_P(WavSummaryTest, Line) {
    const WavCase& c = GetParam();
    PublicDim settings;
    settings.WavSampleRate = c.rate;
    settings.WavChannels = c.channels;
    settings.WavBits = c.bits;
    EXPECT_EQ(WavSummary(settings, kEnglish), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, WavSummaryTest,
                         ::testing::Values(WavCase{44100, 2, 16, "WAV 44,100 Hz; Stereo; 16 bit"},
                                           WavCase{8000, 1, 8, "WAV 8,000 Hz; Mono; 8 bit"},
                                           WavCase{11025, 1, 16, "WAV 11,025 Hz; Mono; 16 bit"},
                                           WavCase{48000, 3, 16, "WAV 48,000 Hz; Mono; 16 bit"}));

TEST(Mp3Summary, VbrWordForEveryVbrMethod) {
    // A method of −1 adds nothing; each method from 0 to 4 appends " VBR".
    EXPECT_EQ(Mp3Summary("MPEG 1 Layer 3, 44.1 Hz", -1), "MPEG 1 Layer 3, 44.1 Hz");
    for (int method = 0; method <= 4; ++method)
        EXPECT_EQ(Mp3Summary("X", method), "X VBR") << method;
}

TEST(NumberPatterns, FollowTheLocale) {
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(QualityNumberText(3.25, german), "3,25");
    EXPECT_EQ(QualityNumberText(3.0, german), "3,0");
    EXPECT_EQ(GroupedNumberText(44100, german), "44.100");
    // The C locale leaves groups out unless asked; the pattern always groups.
    EXPECT_EQ(GroupedNumberText(44100, QLocale::c()), "44,100");
    // Zero gives an empty text rather than "0".
    EXPECT_EQ(GroupedNumberText(0, kEnglish), "");
}

} // namespace
