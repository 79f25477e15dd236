/*
 * Tests the option helpers that need no dialog: the bitrate list and the index of a rate in it,
 * the cleanup of MP3 format descriptions, reading a whole number from text, the one-line summaries
 * of FLAC, Opus and M4A settings, and the FLAC bit depth picked for a source. Each test runs a
 * table of inputs and expected results through one helper, so a new case is one more row.
 */
#include "options/core/OptionValues.h"

#include <gtest/gtest.h>

TEST(OptionValues, BitrateIndexOfEveryListedAndUnlistedRate) {
    const struct {
        int kbps;
        int index;
    } cases[] = {{8, 0},   {16, 1},  {24, 2},   {32, 3},   {48, 4},   {56, 5},   {64, 6},   {96, 7},
                 {112, 8}, {128, 9}, {160, 10}, {192, 11}, {224, 12}, {256, 13}, {320, 14}, {40, 0},
                 {80, 0},  {144, 0}, {0, 0},    {-16, 0},  {321, 0},  {1000, 0}};
    // Rates between listed ones (40, 80, 144), zero, negatives and anything above 320 all give
    // index 0, the same index as 8 kbps, so a caller cannot tell an unlisted rate from 8 kbps by
    // the index alone.
    for (const auto& c : cases)
        EXPECT_EQ(BitrateIndex(c.kbps), c.index) << c.kbps << " kbps";
    // The texts are the fifteen listed rates in rising order, from "8" at the front to "320" at
    // the back.
    EXPECT_EQ(BitrateTexts().size(), 15);
    EXPECT_EQ(BitrateTexts().constFirst(), "8");
    EXPECT_EQ(BitrateTexts().constLast(), "320");
}

TEST(OptionValues, Mp3FormatTextLosesKhzAndOneFinalSeparator) {
    const struct {
        const char* text;
        const char* cleaned;
    } cases[] = {
        {"MPEG 1 Layer 3; 44.1 kHz; 128 kbps; Joint Stereo; ",
         "MPEG 1 Layer 3; 44.1 Hz; 128 kbps; Joint Stereo"},
        {"48 kHz resampled from 44.1 kHz; ", "48 Hz resampled from 44.1 Hz"},
        {"22 kHz; Mono; ; ", "22 Hz; Mono; "},
        {"32 KHZ khz; Mono", "32 KHZ khz; Mono"},
        {"Mono;", "Mono;"},
        {"; ", ""},
        {"", ""},
    };
    // Only the exact spelling " kHz" becomes " Hz"; "KHZ" and "khz" stay. At most one final "; "
    // is removed, so "22 kHz; Mono; ; " keeps its inner separator, and a text ending in ";"
    // without a space is left as it is.
    for (const auto& c : cases)
        EXPECT_EQ(CleanMp3FormatText(QString::fromLatin1(c.text)), QString::fromLatin1(c.cleaned)) << c.text;
}

TEST(OptionValues, NumberInTextRoundsHalvesToEvenAndRefusesLetters) {
    const struct {
        const char* text;
        std::optional<int> number;
    } cases[] = {
        {"7", 7},
        {" 7 ", 7},
        {"4.5", 4},
        {"5.5", 6},
        {"-2.5", -2},
        {"0.49", 0},
        {"310", 310},
        {"abc", std::nullopt},
        {"4a", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"1e12", std::nullopt},
        {"nan", std::nullopt},
    };
    // Halves round to even: 4.5 gives 4, 5.5 gives 6, -2.5 gives -2. Spaces around the digits are
    // allowed, but trailing letters, exponent form, "nan" and blank text give no number.
    for (const auto& c : cases)
        EXPECT_EQ(NumberInText(QString::fromLatin1(c.text)), c.number) << '"' << c.text << '"';
}

TEST(NewFormatTexts, SummaryLines) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const struct {
        QString text;
        const char* expected;
    } cases[] = {
        {flacText({5, 16, 0, 0}, english), "FLAC source rate; source channels; 16 bit; Level 5"},
        {flacText({8, 24, 48000, 1}, english), "FLAC 48,000 Hz; Mono; 24 bit; Level 8"},
        {flacText({0, 16, 8000, 2}, QLocale(QLocale::German)), "FLAC 8.000 Hz; Stereo; 16 bit; Level 0"},
        {opusText({}, english), "OPUS 48,000 Hz; Stereo; 96 Kbps; Music"},
        {opusText({24, true, 1}, english), "OPUS 48,000 Hz; Mono; 24 Kbps; Voice"},
        {m4aText({}, english), "M4A AAC 44,100 Hz; Stereo; 160 Kbps"},
        {m4aText({32, 8000, 1}, QLocale::c()), "M4A AAC 8,000 Hz; Mono; 32 Kbps"},
    };
    // Zero rate and zero channels in the FLAC options read as "source rate" and "source channels".
    // Rates use the given locale's grouping, so 8000 is "8.000" in German and "8,000" in English
    // and in the C locale.
    for (const auto& c : cases)
        EXPECT_EQ(c.text, QString::fromUtf8(c.expected));
}

TEST(NewFormatTexts, FlacDepthFollowsTheSourceUnlessChosen) {
    SessionFormatOptions options;
    // With no depth chosen, FLAC follows the source: 0 to 16 bits give 16, and 24 and above give
    // 24, so a 32-bit source is written at 24.
    EXPECT_EQ(FlacBitsFor(options, 0), 16);
    EXPECT_EQ(FlacBitsFor(options, 8), 16);
    EXPECT_EQ(FlacBitsFor(options, 16), 16);
    EXPECT_EQ(FlacBitsFor(options, 24), 24);
    EXPECT_EQ(FlacBitsFor(options, 32), 24);
    // Once flacBitsChosen is set, the stored depth wins, even over a deeper 24-bit source.
    options.flacBitsChosen = true;
    options.flac.bits = 16;
    EXPECT_EQ(FlacBitsFor(options, 24), 16);
}
