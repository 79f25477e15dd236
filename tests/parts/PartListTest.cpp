// The part list of a split: cue sheets and label files as rippers and sound editors
// write them, odd but valid and broken, each giving exact frames or one refusal; split
// points; and the names the parts get from a template, hostile titles included.

#include "parts/PartList.h"

#include <gtest/gtest.h>

using namespace parts;

namespace {

// An expected part: frames from begin up to end, where end equals the next part's begin. When
// title is not null, it is the title the part must carry.
struct Span {
    Frames begin, end;
    const char* title;
};

// The ASSERT on the count returns before either vector is indexed past its end. SCOPED_TRACE tags
// each failure with the part's index. Titles are compared only when they are not null, and every
// table here passes a string, so empty titles are checked too.
void expectParts(const PartList& list, const std::vector<Span>& expected) {
    ASSERT_EQ(list.parts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.parts[i].begin, expected[i].begin);
        EXPECT_EQ(list.parts[i].end, expected[i].end);
        if (expected[i].title) {
            EXPECT_EQ(list.parts[i].title, QString::fromUtf8(expected[i].title));
        }
    }
}

// One minute at 44,100 Hz, which is 2,646,000 frames. The cue cases at that rate give their
// lengths and boundaries through it.
constexpr Frames kMinute = 60 * 44100;

// The bytes of a cue sheet, with the source's rate and its length in frames. Either the parts it
// must give are listed, or, when parts is empty, a piece of text the refusal message must contain.
struct CueCase {
    const char* name;
    QByteArray text;
    int rate;
    Frames length;
    std::vector<Span> parts; // empty: refused
    const char* error = "";  // part of the refusal
};

} // namespace

// At 44,100 Hz a cue frame (1/75 s) is 588 samples, so 00:01:01 gives 44100 + 588. At 8,000 Hz it
// is about 106.67 samples, so 00:00:01 rounds to 107 and 00:00:02 (213.33) rounds to 213. INDEX 00
// never starts a part: track 2 starts at its INDEX 01, 03:00:00, and a first track whose INDEX 01
// is 00:05:00 still begins at frame 0.
TEST(CueSheet, ValidSheetsFromRippersGiveExactFrames) {
    const CueCase cases[] = {
        {"pregap belongs to the part before, CRLF lines, UTF-8 mark",
         "\xEF\xBB\xBFREM GENRE Rock\r\nREM DATE 1999\r\nPERFORMER \"Band\"\r\nTITLE \"Live\"\r\n"
         "FILE \"live.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE \"Intro\"\r\n    INDEX 01 00:00:00\r\n"
         "  TRACK 02 AUDIO\r\n    TITLE \"Song\"\r\n    INDEX 00 02:58:50\r\n    INDEX 01 03:00:00\r\n",
         44100,
         10 * kMinute,
         {{0, 3 * kMinute, "Intro"}, {3 * kMinute, 10 * kMinute, "Song"}}},
        {"three-digit minutes, read as written",
         "FILE \"a.wav\" WAVE\nTRACK 1 AUDIO\nINDEX 01 00:00:00\nTRACK 2 AUDIO\nINDEX 01 100:00:00\n",
         44100,
         101 * kMinute,
         {{0, 100 * kMinute, ""}, {100 * kMinute, 101 * kMinute, ""}}},
        {"Latin-1 text and missing titles",
         "TITLE \"Caf\xE9\"\nFILE a.wav WAVE\nTRACK 01 AUDIO\nTITLE \"D\xE9j\xE0 vu\"\nINDEX 01 00:00:00\n"
         "TRACK 02 AUDIO\nINDEX 01 00:01:01\n",
         44100,
         kMinute,
         {{0, 44100 + 588, "Déjà vu"}, {44100 + 588, kMinute, ""}}},
        {"a cue frame at a rate that is no multiple of 75 rounds to the nearest frame",
         "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:00:01\n"
         "TRACK 03 AUDIO\nINDEX 01 00:00:02\n",
         8000,
         8000,
         {{0, 107, ""}, {107, 213, ""}, {213, 8000, ""}}},
        {"a first track that starts late (hidden audio) keeps the start in its part",
         "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:05:00\nTRACK 02 AUDIO\n"
         "INDEX 01 00:10:00\n",
         48000,
         20 * 48000,
         {{0, 10 * 48000, ""}, {10 * 48000, 20 * 48000, ""}}},
        {"unknown lines passed over, lower-case keywords",
         "CATALOG 0000000000000\nREM COMMENT \"x\"\nfile \"a.wav\" wave\n  track 01 audio\n    flags dcp\n"
         "    isrc XX0000000000\n    index 01 00:00:00\n",
         44100,
         kMinute,
         {{0, kMinute, ""}}},
    };
    for (const CueCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PartList list = PartsFromCue(ReadCueSheet(c.text), c.rate, c.length);
        expectParts(list, c.parts);
    }
    // The sheet-level fields are read from the first case: REM GENRE and REM DATE fill genre and
    // date, and the UTF-8 mark does not reach the text. The third case reads its Latin-1 title as
    // Café.
    const CueSheet sheet = ReadCueSheet(cases[0].text);
    EXPECT_EQ(sheet.title, "Live");
    EXPECT_EQ(sheet.performer, "Band");
    EXPECT_EQ(sheet.date, "1999");
    EXPECT_EQ(sheet.genre, "Rock");
    EXPECT_EQ(sheet.file, "live.wav");
    EXPECT_EQ(ReadCueSheet(cases[2].text).title, "Café");
}

