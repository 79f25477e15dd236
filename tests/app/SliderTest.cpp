/*
 * Drives the position slider with mouse and key events and checks how its thumb, the session's run
 * start and position, the fake file's recorded seeks and reads, and the current-time label follow.
 * Values become twips and twips become pixels, and a record of held buttons makes each event
 * report the button state a window system would. The sources are either ten seconds long, 441
 * frames per slider unit up to 1000, or a million frames, 1000 frames per unit.
 */
#include "WindowFixture.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

namespace {

// The slider works in twips (15 to a pixel): the value v stands at 82 + 7.83 v.
double xOfValue(double value) {
    // For example value 500 lands at 82 + 3915 = 3997 twips, about 266.5 pixels. 9000 twips lies
    // past value 1000, which is at 7912.
    return 82 + 7.83 * value;
}

// Events go through QApplication::sendEvent, which delivers them at once, so each helper's effect
// is visible when it returns.
class SliderTest : public WindowTest {
protected:
    // A mouse event at `xTwips` on the slider, sent as the window system sends it.
    void mouse(QEvent::Type type, double xTwips, Qt::MouseButton button) {
        // Twips become pixels by dividing by 15. The height stays at 17 pixels for every event.
        const QPointF local(xTwips / 15.0, 17.0);
        // The held set changes before the event is built, so a press reports its own button among
        // the held ones and a release no longer does.
        if (type == QEvent::MouseButtonPress)
            m_held |= button;
        else if (type == QEvent::MouseButtonRelease)
            m_held &= ~Qt::MouseButtons(button);
        // A move carries no button of its own but still reports what is held, as a drag does.
        QMouseEvent event(type, local, form->slPosition->mapToGlobal(local),
                          type == QEvent::MouseMove ? Qt::NoButton : button, m_held, Qt::NoModifier);
        QApplication::sendEvent(form->slPosition, &event);
    }
    void press(double x, Qt::MouseButton button = Qt::LeftButton) {
        mouse(QEvent::MouseButtonPress, x, button);
    }
    void move(double x) { mouse(QEvent::MouseMove, x, Qt::NoButton); }
    void release(double x, Qt::MouseButton button = Qt::LeftButton) {
        mouse(QEvent::MouseButtonRelease, x, button);
    }

