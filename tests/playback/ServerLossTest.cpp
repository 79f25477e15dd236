/*
 * Starts a private pulseaudio with a null sink in a temporary runtime directory and plays a 440 Hz
 * tone through AudioPlayer, fed one 200 ms block per EndArrayPlay or RequestOnLoadArray. After 2.5
 * s of playing, the server is killed and the test expects exactly one EndPlay, status kDeviceLost
 * and a stopped player, with no second EndPlay 200 ms later. A restart afterwards must fail with a
 * negative status. The test skips when no pulseaudio program is found or its socket does not
 * appear within 10 s.
 */
#include "audio/playback/AudioPlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

// A sound server that dies while the player plays: this test starts a server of its own
// (the sound library connects once per process, hence a program of its own) and kills it.
namespace {

// Processes events until stop turns true or ms have passed.
void runEvents(int ms, const bool& stop) {
    QElapsedTimer wait;
    wait.start();
    while (!stop && wait.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

TEST(ServerLoss, KilledServerEndsThePlayOnceAndLeavesNoDevice) {
    const QString pulseaudio = QStandardPaths::findExecutable("pulseaudio");
    if (pulseaudio.isEmpty())
        GTEST_SKIP() << "no pulseaudio program";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    qputenv("PULSE_RUNTIME_PATH", dir.filePath("pulse").toLocal8Bit());
    // So that a server named in the environment is not used instead of this one.
    qunsetenv("PULSE_SERVER");

    QProcess server;
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start(pulseaudio, {"--daemonize=no", "--system=false", "--exit-idle-time=-1", "-n",
                              "--load=module-null-sink", "--load=module-native-protocol-unix"});
    ASSERT_TRUE(server.waitForStarted());
    const bool never = false;
    QElapsedTimer wait;
    wait.start();
    // Waits for the server's native socket file in the runtime path.
    while (!QFile::exists(dir.filePath("pulse/native")) && wait.elapsed() < 10000)
        runEvents(20, never);
    if (!QFile::exists(dir.filePath("pulse/native"))) {
        server.kill();
        server.waitForFinished();
        GTEST_SKIP() << "the sound server did not come up";
    }

    AudioPlayer player;
    const int rate = 44100;
    player.OpenDevice(rate, 2);
    qint64 made = 0;
    const auto feed = [&] {
        // Each block is 200 ms of frames; made runs on across blocks so the sine carries on
        // without a break.
        SampleBlock block(static_cast<size_t>(player.BufferForMs(200)) * 2);
        for (size_t i = 0; i < block.size(); i += 2, ++made)
            block[i] = block[i + 1] =
                0.3f * float(std::sin(2 * std::numbers::pi * 440 * double(made) / rate));
        player.QueueSamples(block);
    };
    int endPlays = 0;
    bool ended = false;
    QObject::connect(&player, &AudioPlayer::EndArrayPlay, feed);
    QObject::connect(&player, &AudioPlayer::RequestOnLoadArray, feed);
    QObject::connect(&player, &AudioPlayer::EndPlay, [&] {
        ++endPlays;
        ended = true;
    });
    player.StartPlay();
    ASSERT_EQ(player.DeviceStatus(), AudioPlayer::kDeviceOk);
    feed();
    runEvents(2500, ended); // an idle null sink may take up to 2 s to wake
    // Playback must still be running when the server is killed.
    ASSERT_FALSE(ended);

    server.kill();
    server.waitForFinished();
    runEvents(5000, ended);
    EXPECT_EQ(endPlays, 1);
    EXPECT_EQ(player.DeviceStatus(), AudioPlayer::kDeviceLost);
    EXPECT_FALSE(player.IsPlaying());
    // A further 200 ms checks that the loss raised only one EndPlay.
    runEvents(200, never);
    EXPECT_EQ(endPlays, 1);

    player.StopPlay();
    // With the server gone, a new run cannot open the device.
    player.StartPlay();
    EXPECT_LT(player.DeviceStatus(), 0);
    EXPECT_FALSE(player.IsPlaying());
}

} // namespace
