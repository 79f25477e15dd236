#include "Fakes.h"
#include "app/FormMain.h"
#include "controls/QvSlider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// The window on the real components while its sound server dies and comes back. The test
// starts a server of its own (the sound library connects once per process, hence a
// program of its own), kills it while a file plays, and starts it again.
namespace {

class SoundServer {
public:
    explicit SoundServer(const QString& folder) : m_folder(folder) {}
    ~SoundServer() { stop(); }

    bool start() {
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStandardPaths::findExecutable("pulseaudio"),
                        {"--daemonize=no", "--system=false", "--exit-idle-time=-1", "-n",
                         "--load=module-null-sink", "--load=module-native-protocol-unix"});
        if (!m_process.waitForStarted())
            return false;
        return QTest::qWaitFor([&] { return QFile::exists(m_folder + "/pulse/native"); }, 10000);
    }
    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
        QFile::remove(m_folder + "/pulse/native");
    }

private:
    QString m_folder;
    QProcess m_process;
};

TEST(ServerLossWindow, APlayingSourceKeepsItsPlaceAndPlaysOnOnceTheServerIsBack) {
    if (QStandardPaths::findExecutable("pulseaudio").isEmpty() ||
        QStandardPaths::findExecutable("ffmpeg").isEmpty())
        GTEST_SKIP() << "no pulseaudio or ffmpeg program";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    qputenv("PULSE_RUNTIME_PATH", dir.filePath("pulse").toLocal8Bit());
    qunsetenv("PULSE_SERVER");
    SoundServer server(dir.path());
    if (!server.start())
        GTEST_SKIP() << "the sound server did not come up";

    const QString tone = dir.filePath("tone.mp3");
    ASSERT_EQ(
        QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=30",
                                     "-ar", "44100", "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", tone}),
        0);
    ScriptedShell shell;
    setShell(&shell);
    FormMainParts parts = FormMainParts::standard();
    parts.appFolder = dir.path();
    FormMain w(parts);
    w.show();
    w.openSource(tone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.opening(); }, 20000));
    ASSERT_TRUE(w.session().isOpen());

    QTest::mouseClick(w.CmdPausePlay, Qt::LeftButton);
    ASSERT_FALSE(w.session().paused());
    // An idle null sink may take up to 2 s to wake.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.session().position() > 44100; }, 10000));

    server.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.session().paused(); }, 5000));
    // Kept where the sound stopped, and said in the window.
    const auto lostAt = w.session().runStart();
    EXPECT_GT(lostAt, 44100 / 2);
    EXPECT_LT(lostAt, 30 * 44100);
    EXPECT_EQ(w.session().position(), lostAt);
    EXPECT_GT(w.slPosition->Value(), 0);
    EXPECT_NE(w.Label1->text(), "Current: 00:00:00");
    EXPECT_EQ(w.CmdPausePlay->text(), "Play");
    EXPECT_EQ(w.LabelStatus->text(), "The sound output was lost - press Play to try again");
    EXPECT_TRUE(shell.messages.empty());

    // Marking goes on without sound.
    QTest::mouseClick(w.CmdSelStart, Qt::LeftButton);
    EXPECT_EQ(w.session().selectionBegin(), lostAt);

    // The server comes back; the sound library takes a few seconds to notice, and each
    // Play tries again meanwhile. Playback then goes on from where it stopped.
    ASSERT_TRUE(server.start());
    QElapsedTimer waited;
    waited.start();
    while (w.session().paused() && waited.elapsed() < 15000) {
        QTest::mouseClick(w.CmdPausePlay, Qt::LeftButton);
        if (w.session().paused())
            QTest::qWait(500);
    }
    ASSERT_FALSE(w.session().paused()) << "no sound output after the server came back";
    EXPECT_EQ(w.CmdPausePlay->text(), "Pause");
    EXPECT_FALSE(w.LabelStatus->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.session().position() > lostAt + 22050; }, 10000));
    EXPECT_LT(w.session().position(), lostAt + 10 * 44100);
    EXPECT_TRUE(shell.messages.empty());
    QTest::mouseClick(w.CmdPausePlay, Qt::LeftButton);
    setShell(nullptr);
}

} // namespace
