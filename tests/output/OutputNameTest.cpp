/*
 * Checks how a part's output path is built from the source path, a part number and a format name,
 * and how a format name maps to its dotted extension. The rows show that only the last extension
 * after the file name's dot is replaced with " - <number>" plus the new extension, and that a dot
 * in a folder name or a leading dot stays. An empty source or an unknown format such as AIFF gives
 * an empty path, and "wav" works like "WAV".
 */
#include "output/OutputName.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* source;
    int count;
    const char* format;
    const char* expected;
};

TEST(DefaultOutputPath, SourceWithoutItsRealExtension) {
    const NameCase cases[] = {
        {"D:\\Audio\\talk.mp3", 1, "WMA", "D:\\Audio\\talk - 1.wma"},
        {"D:\\Audio\\talk.mp3", 2, "WMA", "D:\\Audio\\talk - 2.wma"},
        {"C:\\x\\a.ogg", 3, "OGG", "C:\\x\\a - 3.ogg"},
        {"C:\\x\\song.flac", 1, "MP3", "C:\\x\\song - 1.mp3"}, // the whole extension goes
        {"/music/song.flac", 1, "MP3", "/music/song - 1.mp3"},
        {"/music/live.2019.wav", 12, "wav", "/music/live.2019 - 12.wav"},
        {"/music.d/song", 1, "MP3", "/music.d/song - 1.mp3"}, // no extension: the folder's dot stays
        {"C:\\music.d\\song", 1, "MP3", "C:\\music.d\\song - 1.mp3"},
        {"/music/.hidden", 1, "OGG", "/music/.hidden - 1.ogg"},
        {"/music/song.", 1, "WAV", "/music/song - 1.wav"},
        {"a.mp3", 1, "MP3", "a - 1.mp3"},
        {"/music/ünï ♫.mp3", 7, "OGG", "/music/ünï ♫ - 7.ogg"},
        {"/music/a.mp3", 1, "AIFF", ""}, // no such format
        {"/music/a.wav", 2, "FLAC", "/music/a - 2.flac"},
        {"/music/a.flac", 3, "OPUS", "/music/a - 3.opus"},
        {"/music/a.flac", 4, "M4A", "/music/a - 4.m4a"},
        {"/music/a.flac", 5, "M4R", "/music/a - 5.m4r"},
        {"", 1, "MP3", ""},
    };
    // Each row is checked on its own and prints its source on failure, so one bad row does not
    // hide the others.
    for (const NameCase& c : cases)
        EXPECT_EQ(DefaultOutputPath(QString::fromUtf8(c.source), c.count, c.format),
                  QString::fromUtf8(c.expected))
            << c.source;
}

TEST(DefaultOutputPath, Extensions) {
    EXPECT_EQ(FormatExtension("MP3"), ".mp3");
    EXPECT_EQ(FormatExtension("WMA"), ".wma");
    EXPECT_EQ(FormatExtension("OGG"), ".ogg");
    EXPECT_EQ(FormatExtension("WAV"), ".wav");
    // An empty format name gives an empty extension, just as an unknown format gives an empty path
    // above.
    EXPECT_EQ(FormatExtension(""), "");
}

} // namespace