// Each refusal must be an AudioError whose description holds the given text. The out-of-order case
// shows the message form: 00:20:00 is 20 s, which is frame 882000 at 44,100 Hz, written as
// 00:00:20.000.
TEST(CueSheet, BrokenSheetsAreRefusedWithTheReason) {
    const CueCase cases[] = {
        {"no track", "FILE a.wav WAVE\nTITLE x\n", 44100, kMinute, {}, "holds no TRACK"},
        {"index before track",
         "INDEX 01 00:00:00\n",
         44100,
         kMinute,
         {},
         "line 1: an INDEX before any TRACK"},
        {"seconds past 59", "TRACK 01 AUDIO\nINDEX 01 00:60:00\n", 44100, kMinute, {}, "line 2"},
        {"cue frame past 74", "TRACK 01 AUDIO\nINDEX 01 00:00:75\n", 44100, kMinute, {}, "line 2"},
        {"no INDEX 01", "TRACK 01 AUDIO\nINDEX 00 00:00:00\n", 44100, kMinute, {}, "track 1 has no INDEX 01"},
        {"out of order",
         "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:30:00\nTRACK 03 AUDIO\n"
         "INDEX 01 00:20:00\n",
         44100,
         kMinute,
         {},
         "track 3 starts at frame 882000 (00:00:20.000), not after"},
        {"past the end",
         "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 01:00:00\n",
         44100,
         kMinute,
         {},
         "at or past the source's end"},
        {"two files",
         "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE b.wav WAVE\n",
         44100,
         kMinute,
         {},
         "second FILE"},
        {"bad track number", "TRACK x AUDIO\n", 44100, kMinute, {}, "no track number"},
    };
    for (const CueCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Parsing and conversion run together, so a refusal thrown by either one is caught
            // here.
            PartsFromCue(ReadCueSheet(c.text), c.rate, c.length);
            // Reached only when nothing was thrown. The failure is recorded and the loop goes on
            // to the next case.
            ADD_FAILURE() << "accepted";
        } catch (const AudioError& e) {
            EXPECT_TRUE(e.description().contains(QString::fromUtf8(c.error)))
                << e.description().toStdString();
        }
    }
}

// The bytes of a label file and the parts it must give, or, when parts is empty, text the refusal
// must contain. Every case shares one rate and one length.
struct LabelCase {
    const char* name;
    QByteArray text;
    std::vector<Span> parts; // empty: refused
    const char* error = "";
};

TEST(LabelFile, RegionsPointsAndBrokenFiles) {
    // 60 seconds at the 1,000 Hz passed to ReadLabels below, so a label ending at 61 lies past the
    // end.
    const Frames length = 60 * 1000;
    // At 1,000 Hz label seconds read as thousandths: 30.1234567891 gives frame 30123. The line
    // starting with a backslash adds no part. 0.0005 (half a frame) rounds to 0, 0.0015 rounds to
    // 2, and 25.0005 rounds to 25000, each to the even neighbour.
    const LabelCase cases[] = {
        {"regions, any number of decimals, CRLF, a frequency line",
         "0.000000\t10.5\tFirst\r\n\\\t100.0\t2000.0\r\n20\t30.1234567891\tSecond part\r\n",
         {{0, 10500, "First"}, {20000, 30123, "Second part"}}},
        {"point labels alone split like --at, the start included",
         "10.0\t10.0\tB\n25.0005\t25.0005\tC\n",
         {{0, 10000, ""}, {10000, 25000, "B"}, {25000, 60000, "C"}}},
        {"a point label after a region runs to the next label",
         "0\t5\tA\n5\t5\tB\n50\t60\tC\n",
         {{0, 5000, "A"}, {5000, 50000, "B"}, {50000, 60000, "C"}}},
        {"a half frame goes to the even frame", "0.0005\t0.0015\tx\n", {{0, 2, "x"}}},
        {"a UTF-8 mark",
         "\xEF\xBB\xBF"
         "0\t1\t\xC3\xA9t\xC3\xA9\n",
         {{0, 1000, "été"}}},
        {"comma decimals", "0,5\t1,0\tx\n", {}, "line 1 is not start<TAB>end<TAB>name"},
        {"spaces, not tabs", "0.5 1.0 x\n", {}, "line 1"},
        {"end before start", "2\t1\tx\n", {}, "line 1 ends before it starts"},
        {"overlapping", "0\t10\ta\n5\t20\tb\n", {}, "line 1 is out of order"},
        {"past the end", "50\t61\tx\n", {}, "past the source's end"},
        {"empty", "\n\n", {}, "holds no label"},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both outcomes are checked against the table. An accepted file must have parts listed,
        // and a thrown AudioError must have none listed and carry the expected text.
        try {
            const PartList list = ReadLabels(c.text, 1000, length);
            EXPECT_FALSE(c.parts.empty()) << "accepted";
            expectParts(list, c.parts);
        } catch (const AudioError& e) {
            EXPECT_TRUE(c.parts.empty()) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QString::fromUtf8(c.error)))
                << e.description().toStdString();
        }
    }
    // Latin-1 bytes that are no UTF-8.
    EXPECT_EQ(ReadLabels("0\t1\tCaf\xE9\n", 1000, length).parts[0].title, "Café");
}

