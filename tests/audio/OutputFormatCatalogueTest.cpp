// The table of output formats: the numbers settings keep, and every way of naming a
// format leading back to the same row.

#include "audio/OutputFormatCatalogue.h"

#include "audio/IAudioFile.h"

#include <gtest/gtest.h>

namespace {

// Row order, stored number and caption must match this list, and each lookup from format or number
// must return that same row.
TEST(OutputFormatCatalogue, StoredNumbersAndListOrderStay) {
    // "LastFormat" holds these numbers; a change would reopen old settings on another format.
    const struct {
        OutputFormat format;
        int number;
        const char* caption;
    } expected[] = {
        {OutputFormat::Mp3, 0, "MP3"},   {OutputFormat::Wma, 1, "WMA"},
        {OutputFormat::Ogg, 2, "OGG"},   {OutputFormat::Wav, 3, "WAV"},
        {OutputFormat::Flac, 4, "FLAC"}, {OutputFormat::Opus, 5, "OPUS"},
        {OutputFormat::M4a, 6, "M4A"},   {OutputFormat::Lossless, 7, "Lossless (as source)"},
    };
    // The table must hold exactly these eight rows, no more and no fewer.
    ASSERT_EQ(outputFormats().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const OutputFormatRow& row = outputFormats()[i];
        EXPECT_EQ(row.format, expected[i].format) << i;
        EXPECT_EQ(row.number(), expected[i].number) << i;
        EXPECT_STREQ(row.caption, expected[i].caption) << i;
        // Compared by address: outputFormatRow must return the table's own row, not a copy.
        EXPECT_EQ(&outputFormatRow(row.format), &row) << i;
        EXPECT_EQ(outputFormatOfNumber(row.number()), row.format) << i;
    }
    // Numbers outside 0 to 7 map to no format.
    for (const int unknown : {-1, 8, 100})
        EXPECT_EQ(outputFormatOfNumber(unknown), std::nullopt) << unknown;
}

// Lookups ignore letter case, as "WMA" and "Flac" show; "M4R" is an M4A extension but not a CLI
// name, and Lossless, an empty name and an unknown one have neither.
TEST(OutputFormatCatalogue, NamesLeadToTheirFormat) {
    const struct {
        const char* name;
        std::optional<OutputFormat> byExtension, byCliName;
    } cases[] = {
        {"mp3", OutputFormat::Mp3, OutputFormat::Mp3},
        {"WMA", OutputFormat::Wma, OutputFormat::Wma},
        {"ogg", OutputFormat::Ogg, OutputFormat::Ogg},
        {"wav", OutputFormat::Wav, OutputFormat::Wav},
        {"Flac", OutputFormat::Flac, OutputFormat::Flac},
        {"opus", OutputFormat::Opus, OutputFormat::Opus},
        {"m4a", OutputFormat::M4a, OutputFormat::M4a},
        {"M4R", OutputFormat::M4a, std::nullopt},
        {"lossless", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"aiff", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outputFormatOfExtension(QString::fromLatin1(c.name)), c.byExtension) << c.name;
        EXPECT_EQ(outputFormatOfCliName(QString::fromLatin1(c.name)), c.byCliName) << c.name;
    }
    // The CLI names follow table order and leave out Lossless.
    EXPECT_EQ(outputFormatCliNames(), QStringList({"mp3", "wma", "ogg", "wav", "flac", "opus", "m4a"}));
    // listedWithOr joins items with commas and puts "or" before the last; .m4r follows .m4a as
    // M4A's second extension.
    EXPECT_EQ(listedWithOr(outputFormatExtensions()), ".mp3, .wma, .ogg, .wav, .flac, .opus, .m4a or .m4r");
}

// kWriteByName maps to no format, and no row's flags may equal it.
TEST(OutputFormatCatalogue, WriteFlagsChooseEveryEncodedFormatOnly) {
    EXPECT_EQ(outputFormatOfWriteFlags(IAudioFile::kWriteByName), std::nullopt);
    for (const OutputFormatRow& row : outputFormats()) {
        const int flags = IAudioFile::writeFlags(row.format);
        EXPECT_NE(flags, IAudioFile::kWriteByName);
        // Every row except Lossless must map its write flags back to itself; Lossless maps to no
        // format.
        const std::optional<OutputFormat> expected =
            row.format == OutputFormat::Lossless ? std::nullopt : std::optional(row.format);
        EXPECT_EQ(outputFormatOfWriteFlags(flags), expected) << row.caption;
        // Each written format has a name to be written by, a filter and a --format value.
        if (expected) {
            EXPECT_NE(row.extensions[0], nullptr) << row.caption;
            EXPECT_NE(row.saveFilter, nullptr) << row.caption;
            EXPECT_NE(row.cliName, nullptr) << row.caption;
        }
    }
}

} // namespace
