#include "Fakes.h"
#include "app/FormMain.h"
#include "app/PartsSaveDialog.h"
#include "audio/components/AudioFile.h"
#include "audio/components/AudioInformation.h"
#include "audio/playback/AudioPlayer.h"
#include "audio/playback/VirtualSoundOutput.h"
#include "controls/QvSlider.h"
#include "controls/XP_ProgressBar.h"
#include "session/SessionParts.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

// Cuts from the window on the real audio-file and tag components (the sound goes to a
// virtual output), checked with an independent decoder and tag reader: ffmpeg/ffprobe.
namespace {

QByteArray run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120000);
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << " " << arguments.join(' ').toStdString()
                                     << "\n"
                                     << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

int sampleRateOf(const QString& path) {
    return run("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=sample_rate",
                           "-of", "csv=p=0", path})
        .trimmed()
        .toInt();
}

// Frames an independent decoder gets out of the file, at the file's own rate. ffmpeg's
// WMA decoder drops two codec frames at the start where one is priming; told to leave
// the skipping to its caller it decodes them all, and the priming (2048 frames at the
// 44.1 kHz of these outputs) is taken off here.
qint64 decodedFrames(const QString& path) {
    const bool wma = path.endsWith(".wma");
    QStringList args{"-v", "error"};
    if (wma)
        args << "-flags2"
             << "+skip_manual";
    args << "-i" << path << "-f"
         << "s16le"
         << "-ac"
         << "1"
         << "-";
    const qint64 frames = run("ffmpeg", args).size() / 2;
    return wma ? frames - 2048 : frames;
}

// The file's tags as ffprobe reads them, keys in lower case (container and stream).
QMap<QString, QString> tagsOf(const QString& path) {
    const QJsonObject root =
        QJsonDocument::fromJson(
            run("ffprobe", {"-v", "error", "-show_entries", "format_tags:stream_tags", "-of", "json", path}))
            .object();
    QMap<QString, QString> tags;
    const auto take = [&](const QJsonObject& object) {
        for (auto it = object.begin(); it != object.end(); ++it)
            tags.insert(it.key().toLower(), it.value().toString());
    };
    take(root.value("format").toObject().value("tags").toObject());
    for (const auto& stream : root.value("streams").toArray())
        take(stream.toObject().value("tags").toObject());
    return tags;
}

class RealCutTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        source = dir.filePath("talk.mp3");
        run("ffmpeg", {"-v",
                       "error",
                       "-f",
                       "lavfi",
                       "-i",
                       "sine=frequency=440:duration=10",
                       "-ar",
                       "44100",
                       "-ac",
                       "2",
                       "-c:a",
                       "libmp3lame",
                       "-b:a",
                       "128k",
                       "-id3v2_version",
                       "3",
                       "-metadata",
                       QString::fromUtf8("title=Café Ünïcødé 日本"),
                       "-metadata",
                       "artist=The Testers",
                       "-metadata",
                       "album=Window Cuts",
                       "-metadata",
                       "date=2021",
                       "-metadata",
                       "track=7",
                       "-metadata",
                       "genre=Rock",
                       "-metadata",
                       "comment=made for a test",
                       source});
        setShell(&shell);
        FormMainParts parts;
        parts.newAudioFile = [] { return std::make_unique<AudioFile>(); };
        parts.newAudioInformation = [] { return std::make_unique<AudioInformation>(); };
        parts.newAudioPlayer = [] {
            return std::make_unique<AudioPlayer>(std::make_unique<VirtualSoundOutput>());
        };
        parts.appFolder = dir.path();
        parts.partsStoreFolder = dir.filePath("parts");
        form = std::make_unique<FormMain>(std::move(parts));
        form->show();
        shell.openAnswers.push_back(source);
        QTest::mouseClick(form->CmdOpen, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !form->opening(); }, 20000));
        ASSERT_TRUE(form->session().isOpen());
        ASSERT_EQ(form->session().length(), 441000);
    }
    void TearDown() override {
        form.reset();
        setShell(nullptr);
    }

    // Runs the event loop until the cut started from the window has ended.
    bool cutEnds() {
        return QTest::qWaitFor([this] { return !form->session().cutRunning(); }, 60000);
    }

    // Moves the thumb to `value` with the keyboard (the release seeks), then marks.
    void markAt(int value, QPushButton* button) {
        form->slPosition->setFocus();
        form->slPosition->setValue(value);
        QTest::keyClick(form->slPosition, Qt::Key_Up); // changes nothing; its release seeks
        QTest::mouseClick(button, Qt::LeftButton);
    }

    QTemporaryDir dir;
    QString source;
    ScriptedShell shell;
    std::unique_ptr<FormMain> form;
};

