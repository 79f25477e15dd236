#include "audio/playback/AudioPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

// Real sound through QAudioSink. scripts/test starts a headless sound server with a
// null sink and sets SONDAVO_SOUND_SERVER; without it, the same test points the sound
// library at a server that does not exist and checks the no-device path.
namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kToneMs = 2000;

bool haveSoundServer() {
    return qEnvironmentVariableIsSet("SONDAVO_SOUND_SERVER");
}

// Runs the event loop until `done` or `ms` have passed.
void runEventsUntil(const bool& done, int ms) {
    QElapsedTimer wait;
    wait.start();
    while (!done && wait.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

struct TimerReport {
    qint64 wallMs;
    std::int64_t count;
};

TEST(RealSound, TwoSecondToneTracksTheWallClock) {
    QTemporaryDir scratch;
    if (!haveSoundServer()) {
        ASSERT_TRUE(scratch.isValid());
        const QString config = scratch.filePath("client.conf");
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("autospawn = no\n");
        file.close();
        qputenv("PULSE_CLIENTCONFIG", config.toLocal8Bit());
        qputenv("PULSE_SERVER", ("unix:" + scratch.filePath("no-server")).toLocal8Bit());
    }

    AudioPlayer player;
    player.OpenDevice(kRate, kChannels);
    const Frames blockFrames = player.BufferForMs(200);
    const qint64 total = qint64(kRate) * kToneMs / 1000;

    qint64 made = 0;
    const auto feed = [&] {
        const qint64 frames = std::min<qint64>(blockFrames, total - made);
        if (frames <= 0)
            return;
        SampleBlock block(static_cast<size_t>(frames * kChannels));
        for (qint64 f = 0; f < frames; ++f) {
            const float v = 0.5f * std::sin(2 * std::numbers::pi * 440 * double(made + f) / kRate);
            block[f * kChannels] = v;
            block[f * kChannels + 1] = -v;
        }
        made += frames;
        player.QueueSamples(block);
    };

    player.StartPlay();
    if (!haveSoundServer()) {
        EXPECT_LT(player.DeviceStatus(), 0);
        EXPECT_FALSE(player.IsPlaying());
        int raised = 0;
        for (auto signal :
             {&AudioPlayer::EndPlay, &AudioPlayer::EndArrayPlay, &AudioPlayer::RequestOnLoadArray})
            QObject::connect(&player, signal, [&] { ++raised; });
        QObject::connect(&player, &AudioPlayer::Timer, [&] { ++raised; });
        feed();
        const bool never = false;
        runEventsUntil(never, 300);
        EXPECT_EQ(raised, 0);
        player.StopPlay();
        return;
    }
    ASSERT_EQ(player.DeviceStatus(), AudioPlayer::kDeviceOk);
    // Start, seek and stop a few times first, as a user does, also in another format:
    // each restart of the stream must get a full device buffer again.
    const bool never = false;
    for (int i = 0; i < 6; ++i) {
        if (i == 2)
            player.OpenDevice(22050, 1);
        if (i == 4)
            player.OpenDevice(kRate, kChannels);
        player.QueueSamples(SampleBlock(size_t(blockFrames) * kChannels, 0.0f));
        runEventsUntil(never, 30);
        player.ClearQueue();
        player.QueueSamples(SampleBlock(size_t(blockFrames) * kChannels, 0.0f));
        runEventsUntil(never, 30);
        player.StopPlay();
        player.StartPlay();
        ASSERT_EQ(player.DeviceStatus(), AudioPlayer::kDeviceOk);
    }
    player.StopPlay();

    QElapsedTimer wall;
    std::vector<TimerReport> timers;
    std::vector<int> queuedAtBlockEnd;
    int endPlays = 0;
    qint64 endPlayMs = -1;
    bool done = false;
    QObject::connect(&player, &AudioPlayer::Timer, [&](std::int64_t count, std::int32_t, std::int32_t) {
        timers.push_back({wall.elapsed(), count});
    });
    QObject::connect(&player, &AudioPlayer::EndArrayPlay, [&] {
        queuedAtBlockEnd.push_back(player.QueuedBlocks());
        feed();
    });
    QObject::connect(&player, &AudioPlayer::RequestOnLoadArray, feed);
    QObject::connect(&player, &AudioPlayer::EndPlay, [&] {
        ++endPlays;
        endPlayMs = wall.elapsed();
        done = true;
    });
    wall.start();
    player.StartPlay();
    ASSERT_EQ(player.DeviceStatus(), AudioPlayer::kDeviceOk);
    feed();
    runEventsUntil(done, kToneMs + 5000);

    ASSERT_EQ(endPlays, 1);
    EXPECT_EQ(player.PlayedSamples(), total);
    EXPECT_FALSE(player.IsPlaying());
    // The queue never ran dry before the tone's end: at each block's end but the last
    // one the next block was already waiting.
    ASSERT_EQ(queuedAtBlockEnd.size(), size_t((total + blockFrames - 1) / blockFrames));
    for (size_t i = 0; i + 1 < queuedAtBlockEnd.size(); ++i)
        EXPECT_GE(queuedAtBlockEnd[i], 1) << "block " << i;

    // Position against the wall clock: the lag of the reported position behind the time
    // since StartPlay stays within 100 ms over the whole tone (a gap or a wrong rate would
    // widen it), and the output started at once.
    std::vector<qint64> lag;
    for (const TimerReport& t : timers)
        if (t.count > 0 && t.count < total)
            lag.push_back(t.wallMs - qint64(t.count) * 1000 / kRate);
    ASSERT_GE(lag.size(), size_t(kToneMs / AudioPlayer::kTimerMs / 2));
    const auto [lo, hi] = std::minmax_element(lag.begin(), lag.end());
    std::printf("lag behind the wall clock from %lld to %lld ms; EndPlay at %lld ms\n",
                static_cast<long long>(*lo), static_cast<long long>(*hi), static_cast<long long>(endPlayMs));
    EXPECT_LE(*hi - *lo, 100);
    if (*hi - *lo > 100)
        for (const TimerReport& t : timers)
            std::printf("at %lld ms: %lld frames\n", static_cast<long long>(t.wallMs),
                        static_cast<long long>(t.count));
    EXPECT_LT(*lo, 500);
    EXPECT_GE(*lo, -2); // whole-millisecond rounding on both sides
    EXPECT_GE(timers.back().count, total - blockFrames / 4);
    EXPECT_GE(endPlayMs, kToneMs);
}

} // namespace
