/*
 * Tests AudioPlayer against a VirtualSoundOutput whose clock moves only when a test calls
 * advance(), so every signal time and heard sample can be predicted exactly. The fixture records
 * each Timer, EndPlay, EndArrayPlay and RequestOnLoadArray with the virtual clock time at which it
 * fired. feedFromSource hooks a numbered block source to EndArrayPlay and RequestOnLoadArray, as
 * the window does. Sample values carry their block and channel, so the heard output can be checked
 * frame by frame. The cases cover format arithmetic, gapless feeding, Timer cadence and peak
 * levels, what StartPlay, StopPlay and ClearQueue do, a missing or lost device, and partial
 * blocks.
 */
#include "audio/playback/AudioPlayer.h"

#include "audio/playback/VirtualSoundOutput.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int kRate = 8000;
constexpr int kChannels = 2;
// 8000 / 5 = 1600 frames, which is 200 ms at kRate.
constexpr qint64 kBlockFrames = kRate / 5; // 200 ms

// Tags which player signal an Event was recorded from.
enum class Kind { Timer, EndPlay, EndArrayPlay, Request };

// One recorded signal; count, left and right are filled only for Timer and stay 0 for the other
// kinds.
struct Event {
    Kind kind;
    qint64 atMs;
    std::int64_t count = 0;
    std::int32_t left = 0;
    std::int32_t right = 0;
};