    // With 1,000,000 frames each of the 1000 slider units is 1000 frames, so value 500 is frame
    // 500000.
    QString openFrames(Frames length) {
        FakeSource source;
        source.length = length;
        const QString path = addSource(QStringLiteral("long.mp3"), source);
        openWithDialog(path);
        return path;
    }

private:
    // Starts empty. press() and release() keep it in step for the whole test.
    Qt::MouseButtons m_held;
};

TEST_F(SliderTest, DragToTheFarRightSeeksToTheLastSample) {
    FormMain& w = makeWindow();
    openSeconds(10);
    press(xOfValue(100));
    EXPECT_TRUE(w.sliderHeld());
    EXPECT_TRUE(w.sliderDragged());
    move(9000);
    release(9000); // past the slider's end: a release, no click
    EXPECT_EQ(w.slPosition->Value(), 1000);
    EXPECT_EQ(w.session().runStart(), 441000);
    // The file is sought to the last sample, 440999, while the session keeps 441000, the end, as
    // its start.
    EXPECT_EQ(audioFile().seeks.back(), 440999);
    EXPECT_EQ(w.session().position(), 441000);
    EXPECT_EQ(w.Label1->text(), "Current: 00:00:10.000");
    EXPECT_FALSE(w.sliderHeld());
    EXPECT_FALSE(w.sliderDragged());
    // At most that last sample is queued.
    const std::vector<Frames>& reads = audioFile().reads;
    ASSERT_GE(reads.size(), 2u);
    EXPECT_EQ(reads[reads.size() - 2], 440999);
    EXPECT_EQ(reads.back(), 441000);
    // Only the one block holding that last sample is queued.
    EXPECT_EQ(w.session().player()->QueuedBlocks(), 1);
}

TEST_F(SliderTest, DragToTheEndWhilePlayingReachesTheEnd) {
    FormMain& w = makeWindow();
    openSeconds(10);
    click(w.CmdPausePlay);
    device->advance(300);
    press(xOfValue(50));
    move(9000);
    release(9000);
    device->advance(300);
    EXPECT_EQ(w.slPosition->Value(), 1000);
    EXPECT_TRUE(w.session().paused());
    EXPECT_EQ(w.CmdPausePlay->text(), "Play");
    EXPECT_EQ(w.Label1->text(), "Current: 00:00:10.000");
}

TEST_F(SliderTest, ClickAtTheMiddleSeeksTwiceEndingUnderThePointer) {
    FormMain& w = makeWindow();
    openFrames(1000000);
    w.slPosition->setValue(100); // where the thumb stood before the click
    press(xOfValue(500));
    release(xOfValue(500));
    EXPECT_EQ(w.slPosition->Value(), 500);
    const std::vector<Frames>& seeks = audioFile().seeks;
    ASSERT_GE(seeks.size(), 2u);
    // The release seeks to where the thumb was, the click to where the pointer is.
    EXPECT_EQ(seeks[seeks.size() - 2], 100000);
    EXPECT_EQ(seeks.back(), 500000);
    EXPECT_EQ(w.session().runStart(), 500000);
    EXPECT_EQ(w.session().position(), 500000);
    // 500000 / 44100 = 11.3378 s, shown with the decimals cut to 11.337.
    EXPECT_EQ(w.Label1->text(), "Current: 00:00:11.337");
}

TEST_F(SliderTest, ReleasingADragAtTheMiddleSeeksThere) {
    FormMain& w = makeWindow();
    openFrames(1000000);
    press(xOfValue(200));
    move(xOfValue(400));
    move(xOfValue(500));
    release(xOfValue(500));
    const std::vector<Frames>& seeks = audioFile().seeks;
    ASSERT_GE(seeks.size(), 2u);
    // The thumb followed the pointer during the drag, so the seek for where the thumb was and the
    // seek for where the pointer is both land at 500000.
    EXPECT_EQ(seeks[seeks.size() - 2], 500000);
    EXPECT_EQ(seeks.back(), 500000);
    EXPECT_EQ(w.session().runStart(), 500000);
}

TEST_F(SliderTest, LeftDragShowsTheTimeUnderTheThumb) {
    FormMain& w = makeWindow();
    openSeconds(10);
    w.session().seek(44100);
    press(xOfValue(100));
    move(xOfValue(250));
    EXPECT_EQ(w.Label1->text(), "Current: 00:00:02.500");
    // 737 units of 441 frames are 325017 frames, exactly 7.37 s.
    move(xOfValue(737));
    EXPECT_EQ(w.Label1->text(), "Current: 00:00:07.370");
    // At the far left the label shows where playback stands.
    move(0);
    EXPECT_EQ(w.slPosition->Value(), 0);
    // The session was sought to 44100 before the press, hence 1.000 rather than the thumb's 0.
    EXPECT_EQ(w.Label1->text(), "Current: 00:00:01.000");
    release(0);
}

TEST_F(SliderTest, RightDragMovesTheThumbButNotTheLabel) {
    FormMain& w = makeWindow();
    openSeconds(10);
    click(w.CmdPausePlay);
    timer(44100);
    ASSERT_EQ(w.Label1->text(), "Current: 00:00:01.000");
    press(xOfValue(100), Qt::RightButton);
    EXPECT_TRUE(w.sliderHeld());
    EXPECT_FALSE(w.sliderDragged());
    move(xOfValue(600));
    EXPECT_EQ(w.slPosition->Value(), 600);
    EXPECT_EQ(w.Label1->text(), "Current: 00:00:01.000");
    timer(88200); // held: the thumb stays
    EXPECT_EQ(w.slPosition->Value(), 600);
    release(xOfValue(600), Qt::RightButton);
    EXPECT_FALSE(w.sliderHeld());
    // The right-button release seeks to 600 × 441 = 264600 frames, and only then does the label
    // catch up.
    EXPECT_EQ(w.session().runStart(), 264600);
    EXPECT_EQ(w.Label1->text(), "Current: 00:00:06.000");
}

TEST_F(SliderTest, ClickWhilePausedQueuesSoundWithoutPlaying) {
    FormMain& w = makeWindow();
    openSeconds(10);
    press(xOfValue(500));
    release(xOfValue(500));
    const std::vector<Frames>& reads = audioFile().reads;
    ASSERT_GE(reads.size(), 2u);
    EXPECT_EQ(reads[reads.size() - 2], 220500); // 400 ms from the new position
    EXPECT_EQ(reads.back(), 229320);
    EXPECT_FALSE(w.session().player()->IsPlaying());
    const QString shown = w.Label1->text();
    // Device time passing leaves the label alone because nothing is playing.
    device->advance(500);
    EXPECT_EQ(w.Label1->text(), shown);

    // The next start seeks to the position again before it queues its own buffer.
    click(w.CmdPausePlay);
    EXPECT_EQ(audioFile().seeks.back(), 220500);
    EXPECT_EQ(audioFile().reads.back(), 220500);
}

TEST_F(SliderTest, KeysMoveTheThumbAndTheReleaseSeeks) {
    FormMain& w = makeWindow();
    openSeconds(10);
    w.slPosition->setFocus();
    // The rows run in order, each starting where the last left the thumb. PageDown and PageUp move
    // by 50, Right and Left by 1, and Up and Home leave 50 as it is here.
    const struct {
        Qt::Key key;
        int value;
        const char* label;
    } cases[] = {
        {Qt::Key_PageDown, 50, "Current: 00:00:00.500"}, {Qt::Key_PageDown, 100, "Current: 00:00:01.000"},
        {Qt::Key_Right, 101, "Current: 00:00:01.010"},   {Qt::Key_Left, 100, "Current: 00:00:01.000"},
        {Qt::Key_PageUp, 50, "Current: 00:00:00.500"},   {Qt::Key_Up, 50, "Current: 00:00:00.500"},
        {Qt::Key_Home, 50, "Current: 00:00:00.500"},
    };
    for (const auto& c : cases) {
        QTest::keyClick(w.slPosition, c.key);
        EXPECT_EQ(w.slPosition->Value(), c.value) << c.key;
        // Each key click seeks to value × 441 frames, the frame under the thumb.
        EXPECT_EQ(audioFile().seeks.back(), c.value * 441) << c.key;
        EXPECT_EQ(w.session().runStart(), c.value * 441) << c.key;
        EXPECT_EQ(w.Label1->text(), c.label) << c.key;
    }
}

TEST_F(SliderTest, KeyReleaseWhilePlayingSeeksToWhereTheTimerMovedTheThumb) {
    FormMain& w = makeWindow();
    openSeconds(10);
    click(w.CmdPausePlay);
    w.slPosition->setFocus();
    QTest::keyPress(w.slPosition, Qt::Key_PageDown);
    EXPECT_EQ(w.slPosition->Value(), 50);
    timer(132300); // the thumb follows playback between the key's press and release
    // 132300 frames are 300 units of 441, so the timer has moved the thumb from 50 to 300.
    EXPECT_EQ(w.slPosition->Value(), 300);
    QTest::keyRelease(w.slPosition, Qt::Key_PageDown);
    EXPECT_EQ(audioFile().seeks.back(), 132300);
    EXPECT_EQ(w.session().runStart(), 132300);
}

TEST_F(SliderTest, AKeyReleaseEndsADrag) {
    FormMain& w = makeWindow();
    openSeconds(10);
    w.slPosition->setFocus();
    press(xOfValue(100));
    ASSERT_TRUE(w.sliderDragged());
    // The key arrives while the left button is still down. The later release only brings m_held
    // back to no buttons.
    QTest::keyClick(w.slPosition, Qt::Key_Right);
    EXPECT_FALSE(w.sliderDragged());
    EXPECT_FALSE(w.sliderHeld());
    release(xOfValue(100));
}

} // namespace
