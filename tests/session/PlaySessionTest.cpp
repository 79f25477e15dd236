#include "SessionFixture.h"

#include <QSignalSpy>
#include <QThread>
#include <mutex>

namespace {

using Skip = EditSession::Skip;

TEST_F(SessionTest, PlayStreamsOneBufferAtATimeAndPauseKeepsThePosition) {
    EditSession& s = makeSession();
    openSeconds(10);
    s.playPause();
    EXPECT_EQ(s.playState(), EditSession::PlayState::Playing);
    // The player starts before the seek and the first buffer.
    EXPECT_EQ(reader().seeks, std::vector<Frames>{0});

    device->advance(1000);
    const std::vector<Frames>& reads = reader().reads;
    ASSERT_GE(reads.size(), 6u);
    // The buffer queued at the open was dropped when the player stopped; playback reads
    // the source again from 0, one 200 ms buffer after the other.
    EXPECT_EQ(reads[0], 0);
    EXPECT_EQ(reads[1], 0);
    for (size_t i = 2; i < reads.size(); ++i)
        EXPECT_EQ(reads[i] - reads[i - 1], 8820) << i;
    EXPECT_LE(s.player()->QueuedBlocks(), 3); // streamed, never loaded whole
    EXPECT_GT(s.position(), 40000);
    EXPECT_LE(s.position(), 44100);

    const Frames played = heard();
    s.playPause();
    EXPECT_TRUE(s.paused());
    EXPECT_EQ(s.runStart(), played);
    const Frames at = s.position();
    device->advance(500);
    EXPECT_EQ(s.position(), at);

    // Resuming seeks to the paused position before it queues.
    s.playPause();
    EXPECT_EQ(reader().seeks.back(), played);
    EXPECT_EQ(reader().reads.back(), played);
    device->advance(300);
    EXPECT_GT(s.position(), played);
}

TEST_F(SessionTest, ThePlayersClockGivesThePositionFromWhereTheRunStarted) {
    EditSession& s = makeSession();
    openSeconds(10);
    s.playPause();
    QSignalSpy moved(&s, &EditSession::positionChanged);
    const struct {
        Frames runStart;
        std::int64_t currentSamples;
        Frames position;
    } cases[] = {{0, 0, 0}, {0, 220500, 220500}, {0, 440999, 440999}, {44100, 22050, 66150}};
    for (const auto& c : cases) {
        s.seek(c.runStart);
        timer(c.currentSamples);
        EXPECT_EQ(s.position(), c.position) << c.currentSamples;
        EXPECT_EQ(moved.constLast().at(0).value<Frames>(), c.position);
        EXPECT_FALSE(s.paused());
    }
}

TEST_F(SessionTest, TheClockPastTheEndPausesThereAndPlayStartsAgainFromTheStart) {
    EditSession& s = makeSession();
    openSeconds(10);
    s.playPause();
    timer(500000);
    EXPECT_TRUE(s.paused());
    EXPECT_EQ(s.position(), 500000); // not limited to the length

    // Played to its end for real: paused at the end, and Play starts from the start.
    openSeconds(1);
    s.playPause();
    device->advance(2000);
    EXPECT_TRUE(s.paused());
    EXPECT_EQ(s.runStart(), 44100);
    s.playPause();
    EXPECT_FALSE(s.paused());
    EXPECT_EQ(reader().seeks.back(), 0);
    EXPECT_EQ(reader().reads.back(), 0);
    device->advance(500);
    EXPECT_TRUE(s.player()->IsPlaying());
    EXPECT_NEAR(s.position(), 22050, 2205);

    // The same after a skip to the end.
    s.playPause();
    s.skip(Skip::FastForward);
    ASSERT_EQ(s.runStart(), 44100);
    s.playPause();
    EXPECT_EQ(reader().reads.back(), 0);
    EXPECT_FALSE(s.paused());
}

TEST_F(SessionTest, APlayerThatRunsDryRewindsToTheStart) {
    EditSession& s = makeSession();
    openSeconds(10);
    s.playPause();
    timer(220500);
    emit s.player()->EndPlay();
    EXPECT_TRUE(s.paused());
    EXPECT_TRUE(s.isOpen());
    EXPECT_EQ(s.runStart(), 0);
    EXPECT_EQ(s.position(), 0);
    EXPECT_EQ(reader().seeks.back(), 0);
    // Set Begin marks the start, not where the run ended.
    s.setBeginAtPosition();
    EXPECT_EQ(s.selectionBegin(), 0);
}

TEST_F(SessionTest, SkipsMoveThePausedPositionWithinTheSource) {
    EditSession& s = makeSession();
    openSeconds(10);
    EXPECT_DOUBLE_EQ(s.skipSize(Skip::Back), 22050);
    EXPECT_DOUBLE_EQ(s.skipSize(Skip::FastForward), 88200);
    const struct {
        const char* name;
        Frames from;
        Skip size;
        Frames to;
    } cases[] = {
        {"forward 2 s", 0, Skip::FastForward, 88200},
        {"forward 0.5 s", 88200, Skip::Forward, 110250},
        {"back 2 s", 110250, Skip::FastBack, 22050},
        {"back 0.5 s", 22050, Skip::Back, 0},
        {"back past the start", 13230, Skip::Back, 0},
        {"forward past the end", 432180, Skip::Forward, 441000},
        {"forward at the end", 441000, Skip::FastForward, 441000},
        {"back from the end", 441000, Skip::FastBack, 352800},
    };
    for (const auto& c : cases) {
        s.seek(c.from);
        s.skip(c.size);
        EXPECT_EQ(s.runStart(), c.to) << c.name;
        EXPECT_EQ(s.position(), c.to) << c.name;
        EXPECT_EQ(reader().seeks.back(), c.to) << c.name;
        EXPECT_TRUE(s.paused()) << c.name;
    }
    // The next start plays from the skipped-to position.
    s.seek(0);
    s.skip(Skip::FastForward);
    s.playPause();
    EXPECT_EQ(reader().reads.back(), 88200);
}

TEST_F(SessionTest, SkipStepsComeFromTheLengthInMilliseconds) {
    EditSession& s = makeSession();
    FakeSource source;
    source.rate = 8000;
    source.channels = 1;
    source.length = 12345; // 1543 ms
    open(addSource("odd.wav", source));
    EXPECT_DOUBLE_EQ(s.skipSize(Skip::Forward), 12345.0 / 1543 * 500);
    EXPECT_DOUBLE_EQ(s.skipSize(Skip::FastBack), 12345.0 / 1543 * 2000);
    // Fractional steps round from the sum, halves to even.
    s.skip(Skip::Forward);
    EXPECT_EQ(s.runStart(), std::llround(12345.0 / 1543 * 500));
}

TEST_F(SessionTest, ASkipWhilePlayingGoesOnFromWhatIsHeard) {
    EditSession& s = makeSession();
    openSeconds(10);
    const struct {
        const char* name;
        int playedMs; // before the skip, in this run
        Skip size;
        Frames to; // from the position heard
    } cases[] = {
        {"forward 2 s after 0.5 s", 500, Skip::FastForward, 22050 + 88200},
        {"back 2 s after 3 s", 3000, Skip::FastBack, 132300 - 88200},
        {"back 0.5 s after 0.2 s", 200, Skip::Back, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.seek(0);
        s.playPause();
        ASSERT_FALSE(s.paused());
        device->advance(c.playedMs);
        ASSERT_NEAR(heard(), c.playedMs * 441 / 10, 2205);
        const auto reads = reader().reads.size();
        s.skip(c.size);
        EXPECT_EQ(s.runStart(), c.to);
        EXPECT_EQ(s.position(), c.to);
        // Nothing queued before the skip is heard after it.
        ASSERT_GT(reader().reads.size(), reads);
        EXPECT_EQ(reader().reads[reads], c.to);
        device->advance(300);
        EXPECT_NEAR(s.position(), c.to + 13230, 2205);
        s.playPause();
        ASSERT_TRUE(s.paused());
    }
}

TEST_F(SessionTest, SeekingGoesToTheFrameOrTheEndAndQueuesTwoBuffers) {
    EditSession& s = makeSession();
    openSeconds(10);
    const struct {
        Frames to;
        Frames runStart;
        Frames sought; // the reader waits on the last frame for the end
    } cases[] = {{100500, 100500, 100500}, {441000, 441000, 440999}, {900000, 441000, 440999}, {-5, 0, 0}};
    for (const auto& c : cases) {
        s.seek(c.to);
        EXPECT_EQ(s.runStart(), c.runStart) << c.to;
        EXPECT_EQ(s.position(), c.runStart) << c.to;
        EXPECT_EQ(reader().seeks.back(), c.sought) << c.to;
        EXPECT_TRUE(s.paused()) << c.to;
    }
    s.seek(220500);
    EXPECT_EQ(reader().position(), 220500 + 2 * s.bufferFrames());
    EXPECT_FALSE(s.player()->IsPlaying());
}

TEST_F(SessionTest, ALostSoundOutputKeepsThePlaceAndPlayTriesAgain) {
    EditSession& s = makeSession();
    const QString path = openSeconds(60);
    s.playPause();
    device->advance(1660);
    const Frames before = heard();
    ASSERT_NEAR(before, 73206, 2205);

    // The sound server goes away.
    device->setDeviceAvailable(false);
    device->loseDevice();
    device->advance(20);
    EXPECT_TRUE(s.paused());
    EXPECT_NEAR(s.runStart(), before, 441);
    EXPECT_EQ(s.position(), s.runStart());
    EXPECT_EQ(s.notice(), EditSession::Notice::SoundOutputLost);
    const Frames lostAt = s.runStart();

    // Play tries again; with no server it stays where it is, and the loss stays said.
    s.playPause();
    EXPECT_TRUE(s.paused());
    EXPECT_EQ(s.runStart(), lostAt);
    EXPECT_EQ(s.notice(), EditSession::Notice::SoundOutputLost);

    // Marking goes on meanwhile.
    s.setBeginAtPosition();
    EXPECT_EQ(s.selectionBegin(), lostAt);

    // The server is back: Play plays from that position, from the file already open.
    device->setDeviceAvailable(true);
    reader().openPath.clear();
    s.playPause();
    EXPECT_FALSE(s.paused());
    EXPECT_EQ(reader().seeks.back(), lostAt);
    EXPECT_EQ(reader().reads.back(), lostAt);
    EXPECT_EQ(s.notice(), EditSession::Notice::None);
    device->advance(300);
    EXPECT_NEAR(s.position(), lostAt + 13230, 2205);
    EXPECT_TRUE(reader().openPath.isEmpty());
    EXPECT_EQ(s.sourcePath(), path);
}

TEST_F(SessionTest, WithoutASoundOutputTheSourceOpensPausedAndCanBeMarked) {
    EditSession& s = makeSession();
    device->setDeviceAvailable(false);
    openSeconds(10);
    EXPECT_TRUE(s.isOpen());
    EXPECT_TRUE(s.paused());
    EXPECT_EQ(s.notice(), EditSession::Notice::NoSoundOutput);
    s.playPause();
    EXPECT_TRUE(s.paused());

    s.skip(Skip::FastForward);
    s.setBeginAtPosition();
    s.skip(Skip::FastForward);
    s.skip(Skip::Forward);
    s.setEndAtPosition();
    EXPECT_EQ(s.selectionBegin(), 88200);
    EXPECT_EQ(s.selectionEnd(), 198450);

    // A preview has nothing to play through: it leaves the source paused at the begin.
    s.preview();
    EXPECT_FALSE(s.previewing());
    EXPECT_TRUE(s.paused());
    EXPECT_EQ(s.runStart(), 88200);
    EXPECT_EQ(s.position(), 88200);
    EXPECT_EQ(s.notice(), EditSession::Notice::NoSoundOutput);

    // A sound output that turns up plays from where the source stands.
    device->setDeviceAvailable(true);
    s.playPause();
    EXPECT_FALSE(s.paused());
    EXPECT_EQ(reader().reads.back(), 88200);
    EXPECT_EQ(s.notice(), EditSession::Notice::None);
}

TEST_F(SessionTest, ASourcePastTwoToTheThirtyFirstFramesCountsIn64Bits) {
    EditSession& s = makeSession();
    FakeSource thirteenHours; // at 48 kHz: 2,246,400,000 frames
    thirteenHours.rate = 48000;
    thirteenHours.length = static_cast<Frames>(std::int64_t{2246400000});
    open(addSource("long.mp3", thirteenHours));
    ASSERT_TRUE(s.isOpen());
    EXPECT_EQ(s.length(), std::int64_t{2246400000});
    s.seek(std::int64_t{2223936000});
    EXPECT_EQ(reader().seeks.back(), std::int64_t{2223936000});
    s.setBeginAtPosition();
    EXPECT_EQ(s.selectionBegin(), std::int64_t{2223936000});
    s.playPause();
    device->advance(1000);
    EXPECT_NEAR(static_cast<double>(s.position()), 2223936000.0 + 48000, 4800);
    s.playPause();
    EXPECT_NEAR(static_cast<double>(s.runStart()), 2223936000.0 + 48000, 4800);
}

TEST_F(SessionTest, WithoutAnOpenSourceTheTransportDoesNothing) {
    EditSession& s = makeSession();
    FakeSource empty;
    empty.length = 0;
    open(addSource("empty.mp3", empty));
    EXPECT_FALSE(s.isOpen());
    s.playPause();
    s.skip(Skip::FastForward);
    s.seek(1000);
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(s.runStart(), 0);
    EXPECT_EQ(s.position(), 0);
}

TEST_F(SessionTest, BuffersThePlayerAsksForAreDecodedOffTheWindowsThread) {
    EditSession& s = makeSession();
    openSeconds(10);
    std::mutex lock;
    std::vector<std::pair<Frames, bool>> reads; // position, read on the session's thread
    const QThread* own = QThread::currentThread();
    library.beforeRead = [&](Frames at) {
        const std::lock_guard<std::mutex> hold(lock);
        reads.emplace_back(at, QThread::currentThread() == own);
    };
    s.playPause();
    device->advance(1000);
    library.beforeRead = nullptr;
    ASSERT_GE(reads.size(), 5u);
    // The first buffer of a run is read at once, so that the sound follows Play.
    EXPECT_EQ(reads[0], std::make_pair(Frames{0}, true));
    for (size_t i = 1; i < reads.size(); ++i)
        EXPECT_FALSE(reads[i].second) << reads[i].first;
    EXPECT_EQ(s.playState(), EditSession::PlayState::Playing);
    EXPECT_GT(s.position(), 30000);
    // A pause gives up a buffer still on its way; Play goes on from what was heard.
    s.playPause();
    EXPECT_FALSE(s.refilling());
    s.playPause();
    EXPECT_EQ(reader().reads.back(), s.runStart());
}

} // namespace