// A block whose every sample of channel c is value + c / 1000, so heard samples tell
// which block and channel they came from.
SampleBlock makeBlock(qint64 frames, float value, int channels = kChannels) {
    // Interleaved layout: frame f of channel c sits at index f * channels + c.
    SampleBlock b(static_cast<size_t>(frames * channels));
    for (qint64 f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            b[f * channels + c] = value + c / 1000.0f;
    return b;
}

class PlayerTest : public ::testing::Test {
protected:
    // Connects the recorders before any OpenDevice or StartPlay, so no signal of a test is missed.
    PlayerTest() {
        VirtualSoundOutput::Options options;
        options.recordPlayed = true;
        auto output = std::make_unique<VirtualSoundOutput>(options);
        // The raw pointer is taken before the move empties the unique_ptr; it stays usable only
        // while player owns the output.
        device = output.get();
        player = std::make_unique<AudioPlayer>(std::move(output));
        QObject::connect(player.get(), &AudioPlayer::Timer,
                         [this](std::int64_t n, std::int32_t l, std::int32_t r) {
                             // Each record is stamped with the virtual clock at emission, which is
                             // what the atMs checks compare against.
                             events.push_back({Kind::Timer, device->clockMs(), n, l, r});
                         });
        QObject::connect(player.get(), &AudioPlayer::EndPlay, [this] {
            events.push_back({Kind::EndPlay, device->clockMs()});
        });
        QObject::connect(player.get(), &AudioPlayer::EndArrayPlay, [this] {
            events.push_back({Kind::EndArrayPlay, device->clockMs()});
        });
        QObject::connect(player.get(), &AudioPlayer::RequestOnLoadArray, [this] {
            events.push_back({Kind::Request, device->clockMs()});
        });
    }

    // Feeds `blocks` blocks of 200 ms on EndArrayPlay and RequestOnLoadArray, as the
    // window does; block i holds the value (i + 1) / 100.
    void feedFromSource(int blocks) {
        // The source is wired up before OpenDevice and StartPlay, and one block is queued by hand
        // right after StartPlay; later blocks come only from the two signals.
        sourceBlocks = blocks;
        const auto feed = [this] {
            if (nextBlock < sourceBlocks) {
                // Block 0 holds 0.01 on the left and 0.011 on the right; block 11 holds 0.12 and
                // 0.121.
                player->QueueSamples(makeBlock(kBlockFrames, (nextBlock + 1) / 100.0f));
                ++nextBlock;
            }
        };
        // Qt invokes slots in connection order, so the recorders connected in the constructor log
        // each signal before feed queues the next block.
        QObject::connect(player.get(), &AudioPlayer::EndArrayPlay, feed);
        QObject::connect(player.get(), &AudioPlayer::RequestOnLoadArray, feed);
        player->OpenDevice(kRate, kChannels);
        player->StartPlay();
        // This queues block 0; the request at 10 ms then brings block 1.
        feed();
    }

    // Returns the recorded events of one kind in the order they fired.
    std::vector<Event> eventsOf(Kind kind) const {
        std::vector<Event> out;
        for (const Event& e : events)
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }

    VirtualSoundOutput* device = nullptr;
    std::unique_ptr<AudioPlayer> player;
    std::vector<Event> events;
    // Number of blocks the source can give; nextBlock counts those already handed over.
    int sourceBlocks = 0;
    int nextBlock = 0;
};

TEST(PlayerFormat, FramesAndMillisecondsAtTheOpenedRate) {
    struct Case {
        int rate;
        int ms;
        Frames frames;
        std::int64_t toMsFrames;
        std::int64_t toMs;
    };
    // BufferForMs is rate * ms / 1000 and SamplesToMs is frames * 1000 / rate, both truncated:
    // 22050 Hz gives 4410 frames for 200 ms and 441 frames → 20 ms; 11025 Hz for 1 ms is 11.025 →
    // 11 frames; 2147483647 frames at 48 kHz → 44739242.6 → 44739242 ms.
    const Case cases[] = {
        {44100, 200, 8820, 44100, 1000},
        {22050, 200, 4410, 441, 20},
        {8000, 200, 1600, 7, 0}, // 0.875 ms truncates
        {11025, 1, 11, 10, 0},
        {48000, 200, 9600, 2147483647, 44739242},
        // 13 hours at 48 kHz, past 2^31 frames
        {48000, 200, 9600, 2246400000, 46800000},
    };
    // Each case uses a fresh player and its own output, so no earlier format carries over.
    for (const Case& c : cases) {
        AudioPlayer player(std::make_unique<VirtualSoundOutput>());
        player.OpenDevice(c.rate, 2);
        EXPECT_EQ(player.BufferForMs(c.ms), c.frames) << c.rate;
        EXPECT_EQ(player.SamplesToMs(c.toMsFrames), c.toMs) << c.rate;
    }
}

TEST(PlayerFormat, ImpossibleFormatThrowsAndLeavesNoDevice) {
    AudioPlayer player(std::make_unique<VirtualSoundOutput>());
    EXPECT_LT(player.DeviceStatus(), 0); // no format yet
    // Zero rate, zero channels, a negative rate and 64 channels are all refused; a failed open
    // must not leave a half-set format behind.
    for (auto [rate, channels] : {std::pair{0, 2}, {44100, 0}, {-8000, 1}, {44100, 64}}) {
        EXPECT_THROW(player.OpenDevice(rate, channels), AudioError) << rate << " " << channels;
        EXPECT_LT(player.DeviceStatus(), 0);
    }
    // Without an accepted format, queuing throws and StartPlay leaves the player stopped.
    EXPECT_THROW(player.QueueSamples(makeBlock(10, 0.1f)), AudioError);
    player.StartPlay();
    EXPECT_FALSE(player.IsPlaying());
}

TEST_F(PlayerTest, FedBlockByBlockPlaysTheWholeSourceInOrderWithoutAGap) {
    // 12 blocks of 200 ms make 2400 ms; advancing 3000 ms leaves 600 ms past the source's end.
    const int blocks = 12;
    feedFromSource(blocks);
    ASSERT_EQ(player->DeviceStatus(), AudioPlayer::kDeviceOk);
    device->advance(3000);

    const qint64 total = blocks * kBlockFrames;
    const std::vector<float>& heard = device->heard();
    ASSERT_GE(heard.size(), static_cast<size_t>(total * kChannels));
    for (qint64 f = 0; f < total; ++f) {
        // Frame f belongs to block f / 1600; for example frame 1600 is block 1, expected 0.02 on
        // the left and 0.021 on the right.
        const float expected = (f / kBlockFrames + 1) / 100.0f;
        ASSERT_FLOAT_EQ(heard[f * kChannels], expected) << "frame " << f;
        ASSERT_FLOAT_EQ(heard[f * kChannels + 1], expected + 0.001f) << "frame " << f;
    }
    // Once the source has run out, the test expects the output to carry only silence.
    for (size_t i = total * kChannels; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], 0.0f);

    EXPECT_EQ(eventsOf(Kind::EndArrayPlay).size(), static_cast<size_t>(blocks));
    // The window keeps two blocks queued: one request at the start, then one block per
    // EndArrayPlay, and the last requests only once the source has run out.
    const auto requests = eventsOf(Kind::Request);
    ASSERT_FALSE(requests.empty());
    // Block 11 is handed over at the end of block 9 (2000 ms); from the end of block 10 at 2200 ms
    // feed has nothing left, so any later request can only come from then on.
    EXPECT_EQ(requests.front().atMs, 10);
    for (size_t i = 1; i < requests.size(); ++i)
        EXPECT_GE(requests[i].atMs, 2200) << i;
}

