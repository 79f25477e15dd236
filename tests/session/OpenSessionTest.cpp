/*
 * Tests how EditSession opens and closes a source, using fake sources and a fake reader from the
 * session fixture. A good open leaves the source paused at frame 0 with one buffer read and the
 * player stopped. A source without a description, one the reader refuses, or one without frames
 * stays closed and reports sourceUnreadable. A failing step of the open is reported while what was
 * already set stays. While a slow open waits, the event loop keeps running and only the latest
 * open, or a close, shows. Closing and missing components are covered last.
 */
#include "SessionFixture.h"

#include <QSignalSpy>
#include <QTimer>

namespace {

TEST_F(SessionTest, OpeningArmsTheSourcePausedAtItsStart) {
    EditSession& s = makeSession();
    QSignalSpy described(&s, &EditSession::sourceDescribed);
    QSignalSpy opened(&s, &EditSession::sourceOpened);
    const QString path = openSeconds(10);
    EXPECT_EQ(s.sourcePath(), path);
    // Ten seconds at 44100 Hz are 441000 frames.
    EXPECT_EQ(s.length(), 441000);
    EXPECT_EQ(s.rate(), 44100);
    EXPECT_EQ(s.channels(), 2);
    EXPECT_EQ(s.playState(), EditSession::PlayState::Paused);
    EXPECT_EQ(s.runStart(), 0);
    EXPECT_EQ(s.position(), 0);
    EXPECT_EQ(s.cutCount(), 1);
    // 8820 frames is 200 ms at 44100 Hz.
    EXPECT_EQ(s.bufferFrames(), 8820);
    EXPECT_EQ(s.notice(), EditSession::Notice::None);
    // A single read from frame 0 is the buffer queued at the open.
    EXPECT_EQ(reader().reads, std::vector<Frames>{0}); // one buffer queued, then stopped
    EXPECT_FALSE(s.player()->IsPlaying());
    ASSERT_EQ(described.size(), 1);
    EXPECT_EQ(described[0][0].toString(), FakeSource().infoText);
    EXPECT_EQ(opened.size(), 1);
}

// Without a description no sourceDescribed is sent; every case sends sourceUnreadable once, and
// playPause afterwards leaves the session closed.
TEST_F(SessionTest, ASourceThatCannotBePlayedSaysWhyAndStaysClosed) {
    const struct {
        const char* name;
        FakeSource source;
        bool described;
    } cases[] = {
        {"no description", FakeSource{.infoText = {}}, false},
        {"refused by the reader", FakeSource{.opens = false}, true},
        {"no frames", FakeSource{.length = 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditSession& s = makeSession();
        QSignalSpy described(&s, &EditSession::sourceDescribed);
        QSignalSpy unreadable(&s, &EditSession::sourceUnreadable);
        QSignalSpy opened(&s, &EditSession::sourceOpened);
        open(addSource("x.mp3", c.source));
        EXPECT_FALSE(s.isOpen());
        EXPECT_EQ(s.playState(), EditSession::PlayState::Closed);
        EXPECT_EQ(described.size(), c.described ? 1 : 0);
        EXPECT_EQ(unreadable.size(), 1);
        EXPECT_EQ(opened.size(), 0);
        s.playPause();
        EXPECT_FALSE(s.isOpen());
    }
}

TEST_F(SessionTest, AFailingStepOfOpenIsReportedAndKeepsWhatWasDone) {
    EditSession& s = makeSession();
    QSignalSpy failed(&s, &EditSession::failed);
    FakeSource tiny;
    // 10 frames at 44100 Hz are 10 * 1000 / 44100 = 0 ms when truncated.
    tiny.length = 10; // lasts 0 ms: the skip steps divide by zero
    const QString path = addSource("tiny.wav", tiny);
    open(path);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0][0].toString(), "Division by zero");
    // The failure does not undo the open: length and path stay set.
    EXPECT_TRUE(s.isOpen());
    EXPECT_EQ(s.length(), 10);
    EXPECT_EQ(s.sourcePath(), path);
}

// SlowOpen holds the reader inside the first open; meanwhile either the second source opens or the
// session closes, and then the first open is let go.
TEST_F(SessionTest, WhileASourceOpensTheEventLoopRunsAndOnlyTheLastOpenIsShown) {
    const QString first = addSource("first.mp3");
    FakeSource shorter;
    shorter.length = 88200;
    const QString second = addSource("second.mp3", shorter);
    const struct {
        const char* name;
        bool closing;
    } cases[] = {{"another file", false}, {"closing", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditSession& s = makeSession();
        QSignalSpy opened(&s, &EditSession::sourceOpened);
        SlowOpen slow(library, first);
        s.open(first);
        // Waits until the reader is blocked inside the first open.
        ASSERT_TRUE(QTest::qWaitFor([&] { return slow.waiting(); }, 5000));
        EXPECT_TRUE(s.opening());
        EXPECT_EQ(s.notice(), EditSession::Notice::Opening);
        EXPECT_FALSE(s.isOpen());
        bool timerRan = false;
        QTimer::singleShot(10, &s, [&] { timerRan = true; });
        // A timer firing while the open is pending shows the open does not block the event loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return timerRan; }, 1000)) << "the event loop runs meanwhile";
        if (c.closing) {
            // The pending open is cancelled before close, and both the opening flag and the notice
            // clear.
            s.cancelOpen();
            s.close();
            EXPECT_FALSE(s.opening());
            EXPECT_EQ(s.notice(), EditSession::Notice::None);
        } else {
            open(second);
            EXPECT_TRUE(s.isOpen());
        }
        // The first open ends late; nothing of it shows.
        slow.release();
        // Lets the late completion of the first open be delivered before the checks.
        QTest::qWait(50);
        QCoreApplication::processEvents();
        EXPECT_EQ(s.isOpen(), !c.closing);
        // 88200 frames is the second source's length, which the late first open must not replace.
        EXPECT_EQ(s.length(), c.closing ? 0 : 88200);
        EXPECT_EQ(opened.size(), c.closing ? 0 : 1);
        if (!c.closing) {
            EXPECT_EQ(s.sourcePath(), second);
            EXPECT_EQ(reader().openPath, second);
        }
    }
    // A session destroyed while its reader still opens waits for it.
    EditSession& s = makeSession();
    // session.reset() starts while the reader is still blocked; a second thread releases it after
    // 50 ms so the reset can finish, and is joined afterwards.
    SlowOpen slow(library, first);
    s.open(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.waiting(); }, 5000));
    std::thread releaser([&] {
        QThread::msleep(50);
        slow.release();
    });
    session.reset();
    releaser.join();
}

