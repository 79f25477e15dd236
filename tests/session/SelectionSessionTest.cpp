#include "SessionFixture.h"

#include <QSignalSpy>
#include <algorithm>

namespace {

TEST_F(SessionTest, BeginAndEndMarkThePositionHeardToTheFrame) {
    EditSession& s = makeSession();
    openSeconds(10);
    QSignalSpy changed(&s, &EditSession::selectionChanged);
    s.seek(132300);
    s.setBeginAtPosition();
    EXPECT_EQ(s.selectionBegin(), 132300);
    EXPECT_EQ(s.selectionEnd(), 0);
    EXPECT_FALSE(s.selectionHolds());
    s.playPause();
    timer(1234);
    s.setEndAtPosition();
    EXPECT_EQ(s.selectionEnd(), 133534);
    EXPECT_TRUE(s.selectionHolds());
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[1][0].value<Frames>(), 132300);
    EXPECT_EQ(changed[1][1].value<Frames>(), 133534);
    // An end before the begin is kept as given, and holds nothing.
    s.setSelection(5000, 4000);
    EXPECT_FALSE(s.selectionHolds());
    s.preview();
    EXPECT_FALSE(s.previewing());
}

TEST_F(SessionTest, APreviewSoundsTheSelectionExactlyAndPausesAtItsEnd) {
    EditSession& s = makeSession();
    openSeconds(10);
    s.setSelection(88200, 132300);
    const int opens = device->openCount();
    s.preview();
    EXPECT_TRUE(s.previewing());
    EXPECT_FALSE(s.paused());
    EXPECT_EQ(s.runStart(), 88200);
    EXPECT_EQ(reader().seeks.back(), 88200);
    EXPECT_EQ(reader().reads.back(), 88200);
    EXPECT_EQ(device->openCount(), opens + 1); // the output is prepared afresh

    device->advance(1300);
    EXPECT_FALSE(s.previewing());
    EXPECT_FALSE(s.player()->IsPlaying());
    // Up to the end exactly: the last frame heard is the end's neighbour (the fake's
    // samples are their frame numbers), and nothing after it.
    EXPECT_EQ(s.position(), 132300);
    const std::vector<float>& heard = device->heard();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(*std::max_element(heard.begin(), heard.end()), 132299.0F);
    EXPECT_TRUE(s.paused());
    EXPECT_EQ(s.runStart(), s.position());

    // Play goes on from there.
    s.playPause();
    EXPECT_FALSE(s.paused());
    EXPECT_EQ(reader().seeks.back(), s.runStart());
    EXPECT_EQ(reader().reads.back(), s.runStart());
}

TEST_F(SessionTest, APreviewStopsWhereItIsOnASecondCallAndAPauseKeepsIt) {
    EditSession& s = makeSession();
    openSeconds(10);
    s.setSelection(88200, 352800);
    s.preview();
    device->advance(500);
    s.preview();
    EXPECT_FALSE(s.previewing());
    EXPECT_FALSE(s.player()->IsPlaying());
    EXPECT_TRUE(s.paused());
    EXPECT_NEAR(s.runStart(), 88200 + 22050, 2205);
    const Frames base = s.runStart();
    s.playPause();
    EXPECT_EQ(reader().reads.back(), base);

    // Paused during a preview, the preview stands until it is stopped.
    s.playPause();
    s.preview();
    device->advance(300);
    s.playPause();
    EXPECT_TRUE(s.paused());
    EXPECT_TRUE(s.previewing());
    s.preview(); // only stops
    EXPECT_FALSE(s.previewing());
    EXPECT_TRUE(s.paused());
}

TEST_F(SessionTest, APreviewThatRunsDryAtItsEndPausesThere) {
    EditSession& s = makeSession();
    openSeconds(10);
    s.setSelection(88200, 132300);
    s.preview();
    emit s.player()->EndPlay();
    EXPECT_FALSE(s.previewing());
    EXPECT_TRUE(s.paused());
    EXPECT_EQ(s.position(), s.runStart());
}

TEST_F(SessionTest, APreviewThatFailsIsReported) {
    EditSession& s = makeSession();
    openSeconds(10);
    QSignalSpy failed(&s, &EditSession::failed);
    library.sources.clear();        // nothing changes for the open source...
    s.setSelection(500000, 600000); // ...but a begin past its end cannot be sought
    s.preview();
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0][0].toString(), "Cannot seek outside the file.");
    // The failed preview stands: the next call only stops it.
    EXPECT_TRUE(s.previewing());
    s.preview();
    EXPECT_FALSE(s.previewing());
    EXPECT_EQ(failed.size(), 1);
}

TEST_F(SessionTest, TheWordAboutACancelledCutGoesWithTheNextCommand) {
    EditSession& s = makeSession();
    openSeconds(10);
    QSignalSpy said(&s, &EditSession::noticeChanged);
    s.setCutRunning(true);
    s.setNotice(EditSession::Notice::CutCancelled);
    s.setCutRunning(false);
    EXPECT_EQ(s.notice(), EditSession::Notice::CutCancelled);
    s.clearCutNotice();
    EXPECT_EQ(s.notice(), EditSession::Notice::None);
    // Another notice is not the cut's to clear.
    s.setNotice(EditSession::Notice::NoSoundOutput);
    s.clearCutNotice();
    EXPECT_EQ(s.notice(), EditSession::Notice::NoSoundOutput);
    EXPECT_GE(said.size(), 4);
    const int before = s.cutCount();
    s.countCut();
    EXPECT_EQ(s.cutCount(), before + 1);
}

} // namespace
