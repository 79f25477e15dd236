#include "output/TagCopy.h"

#include "Fakes.h"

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
    TagValues tags;
    ReadSourceTags(t, "/music/src.mp3", tags);
    EXPECT_EQ(t.readPath, "/music/src.mp3");
    EXPECT_EQ(t.calls,
              (QStringList{"ReadInfo", "Title", "Artist", "Album", "Genre", "Year", "Track", "Comment"}));
    EXPECT_EQ(tags.title, QString::fromUtf8("Tïtle ♫"));
    EXPECT_EQ(tags.genre, "17");
    EXPECT_EQ(tags.year, "1999");
    EXPECT_EQ(tags.track, "4");
    EXPECT_EQ(tags.comment, "Comment");
}

TEST(TagCopy, TheFirstFailingReadEndsIt) {
    FakeTags t = sourceTags();
    t.failing = {"Genre"};
    TagValues tags;
    tags.year = "left over from the last cut";
    ReadSourceTags(t, "src.mp3", tags);
    EXPECT_EQ(tags.album, "Album");
    EXPECT_EQ(tags.genre, "");
    EXPECT_EQ(tags.year, "");
    EXPECT_EQ(tags.comment, "");

    FakeTags unreadable;
    unreadable.failing = {"ReadInfo"};
    ReadSourceTags(unreadable, "src.mp3", tags);
    EXPECT_EQ(tags.title, "");
    // Written as they are: empty texts, and 0 for the numbers.
    FakeTags out;
    out.genre = out.track = 9;
    out.year = 9;
    WriteOutputTags(out, "cut.mp3", tags);
    EXPECT_EQ(out.genre, 0);
    EXPECT_EQ(out.year, 0);
    EXPECT_EQ(out.track, 0);
    EXPECT_EQ(out.writtenPath, "cut.mp3");
}

TEST(TagCopy, NumbersFollowTheNumberRuleAndEachStepStandsAlone) {
    TagValues tags;
    tags.title = "T";
    tags.genre = " 2.5 rock"; // leading blanks skipped, halves to even
    tags.year = "1999.5";
    tags.track = "track 3"; // no leading number
    FakeTags out;
    out.failing = {"setArtist", "setAlbum"};
    WriteOutputTags(out, "cut.ogg", tags);
    EXPECT_EQ(out.genre, 2);
    EXPECT_EQ(out.year, 2000);
    EXPECT_EQ(out.track, 0);
    EXPECT_EQ(out.title, "T");
    EXPECT_EQ(out.calls, (QStringList{"setTitle", "setArtist", "setAlbum", "setGenre", "setComment",
                                      "setYear", "setTrack", "WriteInfo"}));

    tags.genre = "-1";    // no genre
    tags.track = "99999"; // too large for 16 bits: that step is skipped
    out.track = 5;
    WriteOutputTags(out, "cut.ogg", tags);
    EXPECT_EQ(out.genre, -1);
    EXPECT_EQ(out.track, 5);
    EXPECT_EQ(out.writtenPath, "cut.ogg");
}

TEST(TagCopy, BothHalvesInOne) {
    FakeTags t = sourceTags();
    TagValues tags;
    CopySourceTags(t, "src.mp3", "cut.wav", tags);
    EXPECT_EQ(t.readPath, "src.mp3");
    EXPECT_EQ(t.writtenPath, "cut.wav");
    EXPECT_EQ(t.year, 1999);
}

} // namespace

namespace {

// What a part of the source may carry: every field but those the cut makes false; the
// encoder fields name this program when the audio was encoded again and stay when it
// was copied as it was; the pictures go along, the front cover first.
TEST(TagCopy, ExtrasForAPartLeaveOutWhatThePartMakesFalse) {
    TagExtras source;
    source.pictures = {
        {4, "image/png", "Back", "b"}, {3, "image/jpeg", "Front", "f"}, {0, "image/png", "", "o"}};
    const struct {
        const char* key;
        const char* value;      // in the source
        const char* encoded;    // after an encoded cut, or nullptr when left out
        const char* copiedAsIs; // after a copy of the data
    } cases[] = {
        {"ALBUMARTIST", "Various", "Various", "Various"},
        {"COMPOSER", "Someone", "Someone", "Someone"},
        {"MUSICBRAINZ_TRACKID", "id", "id", "id"},
        {"LYRICS", "la la", "la la", "la la"},
        {"TITLE", "Title", "Title", "Title"},
        {"REPLAYGAIN_TRACK_GAIN", "-7 dB", nullptr, nullptr},
        {"REPLAYGAIN_ALBUM_PEAK", "0.9", nullptr, nullptr},
        {"R128_TRACK_GAIN", "-512", nullptr, nullptr},
        {"COMMENT:ITUNNORM", "000001", nullptr, nullptr},
        {"COMMENT:ITUNSMPB", "00000000 00000210", nullptr, nullptr},
        {"MP3GAIN_MINMAX", "100,200", nullptr, nullptr},
        {"LENGTH", "123456", nullptr, nullptr},
        {"ENCODEDBY", "Old Encoder", "Sondavo", "Old Encoder"},
        {"ENCODING", "LAME 3.100", nullptr, "LAME 3.100"},
        {"ENCODER", "libvorbis", nullptr, "libvorbis"},
    };
    for (const auto& c : cases)
        source.properties.insert(QString::fromLatin1(c.key), {QString::fromLatin1(c.value)});
    const TagExtras encoded = ExtrasForPart(source);
    const TagExtras copied = ExtrasForPart(source, AudioCarried::CopiedAsIs);
    for (const auto& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(encoded.properties.value(key), c.encoded ? QStringList{c.encoded} : QStringList()) << c.key;
        EXPECT_EQ(copied.properties.value(key), c.copiedAsIs ? QStringList{c.copiedAsIs} : QStringList())
            << c.key;
    }
    ASSERT_EQ(encoded.pictures.size(), 3);
    EXPECT_EQ(encoded.pictures[0].description, "Front");
    EXPECT_EQ(encoded.pictures[1].description, "Back");
    EXPECT_EQ(encoded.pictures[2].type, 0);
}

// The sizes an image's own header gives, for the formats covers come in.
TEST(TagCopy, PictureSizeFromTheImageHeader) {
    const auto bytes = [](std::initializer_list<int> list) {
        QByteArray b;
        for (const int v : list)
            b.append(static_cast<char>(v));
        return b;
    };
    const QByteArray png = bytes({0x89, 'P', 'N', 'G',  0x0D, 0x0A, 0x1A, 0x0A, 0,    0, 0, 13, 'I', 'H', 'D',
                                  'R',  0,   0,   0x01, 0xF4, 0,    0,    0x01, 0x2C, 8, 2, 0,  0,   0});
    // SOI, an APP0 segment of 4 bytes, then SOF0 with height 300 and width 500.
    const QByteArray jpeg =
        bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC0, 0, 17, 8, 0x01, 0x2C, 0x01, 0xF4, 3});
    const QByteArray gif = QByteArray("GIF89a") + bytes({0xF4, 0x01, 0x2C, 0x01});
    const struct {
        QByteArray data;
        QString mime;
        QSize size;
    } cases[] = {
        {png, "image/png", {500, 300}},  {jpeg, "image/jpeg", {500, 300}},  {gif, "image/gif", {500, 300}},
        {png.left(20), "image/png", {}}, {jpeg.left(12), "image/jpeg", {}}, {"not an image", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PictureMimeType(c.data), c.mime);
        EXPECT_EQ(PictureSize(c.data), c.size) << c.mime.toStdString();
    }
}

} // namespace
