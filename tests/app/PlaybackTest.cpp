#include "WindowFixture.h"

#include <QLabel>

namespace {

TEST_F(WindowTest, PlayStreamsOneBufferAtATimeAndPauseKeepsThePosition) {
    FormMain& w = makeWindow();
    openSeconds(10);
    click(w.CmdPausePlay);
    EXPECT_EQ(w.CmdPausePlay->text(), "Pause");
    EXPECT_FALSE(w.flgPaused);
    // The player starts before the seek and the first buffer.
    EXPECT_EQ(audioFile().seeks, std::vector<Frames>{0});

    device->advance(1000);
    const std::vector<Frames>& reads = audioFile().reads;
    ASSERT_GE(reads.size(), 6u);
    // The buffer queued at the open was dropped when the player stopped; playback reads
    // the source again from 0, one 200 ms buffer after the other.
    EXPECT_EQ(reads[0], 0);
    EXPECT_EQ(reads[1], 0);
    for (size_t i = 2; i < reads.size(); ++i)
        EXPECT_EQ(reads[i] - reads[i - 1], 8820) << i;
    EXPECT_LE(w.AudioPlayer->QueuedBlocks(), 3); // streamed, never loaded whole
    EXPECT_GT(w.CurrentPosition, 40000);
    EXPECT_LE(w.CurrentPosition, 44100);
    EXPECT_EQ(w.slPosition->Value(), std::nearbyint(w.CurrentPosition / 441.0));

    const Frames played = w.AudioPlayer->PlayedSamples();
    click(w.CmdPausePlay);
    EXPECT_EQ(w.CmdPausePlay->text(), "Play");
    EXPECT_TRUE(w.flgPaused);
    EXPECT_EQ(w.PlayBase, played);

    const QString shown = w.Label1->text();
    device->advance(500);
    EXPECT_EQ(w.Label1->text(), shown);

    // Resuming seeks to the paused position before it queues.
    click(w.CmdPausePlay);
    EXPECT_EQ(audioFile().seeks.back(), played);
    EXPECT_EQ(audioFile().reads.back(), played);
    device->advance(300);
    EXPECT_GT(w.CurrentPosition, played);
}

TEST_F(WindowTest, TimerMovesTheSliderAndTheCurrentTime) {
    FormMain& w = makeWindow();
    openSeconds(10);
    click(w.CmdPausePlay);
    const struct {
        std::int32_t currentSamples;
        int slider;
        const char* label;
    } cases[] = {
        {0, 0, "Current: 00:00:00.000"},
        {220500, 500, "Current: 00:00:05.000"},
        {2205, 5, "Current: 00:00:00.050"},
        {440999, 1000, "Current: 00:00:09.999"},
    };
    for (const auto& c : cases) {
        timer(c.currentSamples);
        EXPECT_EQ(w.slPosition->Value(), c.slider);
        EXPECT_EQ(w.Label1->text(), c.label);
        EXPECT_EQ(w.CurrentPosition, c.currentSamples);
    }
    // The position counts from where the run started.
    w.PlayBase = 44100;
    timer(22050);
    EXPECT_EQ(w.slPosition->Value(), 150);
    EXPECT_EQ(w.Label1->text(), "Current: 00:00:01.500");
    EXPECT_EQ(w.CurrentPosition, 66150);
}

TEST_F(WindowTest, TimerBeyondTheEndPausesThereAndShowsTheLength) {
    FormMain& w = makeWindow();
    openSeconds(10);
    click(w.CmdPausePlay);
    timer(500000);
    EXPECT_EQ(w.slPosition->Value(), 1000);
    EXPECT_EQ(w.CmdPausePlay->text(), "Play");
    EXPECT_TRUE(w.flgPaused);
    EXPECT_EQ(w.Label1->text(), "Current: 00:00:10.000");
    EXPECT_EQ(w.CurrentPosition, 500000); // not limited to the length
}

TEST_F(WindowTest, TimerLeavesAHeldSliderAlone) {
    FormMain& w = makeWindow();
    openSeconds(10);
    click(w.CmdPausePlay);
    QTest::mousePress(w.slPosition, Qt::LeftButton, {}, QPoint(100, 10));
    ASSERT_TRUE(w.flgSliderDown);
    const int held = w.slPosition->Value();
    timer(220500);
    EXPECT_EQ(w.slPosition->Value(), held);
    EXPECT_EQ(w.Label1->text(), "Current: 00:00:05.000");
    EXPECT_EQ(w.CurrentPosition, 220500);
    QTest::mouseRelease(w.slPosition, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_FALSE(w.flgSliderDown);
}

TEST_F(WindowTest, EndPlayRewindsToTheStart) {
    FormMain& w = makeWindow();
    openSeconds(10);
    click(w.CmdPausePlay);
    timer(220500);
    emit w.AudioPlayer->EndPlay();
    EXPECT_EQ(w.slPosition->Value(), 0);
    EXPECT_EQ(w.CmdPausePlay->text(), "Play");
    EXPECT_EQ(w.PlayBase, 0);
    EXPECT_TRUE(w.flgPaused);
    EXPECT_TRUE(w.flgOpened);
    EXPECT_EQ(audioFile().seeks.back(), 0);
    // Position and label follow the thumb back to the start.
    EXPECT_EQ(w.Label1->text(), "Current: 00:00:00.000");
    EXPECT_EQ(w.CurrentPosition, 0);
}

TEST_F(WindowTest, PlayingToTheEndPausesThereAndPlayingOnRewinds) {
    FormMain& w = makeWindow();
    openSeconds(1);
    click(w.CmdPausePlay);
    device->advance(2000);
    EXPECT_EQ(w.slPosition->Value(), 1000);
    EXPECT_EQ(w.CmdPausePlay->text(), "Play");
    EXPECT_TRUE(w.flgPaused);
    EXPECT_EQ(w.PlayBase, 44100);
    EXPECT_EQ(w.Label1->text(), "Current: 00:00:01.000");

    // At the end there is nothing to queue: the player runs dry and the source rewinds.
    const auto reads = audioFile().reads.size();
    click(w.CmdPausePlay);
    device->advance(500);
    EXPECT_EQ(audioFile().reads.back(), 44100);
    EXPECT_GT(audioFile().reads.size(), reads);
    EXPECT_EQ(w.slPosition->Value(), 0);
    EXPECT_EQ(w.PlayBase, 0);
    EXPECT_TRUE(w.flgPaused);
    EXPECT_EQ(w.CmdPausePlay->text(), "Play");
    EXPECT_EQ(audioFile().seeks.back(), 0);
    EXPECT_EQ(w.Label1->text(), "Current: 00:00:00.000");
}

TEST_F(WindowTest, SkipButtonsMoveThePausedPositionWithinTheSource) {
    FormMain& w = makeWindow();
    openSeconds(10);
    const struct {
        const char* name;
        std::int32_t from;
        QPushButton* FormMain::*button;
        std::int32_t to;
        int slider;
        const char* label;
    } cases[] = {
        {"forward 2 s", 0, &FormMain::CmdFF, 88200, 200, "Current: 00:00:02.000"},
        {"forward 0.5 s", 88200, &FormMain::CmdF, 110250, 250, "Current: 00:00:02.500"},
        {"back 2 s", 110250, &FormMain::CmdBB, 22050, 50, "Current: 00:00:00.500"},
        {"back 0.5 s", 22050, &FormMain::CmdB, 0, 0, "Current: 00:00:00.000"},
        {"back past the start", 13230, &FormMain::CmdB, 0, 0, "Current: 00:00:00.000"},
        {"forward past the end", 432180, &FormMain::CmdF, 441000, 1000, "Current: 00:00:10.000"},
        {"forward at the end", 441000, &FormMain::CmdFF, 441000, 1000, "Current: 00:00:10.000"},
        {"back from the end", 441000, &FormMain::CmdBB, 352800, 800, "Current: 00:00:08.000"},
    };
    for (const auto& c : cases) {
        w.PlayBase = c.from;
        click(w.*c.button);
        EXPECT_EQ(w.PlayBase, c.to) << c.name;
        EXPECT_EQ(w.slPosition->Value(), c.slider) << c.name;
        EXPECT_EQ(w.Label1->text(), c.label) << c.name;
        EXPECT_EQ(audioFile().seeks.back(), c.to) << c.name;
        EXPECT_EQ(w.CurrentPosition, c.to) << c.name;
        EXPECT_TRUE(w.flgPaused) << c.name;
    }
    // The next start plays from the skipped-to position.
    w.PlayBase = 0;
    click(w.CmdFF);
    click(w.CmdPausePlay);
    EXPECT_EQ(audioFile().reads.back(), 88200);
}

TEST_F(WindowTest, SkipWhilePlayingGoesOnFromWhatIsHeard) {
    FormMain& w = makeWindow();
    openSeconds(10);
    const struct {
        const char* name;
        int playedMs; // before the skip, in this run
        QPushButton* FormMain::*button;
        std::int32_t to; // from the position heard
    } cases[] = {
        {"forward 2 s after 0.5 s", 500, &FormMain::CmdFF, 22050 + 88200},
        {"back 2 s after 3 s", 3000, &FormMain::CmdBB, 132300 - 88200},
        {"back 0.5 s after 0.2 s", 200, &FormMain::CmdB, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.PlayBase = 0;
        click(w.CmdPausePlay);
        ASSERT_FALSE(w.flgPaused);
        device->advance(c.playedMs);
        const std::int32_t heard = w.PlayBase + w.AudioPlayer->PlayedSamples();
        ASSERT_NEAR(heard, c.playedMs * 441 / 10, 2205);
        const auto reads = audioFile().reads.size();
        click(w.*c.button);
        EXPECT_EQ(w.PlayBase, c.to);
        EXPECT_EQ(audioFile().seeks.back(), c.to);
        EXPECT_EQ(w.CurrentPosition, c.to);
        EXPECT_EQ(w.slPosition->Value(), c.to * 1000 / 441000);
        // Nothing queued before the skip is heard after it: the reader goes on from the
        // new position and the count from there.
        ASSERT_GT(audioFile().reads.size(), reads);
        EXPECT_EQ(audioFile().reads[reads], c.to);
        device->advance(300);
        EXPECT_NEAR(w.CurrentPosition, c.to + 13230, 2205);
        click(w.CmdPausePlay);
        ASSERT_TRUE(w.flgPaused);
    }
}

TEST_F(WindowTest, SkipWithoutAnArmedSourceDoesNothingHarmful) {
    FormMain& w = makeWindow();
    FakeSource empty;
    empty.length = 0;
    openWithDialog(addSource("empty.mp3", empty));
    ASSERT_TRUE(w.CmdFF->isEnabled());
    click(w.CmdFF);
    click(w.CmdB);
    EXPECT_EQ(w.PlayBase, 0);
    EXPECT_EQ(w.slPosition->Value(), 0);
    EXPECT_TRUE(shell.messages.empty());
}

} // namespace
