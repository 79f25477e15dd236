#include "output/TagCopy.h"

#include "Fakes.h"
#include "settings/PublicSettings.h"

#include <gtest/gtest.h>

namespace {

FakeTags sourceTags() {
    FakeTags t;
    t.title = QString::fromUtf8("Tïtle ♫");
    t.artist = "Artist";
    t.album = "Album";
    t.comment = "Comment";
    t.genre = 17;
    t.year = 1999;
    t.track = 4;
    return t;
}

TEST(TagCopy, ReadsAllSevenInOrder) {
    FakeTags t = sourceTags();
    PublicDim dim;
    ReadSourceTags(t, "/music/src.mp3", dim);
    EXPECT_EQ(t.readPath, "/music/src.mp3");
    EXPECT_EQ(t.calls,
              (QStringList{"ReadInfo", "Title", "Artist", "Album", "Genre", "Year", "Track", "Comment"}));
    EXPECT_EQ(dim.TagTitle, QString::fromUtf8("Tïtle ♫"));
    EXPECT_EQ(dim.TagGenre, "17");
    EXPECT_EQ(dim.TagYear, "1999");
    EXPECT_EQ(dim.TagTrack, "4");
    EXPECT_EQ(dim.TagComment, "Comment");
}

TEST(TagCopy, TheFirstFailingReadEndsIt) {
    FakeTags t = sourceTags();
    t.failing = {"Genre"};
    PublicDim dim;
    dim.TagYear = "left over from the last cut";
    ReadSourceTags(t, "src.mp3", dim);
    EXPECT_EQ(dim.TagAlbum, "Album");
    EXPECT_EQ(dim.TagGenre, "");
    EXPECT_EQ(dim.TagYear, "");
    EXPECT_EQ(dim.TagComment, "");

    FakeTags unreadable;
    unreadable.failing = {"ReadInfo"};
    ReadSourceTags(unreadable, "src.mp3", dim);
    EXPECT_EQ(dim.TagTitle, "");
    // Written as they are: empty texts, and 0 for the numbers.
    FakeTags out;
    out.genre = out.track = 9;
    out.year = 9;
    WriteOutputTags(out, "cut.mp3", dim);
    EXPECT_EQ(out.genre, 0);
    EXPECT_EQ(out.year, 0);
    EXPECT_EQ(out.track, 0);
    EXPECT_EQ(out.writtenPath, "cut.mp3");
}

TEST(TagCopy, NumbersFollowTheNumberRuleAndEachStepStandsAlone) {
    PublicDim dim;
    dim.TagTitle = "T";
    dim.TagGenre = " 2.5 rock"; // leading blanks skipped, halves to even
    dim.TagYear = "1999.5";
    dim.TagTrack = "track 3"; // no leading number
    FakeTags out;
    out.failing = {"setArtist", "setAlbum"};
    WriteOutputTags(out, "cut.ogg", dim);
    EXPECT_EQ(out.genre, 2);
    EXPECT_EQ(out.year, 2000);
    EXPECT_EQ(out.track, 0);
    EXPECT_EQ(out.title, "T");
    EXPECT_EQ(out.calls, (QStringList{"setTitle", "setArtist", "setAlbum", "setGenre", "setComment",
                                      "setYear", "setTrack", "WriteInfo"}));

    dim.TagGenre = "-1";    // no genre
    dim.TagTrack = "99999"; // too large for 16 bits: that step is skipped
    out.track = 5;
    WriteOutputTags(out, "cut.ogg", dim);
    EXPECT_EQ(out.genre, -1);
    EXPECT_EQ(out.track, 5);
    EXPECT_EQ(out.writtenPath, "cut.ogg");
}

TEST(TagCopy, BothHalvesInOne) {
    FakeTags t = sourceTags();
    PublicDim dim;
    CopySourceTags(t, "src.mp3", "cut.wav", dim);
    EXPECT_EQ(t.readPath, "src.mp3");
    EXPECT_EQ(t.writtenPath, "cut.wav");
    EXPECT_EQ(t.year, 1999);
}

} // namespace