// Timers fall on each 50 ms of virtual time; at 50 ms the count is 50 * 8000 / 1000 = 400 frames,
// and 1000 ms gives 20 timers and 8000 frames in all.
TEST_F(PlayerTest, TimerCountsHeardFramesEveryFiftyMilliseconds) {
    feedFromSource(10);
    device->advance(1000);
    const auto timers = eventsOf(Kind::Timer);
    ASSERT_EQ(timers.size(), 20u);
    for (size_t i = 0; i < timers.size(); ++i) {
        EXPECT_EQ(timers[i].atMs, 50 * qint64(i + 1));
        EXPECT_EQ(timers[i].count, timers[i].atMs * kRate / 1000);
    }
    EXPECT_EQ(player->PlayedSamples(), kRate);
}

// Three blocks are 4800 frames; EndPlay must come within 30 ms of the 600 ms mark, be the last
// event, follow a Timer reporting all 4800 frames, and close the device while the status stays
// kDeviceOk.
TEST_F(PlayerTest, EndPlayOnceAfterTheLastFrameWithAFinalTimer) {
    feedFromSource(3); // 600 ms
    device->advance(2000);
    const auto ends = eventsOf(Kind::EndPlay);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_GE(ends[0].atMs, 600);
    EXPECT_LE(ends[0].atMs, 630);
    EXPECT_EQ(events.back().kind, Kind::EndPlay);
    EXPECT_EQ(eventsOf(Kind::Timer).back().count, 3 * kBlockFrames);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_FALSE(device->isOpen());
    EXPECT_EQ(player->PlayedSamples(), 3 * kBlockFrames);
    EXPECT_EQ(player->DeviceStatus(), AudioPlayer::kDeviceOk);
}

// With an empty queue the player asks once at the first 10 ms tick and ends at the next tick,
// since nothing came.
TEST_F(PlayerTest, StartWithNothingToPlayAsksThenEnds) {
    player->OpenDevice(kRate, kChannels);
    player->StartPlay();
    device->advance(100);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Kind::Request);
    EXPECT_EQ(events[0].atMs, 10);
    EXPECT_EQ(events[1].kind, Kind::EndPlay);
    EXPECT_EQ(events[1].atMs, 20);
}

// QueueSamples and ClearQueue emit nothing while they run, and the count stays 0 until the clock
// moves; 120 ms then gives 960 frames.
TEST_F(PlayerTest, NoSignalInsideCallsAndNoneAfterStopPlay) {
    player->OpenDevice(kRate, kChannels);
    player->StartPlay();
    player->QueueSamples(makeBlock(kBlockFrames, 0.5f));
    player->ClearQueue();
    player->QueueSamples(makeBlock(kBlockFrames, 0.5f));
    EXPECT_EQ(player->PlayedSamples(), 0);
    EXPECT_TRUE(events.empty());
    device->advance(120);
    EXPECT_EQ(player->PlayedSamples(), 120 * kRate / 1000);
    player->StopPlay();
    events.clear();
    device->advance(1000);
    EXPECT_TRUE(events.empty());
    // The count keeps its value; stopping again, or before anything, does nothing.
    EXPECT_EQ(player->PlayedSamples(), 120 * kRate / 1000);
    player->StopPlay();
    // A player never opened must accept StopPlay and ClearQueue without throwing.
    AudioPlayer fresh(std::make_unique<VirtualSoundOutput>());
    fresh.StopPlay();
    fresh.ClearQueue();
}