TEST_F(RealCutTest, EachFormatHoldsTheSelectionAndTheTags) {
    markAt(100, form->CmdSelStart);
    markAt(350, form->CmdSelStop);
    ASSERT_EQ(form->session().selectionBegin(), 44100);
    ASSERT_EQ(form->session().selectionEnd(), 154350);

    const struct {
        int index;
        const char* name;
        qint64 tolerance; // frames at the output's rate
    } formats[] = {
        {0, "cut.mp3", 0},  {1, "cut.wma", 2048}, // ASF keeps no length: up to one codec frame more
        {2, "cut.ogg", 0},  {3, "cut.wav", 0},    {4, "cut.flac", 0},
        {5, "cut.opus", 0}, {6, "cut.m4a", 1024}, // the ffmpeg tool plays the last AAC frame whole
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        form->ComboFormat->setCurrentIndex(form->ComboFormat->findData(f.index));
        const QString output = dir.filePath(f.name);
        shell.messages.clear();
        shell.saveAnswers.push_back(output);
        QTest::mouseClick(form->CmdCut, Qt::LeftButton);
        ASSERT_TRUE(cutEnds());
        ASSERT_EQ(shell.messages.size(), 1u);
        EXPECT_EQ(shell.messages[0].text, "Saved - " + output);

        const int rate = sampleRateOf(output);
        ASSERT_GT(rate, 0);
        const qint64 expected = qint64(rate) * 5 / 2;
        const qint64 frames = decodedFrames(output);
        EXPECT_GE(frames, expected);
        EXPECT_LE(frames, expected + f.tolerance);

        const QMap<QString, QString> tags = tagsOf(output);
        EXPECT_EQ(tags.value("title"), QString::fromUtf8("Café Ünïcødé 日本"));
        EXPECT_EQ(tags.value("artist"), "The Testers");
        EXPECT_EQ(tags.value("album"), "Window Cuts");
    }
    EXPECT_EQ(form->session().cutCount(), 8);
}

TEST_F(RealCutTest, ReplacesAChosenFileAndKeepsItWhenCancelled) {
    markAt(100, form->CmdSelStart);
    markAt(900, form->CmdSelStop);
    form->ComboFormat->setCurrentIndex(3);
    const QString output = dir.filePath("existing.wav");
    QFile existing(output);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    existing.close();

    // Cancelled after the first block: the old file stays. Asked from the worker's own
    // report of that block (a direct call on its thread), so that it lands before the
    // next block whatever the speed of the machine.
    const auto cancelling =
        QObject::connect(form.get(), &FormMain::CutProgress, [&](int) { form->CmdCancel_Click(); });
    shell.saveAnswers.push_back(output);
    QTest::mouseClick(form->CmdCut, Qt::LeftButton);
    ASSERT_TRUE(cutEnds());
    QObject::disconnect(cancelling);
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(QFileInfo(output).size(), 3);
    EXPECT_EQ(form->LabelStatus->text(), "Cancelled, nothing was saved");

    // Confirmed: replaced by the cut.
    shell.saveAnswers.push_back(output);
    QTest::mouseClick(form->CmdCut, Qt::LeftButton);
    ASSERT_TRUE(cutEnds());
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(decodedFrames(output), 352800);
}

} // namespace

namespace {

// The last item copies the source's own frames: the summary says what is written,
// Config has nothing to set, the save dialog offers the source's format, and the copy
// opens again in the window with exactly the marked length.
TEST_F(RealCutTest, LosslessCopyOfAnMp3OpensAgainWithTheMarkedLength) {
    markAt(100, form->CmdSelStart);
    markAt(350, form->CmdSelStop);
    const int item = form->ComboFormat->findData(7);
    ASSERT_EQ(item, form->ComboFormat->count() - 1);
    EXPECT_EQ(form->ComboFormat->itemText(item), "Lossless (as source)");
    form->ComboFormat->setCurrentIndex(item);
    EXPECT_EQ(form->LabelFomartStr->text(), "MP3 128 kbps, 44,100 Hz, Stereo: copied, no re-encoding");
    EXPECT_FALSE(form->CmdSet->isEnabled());

    const QString output = dir.filePath("copy.mp3");
    shell.saveAnswers.push_back(output);
    QTest::mouseClick(form->CmdCut, Qt::LeftButton);
    ASSERT_TRUE(cutEnds());
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].text, "Saved - " + output);
    ASSERT_EQ(shell.saveRequests.size(), 1u);
    EXPECT_EQ(shell.saveRequests[0].filter, "MPEG Audio files (*.mp3)");
    EXPECT_TRUE(shell.saveRequests[0].proposedPath.endsWith("talk - 1.mp3"));
    EXPECT_FALSE(form->CmdSet->isEnabled()) << "still nothing to set after the cut";
    EXPECT_EQ(decodedFrames(output), 154350 - 44100);
    EXPECT_EQ(tagsOf(output).value("artist"), "The Testers");

    shell.openAnswers.push_back(output);
    QTest::mouseClick(form->CmdOpen, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->opening(); }, 20000));
    ASSERT_TRUE(form->session().isOpen());
    EXPECT_EQ(form->session().length(), 154350 - 44100);
}