// The last part takes what remains: 1000 frames every 400 gives parts of 400, 400 and 200. A step
// of 500 that divides the length leaves no empty tail part.
TEST(SplitPoints, AtAndEvery) {
    expectParts(AtPoints({100, 250}, 1000), {{0, 100, ""}, {100, 250, ""}, {250, 1000, ""}});
    expectParts(Every(400, 1000), {{0, 400, ""}, {400, 800, ""}, {800, 1000, ""}});
    expectParts(Every(500, 1000), {{0, 500, ""}, {500, 1000, ""}});
    // Refused points: a cut at frame 0, a point lower than the one before, a cut at the length,
    // and a repeated point.
    for (const std::vector<Frames>& bad : {std::vector<Frames>{0}, {500, 400}, {1000}, {100, 100}})
        EXPECT_THROW(AtPoints(bad, 1000), AudioError);
    EXPECT_THROW(Every(0, 1000), AudioError);
}

TEST(PartNames, TemplateFieldsAndHostileTitles) {
    const NameFields fields{"Live at Home", "mp3", "Source Title", "Artist", "Album"};
    struct NameCase {
        const char* pattern;
        const char* title;
        const char* expected;
    };
    const NameCase cases[] = {
        {"{n:02} - {title}.{ext}", "Song", "02 - Song.mp3"},
        {"{n:02} - {title}.{ext}", "../x", "02 - _._x.mp3"},
        {"{n:02} - {title}.{ext}", "a/b\\c", "02 - a_b_c.mp3"},
        {"{title}.{ext}", "CON", "_CON.mp3"},
        {"{title}.{ext}", "lpt1", "_lpt1.mp3"},
        {"{title}", "..", "_"},
        {"{title}.{ext}", ".hidden", "_hidden.mp3"},
        {"{n:02} - {title}.{ext}", "", "02 - Source Title.mp3"},
        {"{n:02} - {title}.{ext}", "What? <Live>: \"1\" | *", "02 - What_ _Live__ _1_ _ _.mp3"},
        {"{n:02} - {title}.{ext}", "trailing dots...", "02 - trailing dots.mp3"},
        {"{n:02} - {title}.{ext}", "tab\there", "02 - tab_here.mp3"},
        {"out/{source} {n}-{N} {artist} {album}.{ext}", "x", "out/Live at Home 2-3 Artist Album.mp3"},
        {"{n:03} {begin} {end}.{ext}", "x", "002 00.00.01.500 00.01.01.000.mp3"},
    };
    // The part's begin and end, then two fields left empty. The title is set for each case.
    const Part part{44100 + 22050, 61 * 44100, {}, {}};
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        Part p = part;
        p.title = QString::fromUtf8(c.title);
        EXPECT_NO_THROW(CheckTemplate(c.pattern, 1));
        EXPECT_EQ(ExpandTemplate(c.pattern, 1, 3, p, fields, 44100), QString::fromUtf8(c.expected));
    }
    // The second argument is the number of parts. A template without {n} is refused for 2 parts
    // but accepted for 1. An unknown field and a width written without a leading zero are refused
    // too.
    EXPECT_THROW(CheckTemplate("{title}.mp3", 2), AudioError);
    EXPECT_NO_THROW(CheckTemplate("{title}.mp3", 1));
    EXPECT_THROW(CheckTemplate("{n} {nope}.mp3", 2), AudioError);
    EXPECT_THROW(CheckTemplate("{n:2}.mp3", 2), AudioError);
}