// After 130 ms of three queued blocks, ClearQueue must empty both the player's queue and the
// device buffer and zero the count.
TEST_F(PlayerTest, ClearQueueDropsQueuedAndBufferedFramesAtOnceAndRestartsTheCount) {
    player->OpenDevice(kRate, kChannels);
    player->StartPlay();
    for (int i = 0; i < 3; ++i)
        player->QueueSamples(makeBlock(kBlockFrames, 0.25f));
    device->advance(130);
    const size_t heardBefore = device->heard().size();
    player->ClearQueue();
    EXPECT_EQ(player->PlayedSamples(), 0);
    EXPECT_EQ(player->QueuedBlocks(), 0);
    EXPECT_EQ(device->bufferedFrames(), 0);
    player->QueueSamples(makeBlock(kBlockFrames, 0.75f));
    events.clear();
    device->advance(100);

    const std::vector<float>& heard = device->heard();
    // The next 100 ms are 800 frames, or 1600 interleaved samples, all from the new 0.75 block.
    ASSERT_EQ(heard.size(), heardBefore + 100 * kRate / 1000 * kChannels);
    for (size_t i = heardBefore; i < heard.size(); i += kChannels)
        ASSERT_FLOAT_EQ(heard[i], 0.75f) << i;
    const auto timers = eventsOf(Kind::Timer);
    ASSERT_FALSE(timers.empty());
    // The first Timer after the clear counts from the clear.
    EXPECT_EQ(timers.front().count, (timers.front().atMs - 130) * kRate / 1000);
    // Blocks dropped by the clear never raise EndArrayPlay.
    EXPECT_TRUE(eventsOf(Kind::EndArrayPlay).empty());
}

TEST_F(PlayerTest, StartPlayBeginsFromAnEmptyQueueAndRestartsTheCount) {
    player->OpenDevice(kRate, kChannels);
    player->StartPlay();
    player->QueueSamples(makeBlock(kBlockFrames, 0.1f));
    device->advance(100);
    player->StopPlay();
    // Queued while stopped (a seek while paused): not played by the next run.
    player->QueueSamples(makeBlock(kBlockFrames, 0.9f));
    EXPECT_EQ(player->QueuedBlocks(), 1);
    player->StartPlay();
    // StartPlay from a stopped player drops the block queued while stopped and zeroes the count.
    EXPECT_EQ(player->QueuedBlocks(), 0);
    EXPECT_EQ(player->PlayedSamples(), 0);
    player->QueueSamples(makeBlock(kBlockFrames, 0.2f));
    const size_t heardBefore = device->heard().size();
    device->advance(150);
    for (size_t i = heardBefore; i < device->heard().size(); i += kChannels)
        ASSERT_FLOAT_EQ(device->heard()[i], 0.2f) << i;

    // StartPlay while running only restarts the count.
    player->StartPlay();
    EXPECT_EQ(player->PlayedSamples(), 0);
    device->advance(40);
    EXPECT_EQ(player->PlayedSamples(), 40 * kRate / 1000);
    EXPECT_EQ(player->QueuedBlocks(), 1);
}

// Four half blocks of 800 frames are queued; the handler stops playback from inside a Timer and no
// EndPlay may follow.
TEST_F(PlayerTest, HandlersMayStopOrClearFromInsideASignal) {
    player->OpenDevice(kRate, kChannels);
    player->StartPlay();
    for (int i = 0; i < 4; ++i)
        player->QueueSamples(makeBlock(kBlockFrames / 2, 0.3f));
    // As the window does when a Timer reaches the end of the source.
    QObject::connect(player.get(), &AudioPlayer::Timer, [this](std::int64_t count, auto, auto) {
        // 2 * 1600 / 2 = 1600 frames, reached by the Timer at 200 ms.
        if (count >= 2 * kBlockFrames / 2)
            player->StopPlay();
    });
    device->advance(1000);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_TRUE(eventsOf(Kind::EndPlay).empty());
    EXPECT_EQ(events.back().kind, Kind::Timer);
    EXPECT_EQ(events.back().count, 2 * kBlockFrames / 2);
}

