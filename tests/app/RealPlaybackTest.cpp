#include "Fakes.h"
#include "app/FormMain.h"
#include "controls/QvSlider.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// The window on the real components: a real file, decoded and played through the sound
// server that scripts/test starts (a headless null sink; it then sets
// SONDAVO_SOUND_SERVER). Without that server the sound library is pointed at one that
// does not exist, and the window must open the file all the same and say that there is
// no sound.
namespace {

bool haveSoundServer() {
    return qEnvironmentVariableIsSet("SONDAVO_SOUND_SERVER");
}

TEST(RealPlayback, ARealFilePlaysAndTheCurrentTimeAdvances) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    if (!haveSoundServer()) {
        const QString config = dir.filePath("client.conf");
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("autospawn = no\n");
        file.close();
        qputenv("PULSE_CLIENTCONFIG", config.toLocal8Bit());
        qputenv("PULSE_SERVER", ("unix:" + dir.filePath("no-server")).toLocal8Bit());
    }
    const QString tone = dir.filePath("tone.mp3");
    ASSERT_EQ(
        QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=3",
                                     "-ar", "44100", "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", tone}),
        0);

    ScriptedShell shell;
    setShell(&shell);
    FormMainParts parts = FormMainParts::standard();
    parts.appFolder = dir.path();
    FormMain w(parts);
    w.show();
    shell.openAnswers.push_back(tone);
    QTest::mouseClick(w.CmdOpen, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.opening(); }, 20000));

    EXPECT_TRUE(shell.messages.empty());
    EXPECT_FALSE(w.LabelFormatSource->text().isEmpty());
    EXPECT_TRUE(w.CmdPausePlay->isEnabled());
    if (!haveSoundServer()) {
        // Open all the same, paused at the start, saying why nothing sounds.
        EXPECT_TRUE(w.session().isOpen());
        EXPECT_EQ(w.LabelTime->text(), "00:00:03");
        EXPECT_EQ(w.CmdPausePlay->text(), "Play");
        EXPECT_EQ(w.LabelStatus->text(), "No sound output - press Play to try again");
        QTest::mouseClick(w.CmdPausePlay, Qt::LeftButton);
        EXPECT_TRUE(w.session().paused());
        EXPECT_EQ(w.CmdPausePlay->text(), "Play");
        EXPECT_TRUE(shell.messages.empty());
        setShell(nullptr);
        return;
    }
    ASSERT_TRUE(w.session().isOpen());
    EXPECT_EQ(w.LabelFileName->text(), tone);
    EXPECT_EQ(w.LabelTime->text(), "00:00:03");
    EXPECT_EQ(w.Label1->text(), "Current: 00:00:00.000");

    QTest::mouseClick(w.CmdPausePlay, Qt::LeftButton);
    EXPECT_EQ(w.CmdPausePlay->text(), "Pause");
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.session().position() > 44100; }, 10000));
    EXPECT_NE(w.Label1->text(), "Current: 00:00:00.000");
    EXPECT_GT(w.slPosition->Value(), 0);

    // Played to its end, the source pauses there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.session().paused(); }, 10000));
    EXPECT_EQ(w.CmdPausePlay->text(), "Play");
    EXPECT_EQ(w.Label1->text(), "Current: 00:00:03.000");
    EXPECT_TRUE(shell.messages.empty());
    setShell(nullptr);
}

} // namespace