// Closing after a selection and 300 ms of play sends sourceClosed once, stops the player and the
// reader, and zeroes path, length, position and selection.
TEST_F(SessionTest, ClosingStopsAndForgetsTheSource) {
    EditSession& s = makeSession();
    openSeconds(10);
    s.setSelection(1000, 2000);
    s.playPause();
    device->advance(300);
    QSignalSpy closed(&s, &EditSession::sourceClosed);
    s.close();
    EXPECT_EQ(closed.size(), 1);
    EXPECT_FALSE(s.isOpen());
    EXPECT_FALSE(s.player()->IsPlaying());
    EXPECT_FALSE(reader().isOpen());
    EXPECT_TRUE(s.sourcePath().isEmpty());
    EXPECT_EQ(s.length(), 0);
    EXPECT_EQ(s.position(), 0);
    EXPECT_EQ(s.selectionBegin(), 0);
    EXPECT_EQ(s.selectionEnd(), 0);
}

TEST_F(SessionTest, MissingComponentsFailAsStepsAndLeaveTheSessionClosed) {
    EditSessionParts parts = fakeParts();
    // The reader factory throws and there is no player factory, so the session starts with a null
    // reader and player.
    parts.newAudioFile = []() -> std::unique_ptr<IAudioFile> { throw AudioError("no component"); };
    parts.newAudioPlayer = nullptr;
    EditSession& s = makeSession(std::move(parts));
    EXPECT_EQ(s.reader(), nullptr);
    EXPECT_EQ(s.player(), nullptr);
    open(addSource("a.mp3"));
    EXPECT_FALSE(s.isOpen());
    // With no reader or player, playPause, skip and preview must each leave the session closed.
    s.playPause();
    s.skip(EditSession::Skip::Forward);
    s.preview();
    EXPECT_FALSE(s.isOpen());
}

} // namespace
