/*
 * Drives the main window's playback controls against a clock-driven sound device and an audio file
 * that records each seek and read. Each test opens a source, then presses buttons, fires the timer
 * or advances the device. It then checks the session's run start and position, the slider (0 to
 * 1000 over the length) and the current-time label. The position is the run start plus what the
 * player has played, so seeks, skips, pauses and a lost output each show up as a new run start.
 * The frame counts assume 44,100 frames per second unless a source sets its own rate.
 */
#include "WindowFixture.h"

#include <QFileInfo>
#include <QLabel>

namespace {

TEST_F(WindowTest, PlayStreamsOneBufferAtATimeAndPauseKeepsThePosition) {
    FormMain& w = makeWindow();
    openSeconds(10);
    click(w.CmdPausePlay);
    EXPECT_EQ(w.CmdPausePlay->text(), "Pause");
    EXPECT_FALSE(w.session().paused());
    // The player starts before the seek and the first buffer.
    EXPECT_EQ(audioFile().seeks, std::vector<Frames>{0});

    // One second of device time; at 8820 frames per 200 ms buffer, this yields several reads after
    // the two at 0.
    device->advance(1000);
    const std::vector<Frames>& reads = audioFile().reads;
    ASSERT_GE(reads.size(), 6u);
    // The buffer queued at the open was dropped when the player stopped; playback reads
    // the source again from 0, one 200 ms buffer after the other.
    EXPECT_EQ(reads[0], 0);
    // There are two reads at 0: the one made at the open, and the one after the player restarted.
    EXPECT_EQ(reads[1], 0);
    // 8820 is 0.2 s times 44,100 frames.
    for (size_t i = 2; i < reads.size(); ++i)
        EXPECT_EQ(reads[i] - reads[i - 1], 8820) << i;
    EXPECT_LE(w.session().player()->QueuedBlocks(), 3); // streamed, never loaded whole
    // After 1000 ms at most 44100 frames have been heard; the lower bound leaves room for what is
    // still queued.
    EXPECT_GT(w.session().position(), 40000);
    EXPECT_LE(w.session().position(), 44100);
    // The slider is the position over 441 frames (441000 / 1000), rounded to the nearest step.
    EXPECT_EQ(w.slPosition->Value(), std::nearbyint(w.session().position() / 441.0));

    const std::int64_t played = w.session().player()->PlayedSamples();
    click(w.CmdPausePlay);
    EXPECT_EQ(w.CmdPausePlay->text(), "Play");
    EXPECT_TRUE(w.session().paused());
    // The run started at 0, so pausing stores the played count as the new run start.
    EXPECT_EQ(w.session().runStart(), played);

    const QString shown = w.Label1->text();
    // While paused, device time passes without moving the shown time.
    device->advance(500);
    EXPECT_EQ(w.Label1->text(), shown);

    // Resuming seeks to the paused position before it queues.
    click(w.CmdPausePlay);
    EXPECT_EQ(audioFile().seeks.back(), played);
    EXPECT_EQ(audioFile().reads.back(), played);
    device->advance(300);
    EXPECT_GT(w.session().position(), played);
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
    // 220500 / 441 gives slider 500, and 2205 frames is 50 ms. 440999 frames rounds to slider
    // 1000, while the label truncates to 9.999 s instead of rounding up.
    for (const auto& c : cases) {
        timer(c.currentSamples);
        EXPECT_EQ(w.slPosition->Value(), c.slider);
        EXPECT_EQ(w.Label1->text(), c.label);
        EXPECT_EQ(w.session().position(), c.currentSamples);
    }
    // The position counts from where the run started.
    w.session().seek(44100);
    // 22050 played after a run start of 44100 gives 66150, slider 150 and 1.5 s.
    timer(22050);
    EXPECT_EQ(w.slPosition->Value(), 150);
    EXPECT_EQ(w.Label1->text(), "Current: 00:00:01.500");
    EXPECT_EQ(w.session().position(), 66150);
}

TEST_F(WindowTest, TimerBeyondTheEndPausesThereAndShowsTheLength) {
    FormMain& w = makeWindow();
    openSeconds(10);
    click(w.CmdPausePlay);
    // 500000 is past the 441000-frame length, so the slider and label stop at the length and
    // playback pauses.
    timer(500000);
    EXPECT_EQ(w.slPosition->Value(), 1000);
    EXPECT_EQ(w.CmdPausePlay->text(), "Play");
    EXPECT_TRUE(w.session().paused());
    EXPECT_EQ(w.Label1->text(), "Current: 00:00:10.000");
    EXPECT_EQ(w.session().position(), 500000); // not limited to the length
}

TEST_F(WindowTest, TimerLeavesAHeldSliderAlone) {
    FormMain& w = makeWindow();
    openSeconds(10);
    click(w.CmdPausePlay);
    // Pressing on the slider holds it; the timer must leave the thumb alone yet still update the
    // label and the position.
    QTest::mousePress(w.slPosition, Qt::LeftButton, {}, QPoint(100, 10));
    ASSERT_TRUE(w.sliderHeld());
    const int held = w.slPosition->Value();
    timer(220500);
    EXPECT_EQ(w.slPosition->Value(), held);
    EXPECT_EQ(w.Label1->text(), "Current: 00:00:05.000");
    EXPECT_EQ(w.session().position(), 220500);
    QTest::mouseRelease(w.slPosition, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_FALSE(w.sliderHeld());
}

TEST_F(WindowTest, EndPlayRewindsToTheStart) {
    FormMain& w = makeWindow();
    openSeconds(10);
    click(w.CmdPausePlay);
    timer(220500);
    // The player's end signal is emitted directly, at 5 s, to show that the window rewinds to 0
    // and keeps the source open.
    emit w.session().player()->EndPlay();
    EXPECT_EQ(w.slPosition->Value(), 0);
    EXPECT_EQ(w.CmdPausePlay->text(), "Play");
    EXPECT_EQ(w.session().runStart(), 0);
    EXPECT_TRUE(w.session().paused());
    EXPECT_TRUE(w.session().isOpen());
    EXPECT_EQ(audioFile().seeks.back(), 0);
    // Position and label follow the thumb back to the start.
    EXPECT_EQ(w.Label1->text(), "Current: 00:00:00.000");
    EXPECT_EQ(w.session().position(), 0);
}

TEST_F(WindowTest, PlayingToTheEndPausesThereAndOnePressPlaysAgainFromTheStart) {
    FormMain& w = makeWindow();
    openSeconds(1);
    click(w.CmdPausePlay);
    // Two seconds on a one-second source runs past the end; the session pauses with the run start
    // at the length, 44100.
    device->advance(2000);
    EXPECT_EQ(w.slPosition->Value(), 1000);
    EXPECT_EQ(w.CmdPausePlay->text(), "Play");
    EXPECT_TRUE(w.session().paused());
    EXPECT_EQ(w.session().runStart(), 44100);
    EXPECT_EQ(w.Label1->text(), "Current: 00:00:01.000");

    // Play at the end seeks back to 0 instead of playing nothing.
    click(w.CmdPausePlay);
    EXPECT_FALSE(w.session().paused());
    EXPECT_EQ(w.CmdPausePlay->text(), "Pause");
    EXPECT_EQ(audioFile().seeks.back(), 0);
    EXPECT_EQ(audioFile().reads.back(), 0);
    EXPECT_EQ(w.slPosition->Value(), 0);
    EXPECT_EQ(w.Label1->text(), "Current: 00:00:00.000");
    device->advance(500);
    EXPECT_TRUE(w.session().player()->IsPlaying());
    // 500 ms is 22050 frames; 2205 allows 50 ms either way, which is 50 steps on the slider.
    EXPECT_NEAR(w.session().position(), 22050, 2205);
    EXPECT_NEAR(w.slPosition->Value(), 500, 50);

    // The same after a skip to the end.
    click(w.CmdPausePlay);
    // FF from about 22050 would go past the end, so it clamps at 44100, and the next Play must
    // take the same restart path.
    click(w.CmdFF);
    ASSERT_EQ(w.session().runStart(), 44100);
    click(w.CmdPausePlay);
    EXPECT_EQ(audioFile().reads.back(), 0);
    EXPECT_FALSE(w.session().paused());
}

TEST_F(WindowTest, SkipButtonsMoveThePausedPositionWithinTheSource) {
    FormMain& w = makeWindow();
    openSeconds(10);
    const struct {
        const char* name;
        std::int32_t from;
        // A pointer to member picks each case's button, read through w.*c.button.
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
    // FF adds 88200 (2 s), F adds 22050 (0.5 s), and BB and B subtract them. 13230 − 22050 clamps
    // at 0, and 432180 + 22050 = 454230 clamps at 441000.
    for (const auto& c : cases) {
        // seek sets the paused position directly, so each case starts from its own value whatever
        // the last case left.
        w.session().seek(c.from);
        click(w.*c.button);
        EXPECT_EQ(w.session().runStart(), c.to) << c.name;
        EXPECT_EQ(w.slPosition->Value(), c.slider) << c.name;
        EXPECT_EQ(w.Label1->text(), c.label) << c.name;
        EXPECT_EQ(audioFile().seeks.back(), c.to) << c.name;
        EXPECT_EQ(w.session().position(), c.to) << c.name;
        EXPECT_TRUE(w.session().paused()) << c.name;
    }
    // The next start plays from the skipped-to position.
    w.session().seek(0);
    // A skip while paused moves where the next run reads: FF from 0 makes the first read 88200.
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
    // The target is the heard position plus or minus the step. 500 ms is 22050 and 3000 ms is
    // 132300; 200 ms is 8820, and 8820 − 22050 clamps at 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.session().seek(0);
        click(w.CmdPausePlay);
        ASSERT_FALSE(w.session().paused());
        device->advance(c.playedMs);
        // What is heard is the run start plus the player's played count, not what has been read
        // ahead.
        const std::int64_t heard = w.session().runStart() + w.session().player()->PlayedSamples();
        // playedMs * 441 / 10 turns milliseconds into frames at 44.1 kHz; 2205 is 50 ms of slack.
        ASSERT_NEAR(heard, c.playedMs * 441 / 10, 2205);
        const auto reads = audioFile().reads.size();
        click(w.*c.button);
        EXPECT_EQ(w.session().runStart(), c.to);
        EXPECT_EQ(audioFile().seeks.back(), c.to);
        EXPECT_EQ(w.session().position(), c.to);
        // This is integer division, for example 110250 * 1000 / 441000 = 250.
        EXPECT_EQ(w.slPosition->Value(), c.to * 1000 / 441000);
        // Nothing queued before the skip is heard after it: the reader goes on from the
        // new position and the count from there.
        ASSERT_GT(audioFile().reads.size(), reads);
        // The first read after the skip is at the target, so reading did not go on from the old
        // queue.
        EXPECT_EQ(audioFile().reads[reads], c.to);
        device->advance(300);
        // 300 ms adds 13230 frames.
        EXPECT_NEAR(w.session().position(), c.to + 13230, 2205);
        // Pausing at the end of each case lets the next case start from a paused session.
        click(w.CmdPausePlay);
        ASSERT_TRUE(w.session().paused());
    }
}

TEST_F(WindowTest, SkipWithoutAnArmedSourceDoesNothingHarmful) {
    FormMain& w = makeWindow();
    FakeSource empty;
    empty.length = 0;
    openWithDialog(addSource("empty.mp3", empty));
    // The buttons are off; their handlers, called all the same, stay harmless.
    EXPECT_FALSE(w.CmdFF->isEnabled());
    // The handlers are called directly because a disabled button ignores clicks.
    w.CmdFF_Click();
    w.CmdB_Click();
    EXPECT_EQ(w.session().runStart(), 0);
    EXPECT_EQ(w.slPosition->Value(), 0);
    EXPECT_TRUE(shell.messages.empty());
}

TEST_F(WindowTest, ALostSoundOutputKeepsThePlaceAndPlayTriesAgain) {
    FormMain& w = makeWindow();
    const QString path = openSeconds(60);
    click(w.CmdPausePlay);
    // 1660 ms at 44.1 kHz is 73206 frames.
    device->advance(1660);
    const double heard = w.session().runStart() + w.session().player()->PlayedSamples();
    ASSERT_NEAR(heard, 73206, 2205);

    // The sound server goes away.
    device->setDeviceAvailable(false);
    // The device stays unavailable, so the later Play cannot get an output until it is set back to
    // true.
    device->loseDevice();
    device->advance(20);
    EXPECT_TRUE(w.session().paused());
    EXPECT_EQ(w.CmdPausePlay->text(), "Play");
    // The kept place may differ from the last measured count by up to 441 frames, which is 10 ms.
    EXPECT_NEAR(w.session().runStart(), heard, 441);
    EXPECT_EQ(w.session().position(), w.session().runStart());
    // 2646000 is the 60 s length at 44.1 kHz; the slider is the rounded share of 1000.
    EXPECT_EQ(w.slPosition->Value(),
              std::lround(static_cast<double>(w.session().runStart()) / 2646000.0 * 1000));
    // 73206 frames truncates to 1.660 s.
    EXPECT_EQ(w.Label1->text(), "Current: 00:00:01.660");
    EXPECT_TRUE(w.LabelStatus->isVisible());
    EXPECT_EQ(w.LabelStatus->text(), "The sound output was lost - press Play to try again");
    // The loss is reported only in the status label, with no message box.
    EXPECT_TRUE(shell.messages.empty());
    const auto lostAt = w.session().runStart();

    // Play tries again; with no server it stays where it is.
    click(w.CmdPausePlay);
    EXPECT_TRUE(w.session().paused());
    EXPECT_EQ(w.CmdPausePlay->text(), "Play");
    EXPECT_EQ(w.session().runStart(), lostAt);
    EXPECT_EQ(w.LabelStatus->text(), "The sound output was lost - press Play to try again");

    // Marking goes on meanwhile.
    click(w.CmdSelStart);
    // The mark takes the kept place even with no output.
    EXPECT_EQ(w.session().selectionBegin(), lostAt);
    EXPECT_EQ(w.Label2->text(), "Begin: 00:00:01.660");

    // The server is back: Play plays from that position, from the file already open.
    device->setDeviceAvailable(true);
    // Clearing the recorded open path lets the end of the test prove the source was not opened
    // again.
    audioFile().openPath.clear();
    click(w.CmdPausePlay);
    EXPECT_FALSE(w.session().paused());
    EXPECT_EQ(w.CmdPausePlay->text(), "Pause");
    EXPECT_EQ(audioFile().seeks.back(), lostAt);
    EXPECT_EQ(audioFile().reads.back(), lostAt);
    EXPECT_FALSE(w.LabelStatus->isVisible());
    device->advance(300);
    // lostAt plus 300 ms, which is 13230 frames.
    EXPECT_NEAR(w.session().position(), lostAt + 13230, 2205);
    EXPECT_TRUE(audioFile().openPath.isEmpty());
    EXPECT_EQ(w.session().sourcePath(), path);
}

TEST_F(WindowTest, WithoutASoundOutputTheSourceOpensAndCanBeMarkedPreviewedAndCut) {
    FormMain& w = makeWindow();
    // There is no output from the start, before the open.
    device->setDeviceAvailable(false);
    const QString path = openSeconds(10);
    EXPECT_TRUE(w.session().isOpen());
    EXPECT_TRUE(w.session().paused());
    EXPECT_EQ(w.CmdPausePlay->text(), "Play");
    EXPECT_EQ(w.LabelFileName->text(), path);
    EXPECT_EQ(w.LabelTime->text(), "00:00:10");
    EXPECT_EQ(w.LabelStatus->text(), "No sound output - press Play to try again");
    EXPECT_TRUE(w.LabelStatus->isVisible());
    // Playback, marking, skip and slider controls stay enabled without an output.
    for (QWidget* on : std::initializer_list<QWidget*>{w.CmdPausePlay, w.CmdSelStart, w.CmdSelStop, w.CmdB,
                                                       w.CmdFF, w.slPosition})
        EXPECT_TRUE(on->isEnabled()) << on->objectName().toStdString();

    click(w.CmdPausePlay);
    EXPECT_TRUE(w.session().paused());
    EXPECT_EQ(w.CmdPausePlay->text(), "Play");
    EXPECT_TRUE(shell.messages.empty());

    // Skips and marks.
    click(w.CmdFF);
    click(w.CmdSelStart);
    click(w.CmdFF);
    click(w.CmdF);
    click(w.CmdSelStop);
    EXPECT_EQ(w.session().selectionBegin(), 88200);
    EXPECT_EQ(w.session().selectionEnd(), 198450);
    EXPECT_EQ(w.Label3->text(), "End: 00:00:04.500");
    ASSERT_TRUE(w.CmdPreview->isEnabled());

    // A preview has nothing to play through: it leaves the source paused at the begin.
    click(w.CmdPreview);
    // The preview ends at once, with the run start at the selection begin.
    EXPECT_FALSE(w.session().previewing());
    EXPECT_EQ(w.CmdPreview->text(), "Preview");
    EXPECT_TRUE(w.session().paused());
    EXPECT_EQ(w.CmdPausePlay->text(), "Play");
    EXPECT_EQ(w.session().runStart(), 88200);
    EXPECT_EQ(w.LabelStatus->text(), "No sound output - press Play to try again");
    EXPECT_TRUE(shell.messages.empty());

    // The cut needs no sound.
    const QString output = dir.filePath("part.wav");
    shell.saveAnswers.push_back(output);
    click(w.CmdCut);
    waitForCut();
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].text, "Saved - " + output);
    // 110250 selected frames, two channels, one float each.
    EXPECT_EQ(QFileInfo(output).size(), qint64(198450 - 88200) * 2 * sizeof(float));