// "Save parts…" with the dialog answered: the folder and the template typed in, Save.
class SavePartsTest : public RealCutTest {
protected:
    void save(const QString& folder, const QString& pattern) {
        QTimer::singleShot(0, [folder, pattern] {
            auto* dialog = qobject_cast<PartsSaveDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->TextFolder->setText(folder);
            dialog->ComboTemplate->setEditText(pattern);
            dialog->accept();
        });
        QTest::mouseClick(form->findChild<QPushButton*>("CmdSaveParts"), Qt::LeftButton);
    }
    QStringList filesIn(const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
};

TEST_F(SavePartsTest, LosslessPartsPlayTheSourceWithoutAGapAndCarryTheirOwnTitles) {
    SessionParts& parts = form->parts();
    parts.add(0, 100000, "One");
    parts.add(100000, 300000);
    parts.add(300000, 441000, "Three");
    form->ComboFormat->setCurrentIndex(form->ComboFormat->findData(7));
    const QString out = dir.filePath("out");
    save(out, "{n:02} - {title}.{ext}");
    ASSERT_TRUE(cutEnds());
    const QStringList names{"01 - One.mp3", "02 - Part 2.mp3", "03 - Three.mp3"};
    EXPECT_EQ(filesIn(out), names);
    ASSERT_EQ(shell.questions.size(), 1U);
    EXPECT_EQ(shell.questions[0].text, "Saved 3 parts to " + QDir(out).absolutePath());
    EXPECT_EQ(shell.questions[0].icon, QMessageBox::Information);

    const auto decoded = [](const QString& path) {
        return run("ffmpeg", {"-v", "error", "-i", path, "-f", "s16le", "-"});
    };
    QByteArray joined;
    const qint64 lengths[] = {100000, 200000, 141000};
    for (int i = 0; i < 3; ++i) {
        const QByteArray part = decoded(QDir(out).filePath(names[i]));
        EXPECT_EQ(part.size() / 4, lengths[i]) << names[i].toStdString();
        joined += part;
    }
    EXPECT_TRUE(joined == decoded(source)) << "the parts one after another are the source";
    const auto tags = tagsOf(QDir(out).filePath(names[0]));
    EXPECT_EQ(tags.value("title"), "One");
    EXPECT_EQ(tags.value("artist"), "The Testers");
    EXPECT_TRUE(tags.value("track").startsWith("1")) << tags.value("track").toStdString();
}

TEST_F(SavePartsTest, NamesTakenAreAskedOnceAndCancelLeavesNothing) {
    SessionParts& parts = form->parts();
    parts.add(0, 200000);
    parts.add(200000, 441000);
    form->ComboFormat->setCurrentIndex(form->ComboFormat->findData(3)); // WAV
    const QString out = dir.filePath("taken");
    QDir().mkpath(out);
    for (const char* name : {"talk - 01.wav", "talk - 02.wav"}) {
        QFile file(QDir(out).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mine");
    }
    // No: nothing is written and the files stay.
    save(out, "{source} - {n:02}.{ext}");
    EXPECT_FALSE(form->session().cutRunning());
    ASSERT_EQ(shell.questions.size(), 1U);
    EXPECT_TRUE(shell.questions[0].text.startsWith("2 of the names exist"))
        << shell.questions[0].text.toStdString();
    EXPECT_EQ(QFileInfo(QDir(out).filePath("talk - 01.wav")).size(), 4);

    // Yes, and then Cancel as soon as it runs: still nothing of the parts, and the
    // files that were there are as they were.
    shell.askAnswers.push_back(true);
    save(out, "{source} - {n:02}.{ext}");
    EXPECT_EQ(shell.questions.size(), 2U);
    EXPECT_TRUE(form->session().cutRunning());
    QTest::mouseClick(form->CmdCancel, Qt::LeftButton);
    ASSERT_TRUE(cutEnds());
    EXPECT_EQ(filesIn(out), (QStringList{"talk - 01.wav", "talk - 02.wav"}));
    EXPECT_EQ(QFileInfo(QDir(out).filePath("talk - 02.wav")).size(), 4);
    EXPECT_EQ(form->session().notice(), EditSession::Notice::CutCancelled);

    // Yes, to the end: both replaced by the parts.
    shell.askAnswers.push_back(true);
    save(out, "{source} - {n:02}.{ext}");
    ASSERT_TRUE(cutEnds());
    EXPECT_EQ(decodedFrames(QDir(out).filePath("talk - 02.wav")), 241000);
    EXPECT_EQ(filesIn(out).size(), 2);
}

} // namespace