// Levels are absolute peaks scaled to 32767 and rounded: 0.5 → 16384, 0.25 → 8192, 0.001 → 33,
// 0.75 → 24575, 0.1 → 3277, 0.2 → 6553, while -1.5 clips to 32767. A mono stream reports its peak
// on both sides, and with 6 channels only the first two count.
TEST_F(PlayerTest, LevelsArePeaksOfTheStretchPlayedSinceTheLastTimer) {
    struct Case {
        int channels;
        float left;
        float right;
        std::int32_t levelLeft;
        std::int32_t levelRight;
    };
    const Case cases[] = {
        {2, 0.5f, -0.25f, 16384, 8192},  {2, 1.0f, 0.0f, 32767, 0},
        {2, -1.5f, 0.001f, 32767, 33}, // clipped
        {1, -0.75f, 0.0f, 24575, 24575}, {6, 0.1f, 0.2f, 3277, 6553},
    };
    for (const Case& c : cases) {
        events.clear();
        // The fixture's player is reopened with each case's channel count and stopped at the end
        // of the loop.
        player->OpenDevice(kRate, c.channels);
        player->StartPlay();
        SampleBlock quiet(static_cast<size_t>(kBlockFrames * c.channels), 0.0f);
        SampleBlock loud = quiet;
        // A spike every 97 frames means each 400-frame Timer stretch holds at least four of them.
        for (qint64 f = 0; f < kBlockFrames; f += 97) {
            loud[f * c.channels] = c.left;
            if (c.channels > 1)
                loud[f * c.channels + 1] = c.right;
        }
        player->QueueSamples(loud);
        player->QueueSamples(quiet);
        device->advance(300);
        const auto timers = eventsOf(Kind::Timer);
        // 300 ms gives six timers; timers[1] (50–100 ms) covers only the loud block, timers[5]
        // (250–300 ms) only the quiet one.
        ASSERT_EQ(timers.size(), 6u);
        EXPECT_EQ(timers[1].left, c.levelLeft) << c.channels << " " << c.left;
        EXPECT_EQ(timers[1].right, c.levelRight) << c.channels << " " << c.right;
        EXPECT_EQ(timers[5].left, 0);
        EXPECT_EQ(timers[5].right, 0);
        player->StopPlay();
    }
}

// With no device available, the status is kNoDevice, the player stays stopped, nothing is counted
// or signalled, and StopPlay and ClearQueue are harmless.
TEST_F(PlayerTest, NoDeviceGivesNegativeStatusAndNoSignals) {
    device->setDeviceAvailable(false);
    player->OpenDevice(kRate, kChannels);
    player->StartPlay();
    EXPECT_EQ(player->DeviceStatus(), AudioPlayer::kNoDevice);
    EXPECT_FALSE(player->IsPlaying());
    player->QueueSamples(makeBlock(kBlockFrames, 0.5f));
    device->advance(500);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(player->PlayedSamples(), 0);
    player->StopPlay();
    player->ClearQueue();

    device->setDeviceAvailable(true);
    // Once the device is back, StartPlay alone opens it again.
    player->StartPlay();
    EXPECT_EQ(player->DeviceStatus(), AudioPlayer::kDeviceOk);
}

// A loss after 500 ms must keep the 4000 frames counted and raise exactly one EndPlay, with status
// kDeviceLost.
TEST_F(PlayerTest, LostDeviceEndsTheRunOnce) {
    feedFromSource(20);
    device->advance(500);
    device->loseDevice();
    events.clear();
    device->advance(500);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::EndPlay);
    EXPECT_EQ(player->DeviceStatus(), AudioPlayer::kDeviceLost);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_EQ(player->PlayedSamples(), 500 * kRate / 1000);
}

TEST_F(PlayerTest, PartialFramesAndEmptyBlocksAreIgnored) {
    player->OpenDevice(kRate, kChannels);
    player->StartPlay();
    // With two channels, an empty block and a single sample hold no whole frame and queue nothing.
    player->QueueSamples({});
    player->QueueSamples({0.5f});
    EXPECT_EQ(player->QueuedBlocks(), 0);
    // Three samples keep one frame and drop the half frame, so 30 ms later the count is 1 with one
    // EndArrayPlay.
    player->QueueSamples({0.5f, 0.5f, 0.5f}); // one frame and half of another
    EXPECT_EQ(player->QueuedBlocks(), 1);
    device->advance(30);
    EXPECT_EQ(player->PlayedSamples(), 1);
    EXPECT_EQ(eventsOf(Kind::EndArrayPlay).size(), 1u);
}

} // namespace