    // A sound output that turns up plays from where the source stands.
    device->setDeviceAvailable(true);
    click(w.CmdPausePlay);
    EXPECT_FALSE(w.session().paused());
    // The first read is at the selection begin, where the preview left the source.
    EXPECT_EQ(audioFile().reads.back(), 88200);
    EXPECT_FALSE(w.LabelStatus->isVisible());
}

TEST_F(WindowTest, ASourcePastTwoToTheThirtyFirstFramesIsReachedToItsEnd) {
    // This test needs 64-bit frame counts; where Frames is narrower, it is skipped at compile
    // time.
    if constexpr (sizeof(Frames) < sizeof(std::int64_t)) {
        GTEST_SKIP() << "frame counts are 32-bit in this build";
    } else {
        // 13 hours at 48 kHz: 2,246,400,000 frames.
        FormMain& w = makeWindow();
        FakeSource thirteenHours;
        thirteenHours.rate = 48000;
        // 13 * 3600 * 48000, past 2^31 = 2147483648.
        thirteenHours.length = static_cast<Frames>(std::int64_t{2246400000});
        openWithDialog(addSource("long.mp3", thirteenHours));
        ASSERT_TRUE(w.session().isOpen());
        EXPECT_EQ(w.session().length(), 2246400000.0);
        EXPECT_EQ(w.LabelTime->text(), "13:00:00");

        // A seek near the end, past 2^31, marked as the begin.
        w.slPosition->setValue(990);
        // The seek is made by calling the slider handler directly: 990 / 1000 of 2246400000 is
        // 2223936000.
        w.slPosition_Click();
        EXPECT_EQ(w.session().runStart(), std::int64_t{2223936000});
        EXPECT_EQ(audioFile().seeks.back(), std::int64_t{2223936000});
        // 2223936000 / 48000 = 46332 s, which is 12 h 52 min 12 s.
        EXPECT_EQ(w.Label1->text(), "Current: 12:52:12.000");
        click(w.CmdSelStart);
        EXPECT_EQ(w.session().selectionBegin(), 2223936000.0);

        // Playing on from there counts on in 64 bits.
        click(w.CmdPausePlay);
        device->advance(1000);
        // One second is 48000 frames; 4800 allows 100 ms.
        EXPECT_NEAR(w.session().position(), 2223936000.0 + 48000, 4800);
        // 2223984000 / 2246400000 * 1000 is just over 990, so the slider stays.
        EXPECT_EQ(w.slPosition->Value(), 990);
        click(w.CmdPausePlay);
        EXPECT_NEAR(static_cast<double>(w.session().runStart()), 2223936000.0 + 48000, 4800);

        // The end a little further on, and the cut between the two.
        w.slPosition->setValue(991);
        w.slPosition_Click();
        click(w.CmdSelStop);
        EXPECT_EQ(w.session().selectionEnd(), 2226182400.0);
        ASSERT_TRUE(w.CmdCut->isEnabled());
        const QString output = dir.filePath("end.wav");
        shell.saveAnswers.push_back(output);
        click(w.CmdCut);
        waitForCut();
        ASSERT_EQ(shell.messages.size(), 1u);
        EXPECT_EQ(shell.messages[0].text, "Saved - " + output);
        // 2246400 frames times two float samples, computed in qint64 so the product cannot
        // overflow.
        EXPECT_EQ(QFileInfo(output).size(), qint64(2226182400 - 2223936000) * 2 * qint64(sizeof(float)));
    }
}

} // namespace
