/*
 * Window tests for the cut command. Each test opens a 10-second source in a fresh window, marks a
 * selection, and clicks Cut with the scripted shell answering the save dialog. It then checks the
 * written file, the tags, the messages, and the window's state during and after the cut. The
 * fixture's gate can hold the cut's worker thread before a chosen read, through the library's
 * beforeRead hook. While the worker is held, a test can inspect the locked window, cancel, or
 * close it, then release the worker. Output sizes are counted in frames of two floats.
 */
#include "WindowFixture.h"
#include "app/WindowPieces.h"
#include "controls/XP_ProgressBar.h"
#include "output/EdgeFade.h"
#include "settings/core/PublicSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// One frame is 2 × 4 = 8 bytes, so a 110250-frame selection is 882000 bytes.
constexpr qint64 kBytesPerFrame = 2 * sizeof(float); // the fakes write stereo floats

class CutTest : public WindowTest {
public:
    void SetUp() override {
        WindowTest::SetUp();
        makeWindow();
        // Some tests replace `source` later, such as when it is deleted and re-added.
        source = openSeconds(10);
    }

    // A band on the slider with the given sample positions.
    void select(double begin, double end, int beginValue = 100, int endValue = 350) {
        // The slider values only place the thumb so a band is drawn. The sample positions given to
        // seek are what the selection buttons record, and the end is marked before the begin.
        form->slPosition->setValue(endValue);
        form->session().seek(std::llround(end));
        click(form->CmdSelStop);
        form->slPosition->setValue(beginValue);
        form->session().seek(std::llround(begin));
        click(form->CmdSelStart);
        // An ASSERT in a helper returns only from the helper; the calling test goes on.
        ASSERT_TRUE(form->CmdCut->isEnabled());
    }

    // Clicks "Cut  " with the save dialog answering `path`, and waits for the cut to end.
    void cut(const QString& path) {
        startCut(path);
        waitForCut();
    }
    // Clicks "Cut  " with the save dialog answering `path`; the cut runs on.
    void startCut(const QString& path) {
        // The shell hands queued answers to save dialogs in order. The test with cut("") shows
        // that an empty answer starts no cut.
        shell.saveAnswers.push_back(path);
        click(form->CmdCut);
    }

    // The reference dynamic_cast throws std::bad_cast if the window holds a writer of another
    // type.
    FakeAudioFile& writer() { return dynamic_cast<FakeAudioFile&>(*form->FileW); }
    FakeAudioInformation& information() {
        return dynamic_cast<FakeAudioInformation&>(*form->AudioInformation);
    }

    // Runs `action` on the cut's worker before its `block`th read (counted from 1).
    void beforeBlock(int block, std::function<void()> action) {
        // Each call replaces the hook with a fresh lambda whose own `reads` counter starts at 0.
        library.beforeRead = [block, action, reads = 0](Frames) mutable {
            // Reads on the window's thread are playback's.
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                return;
            // The action runs once, at exactly the `block`th worker read. For example, block 2
            // runs it after one block has been copied.
            if (++reads == block)
                action();
        };
    }

    // Holds the cut's worker before its `block`th read until release(), or until the cut
    // is asked to stop; the window's thread meanwhile runs on.
    void holdBeforeBlock(int block) {
        beforeBlock(block, [this] {
            std::unique_lock lock(gate.mutex);
            gate.held = true;
            // Waiting in 5 ms slices rather than only on `changed` lets a cancel request end the
            // hold, because a cancel does not notify this condition variable.
            while (!gate.open && !form->cutCancelRequested())
                gate.changed.wait_for(lock, std::chrono::milliseconds(5));
        });
    }
    bool waitUntilHeld() {
        // qWaitFor keeps the event loop running for up to 10 seconds, so the window's thread goes
        // on while the worker reaches the hold.
        return QTest::qWaitFor(
            [this] {
                std::lock_guard lock(gate.mutex);
                return gate.held;
            },
            10000);
    }
    void release() {
        {
            // `open` is set under the mutex and notified after the lock is released, so the
            // waiting worker sees it on waking.
            std::lock_guard lock(gate.mutex);
            gate.open = true;
        }
        gate.changed.notify_all();
    }

    // Shared by the test thread and the cut's worker; `mutex` guards `held` and `open`.
    struct {
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        bool open = false;
    } gate;
    QString source;
};

TEST_F(CutTest, SavesExactlyTheSelectionWithItsTagsAndReportsIt) {
    // At 44100 Hz these are 1 s and 3.5 s, so 154350 − 44100 = 110250 frames.
    select(44100, 154350); // 2.5 s from 1 s
    const QString output = dir.filePath("part.mp3");
    cut(output);

    ASSERT_EQ(shell.saveRequests.size(), 1u);
    // The proposed name is the source's base name with a counter and the chosen format's
    // extension.
    EXPECT_EQ(shell.saveRequests[0].proposedPath, dir.filePath("source - 1.mp3"));
    EXPECT_EQ(shell.saveRequests[0].filter, "MPEG Audio files (*.mp3)");
    EXPECT_EQ(shell.saveRequests[0].defaultSuffix, "mp3");

    EXPECT_EQ(QFileInfo(output).size(), 110250 * kBytesPerFrame);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].text, "Saved - " + output);
    EXPECT_EQ(shell.messages[0].title, "Sondavo");
    EXPECT_EQ(shell.messages[0].icon, QMessageBox::NoIcon);
    // The tags went into the cut's file before it took the output's name.
    ASSERT_EQ(information().writes.size(), 1);
    // The tags were written to a temporary file in the output's folder whose name starts
    // ".part.part-". That file is gone once it took the output's name.
    const QFileInfo tagged(information().writes[0]);
    EXPECT_EQ(tagged.absolutePath(), QFileInfo(output).absolutePath());
    EXPECT_TRUE(tagged.fileName().startsWith(".part.part-")) << tagged.fileName().toStdString();
    EXPECT_FALSE(tagged.exists());
    EXPECT_EQ(form->OutputPath, output);
    // The count starts at 1 and numbers the next proposal, so after one cut it is 2, and the next
    // dialog proposes "source - 2".
    EXPECT_EQ(form->session().cutCount(), 2);
    EXPECT_FALSE(form->session().cutRunning());
    EXPECT_EQ(form->windowTitle(), " Sondavo");
    EXPECT_EQ(form->ProgressConvert->Value(), 0);
    // No scratch file for MP3: the writer wrote only the output (through its temporary).
    EXPECT_EQ(writer().writePaths.size(), 1u);

    // The next proposal counts on.
    cut("");
    EXPECT_EQ(shell.saveRequests.back().proposedPath, dir.filePath("source - 2.mp3"));
}

TEST_F(CutTest, WindowIsLockedWhileCuttingAndRestoredAfter) {
    select(44100, 154350);
    struct Seen {
        bool taken = false;
        QString caption;
        std::map<std::string, bool> visible, enabled;
        bool cancelFocused = false;
        bool hourglass = false;
    } seen;
    // Held before the second read, the worker is mid-copy, with one block written, while the
    // window's state is recorded.
    holdBeforeBlock(2);
    startCut(dir.filePath("part.wav"));
    ASSERT_TRUE(waitUntilHeld());
    {
        seen.taken = true;
        seen.caption = form->windowTitle();
        for (QWidget* w : std::initializer_list<QWidget*>{
                 form->CmdOpen, form->CmdPausePlay, form->CmdSelStart, form->CmdSelStop, form->CmdPreview,
                 form->CmdCut, form->CmdCancel, form->CmdHelp, form->CmdAbout, form->CmdSet, form->CmdB,
                 form->CmdF, form->CmdBB, form->CmdFF, form->ComboFormat, form->Check1, form->slPosition}) {
            seen.visible[w->objectName().toStdString()] = w->isVisible();
            seen.enabled[w->objectName().toStdString()] = w->isEnabled();
        }
        // The window's focus, whether or not the window is active yet.
        seen.cancelFocused = form->focusWidget() == form->CmdCancel;
        seen.hourglass =
            QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    }
    // The window's thread is free meanwhile: the player's events and the slider go on.
    const QString before = form->Label1->text();
    // slPosition_Click is called after moving the slider to seek as a click would. A new Label1
    // text shows the window's thread still serves it while the worker waits.
    form->slPosition->setValue(500);
    form->slPosition_Click();
    EXPECT_NE(form->Label1->text(), before);
    // Without release the worker would stay held until a cancel.
    release();
    waitForCut();

    ASSERT_TRUE(seen.taken);
    EXPECT_EQ(seen.caption, " Processing, please wait...");
    for (const char* hidden :
         {"CmdOpen", "CmdPausePlay", "CmdSelStart", "CmdSelStop", "CmdPreview", "CmdCut"})
        EXPECT_FALSE(seen.visible[hidden]) << hidden;
    EXPECT_TRUE(seen.visible["CmdCancel"]);
    EXPECT_TRUE(seen.cancelFocused);
    for (const char* off :
         {"CmdHelp", "CmdAbout", "CmdSet", "CmdB", "CmdF", "CmdBB", "CmdFF", "ComboFormat", "Check1"})
        EXPECT_FALSE(seen.enabled[off]) << off;
    // The slider alone among the listed controls stays enabled during the cut.
    EXPECT_TRUE(seen.enabled["slPosition"]);
    EXPECT_TRUE(seen.hourglass);

    EXPECT_EQ(form->windowTitle(), " Sondavo");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    for (QWidget* w : std::initializer_list<QWidget*>{form->CmdOpen, form->CmdPausePlay, form->CmdSelStart,
                                                      form->CmdSelStop, form->CmdPreview, form->CmdCut})
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    for (QWidget* w :
         std::initializer_list<QWidget*>{form->CmdHelp, form->CmdAbout, form->CmdSet, form->CmdB, form->CmdF,
                                         form->CmdBB, form->CmdFF, form->ComboFormat, form->Check1})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(form->CmdCancel->isVisible());
}

TEST_F(CutTest, ProgressRisesPerBlockAndEndsAtExactlyOneHundred) {
    // Blocks of one second: 2.5 s gives three blocks here, and 6 s gives six elsewhere.
    select(44100, 154350); // 2.5 s of a 44,100 Hz source: three blocks
    // Every value the bar is given while the cut runs, in order.
    std::vector<int> values;
    QObject::connect(form.get(), &FormMain::CutProgress, form.get(),
                     [&](int) { values.push_back(form->ProgressConvert->Value()); });
    QObject::connect(form.get(), &FormMain::CutEnded, form.get(),
                     [&] { values.push_back(form->ProgressConvert->Value()); });
    // Holding before the first read lets the test see the bar at 0 before any block is counted.
    holdBeforeBlock(1);
    startCut(dir.filePath("part.wav"));
    ASSERT_TRUE(waitUntilHeld());
    EXPECT_EQ(form->ProgressConvert->Value(), 0);
    release();
    waitForCut();
    // 44100 of 110250 frames is 40%, 88200 is 80%, and the last half block ends at 100. CutEnded
    // then sees the bar reset to 0.
    EXPECT_EQ(values, (std::vector<int>{40, 80, 100, 0})); // and back to 0 at the end
    EXPECT_EQ(form->ProgressConvert->Value(), 0);
}

TEST_F(CutTest, CancelledDialogChangesNothingButTheOutputPath) {
    select(44100, 154350);
    click(form->CmdPausePlay);
    device->advance(200);
    // Set beforehand so the test can see that a cancelled dialog clears the output path.
    form->OutputPath = "earlier";
    const QString folder = form->LastFolder;
    cut("");
    EXPECT_EQ(form->OutputPath, "");
    EXPECT_EQ(form->session().cutCount(), 1);
    EXPECT_EQ(form->LastFolder, folder);
    // A cancelled dialog leaves playback running, unlike a cut that runs, which pauses it.
    EXPECT_FALSE(form->session().paused()); // playback goes on
    EXPECT_TRUE(form->session().player()->IsPlaying());
    EXPECT_TRUE(form->CmdOpen->isVisible());
    EXPECT_FALSE(form->CmdCancel->isVisible());
    EXPECT_TRUE(shell.messages.empty());
}

TEST_F(CutTest, NoSelectionDoesNothing) {
    ASSERT_EQ(form->slPosition->SelLength(), 0);
    // The handler is called directly, without a click, so it is the handler itself that must
    // refuse a selection of length 0.
    form->CmdCut_Click();
    EXPECT_TRUE(shell.saveRequests.empty());
    EXPECT_EQ(form->session().cutCount(), 1);
    EXPECT_TRUE(form->session().paused());
}

TEST_F(CutTest, SavingElsewhereMovesTheLastFolder) {
    select(44100, 154350);
    QDir(dir.path()).mkdir("elsewhere");
    const QString output = dir.filePath("elsewhere/part.ogg");
    cut(output);
    // The folder is kept with a trailing slash, and the next open dialog starts there.
    EXPECT_EQ(form->LastFolder, dir.filePath("elsewhere") + "/");
    openWithDialog("");
    EXPECT_EQ(shell.openFolders.back(), dir.filePath("elsewhere") + "/");
}

TEST_F(CutTest, CancelMidCopyLeavesNoFileNoTagsAndNoMessage) {
    // 308700 − 44100 = 264600 frames, or 6 s. Cancelling before the second read leaves most of the
    // copy undone.
    select(44100, 308700); // 6 s: six blocks
    const QString output = dir.filePath("part.mp3");
    holdBeforeBlock(2);
    startCut(output);
    ASSERT_TRUE(waitUntilHeld());
    click(form->CmdCancel);
    waitForCut();
    EXPECT_FALSE(QFileInfo::exists(output));
    // Only the source remains: neither the output nor any temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1); // only the source
    EXPECT_TRUE(information().writes.isEmpty());
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(form->session().cutCount(), 2);
    EXPECT_FALSE(form->session().cutRunning());
    EXPECT_TRUE(form->CmdOpen->isVisible());
    EXPECT_TRUE(form->CmdHelp->isEnabled());
    EXPECT_FALSE(form->CmdCancel->isVisible());
    EXPECT_EQ(form->windowTitle(), " Sondavo");
    EXPECT_EQ(form->ProgressConvert->Value(), 0);
    // Said over the progress area until the next command.
    EXPECT_TRUE(form->LabelStatus->isVisible());
    EXPECT_EQ(form->LabelStatus->text(), "Cancelled, nothing was saved");
    // The status text sits over the progress bar, sharing its centre.
    EXPECT_EQ(form->LabelStatus->geometry().center(), form->ProgressConvert->geometry().center());
    // The passing of playback time does not hide the status; the next command (CmdSelStop) does.
    device->advance(500);
    EXPECT_TRUE(form->LabelStatus->isVisible());
    click(form->CmdSelStop);
    EXPECT_FALSE(form->LabelStatus->isVisible());
    EXPECT_EQ(form->LabelStatus->text(), "");
}

TEST_F(CutTest, CancelKeepsAFileThatWasToBeReplaced) {
    select(44100, 308700);
    const QString output = dir.filePath("keep.mp3");
    QFile existing(output);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("precious");
    existing.close();
    // Holding before the third read cancels after two blocks were written; the file that was there
    // must still read "precious".
    holdBeforeBlock(3);
    startCut(output);
    ASSERT_TRUE(waitUntilHeld());
    click(form->CmdCancel);
    waitForCut();
    QFile kept(output);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "precious");
}

TEST_F(CutTest, FailuresSayErrorAndLeaveNoFile) {
    // An empty description accepts any error text after the prefix.
    const struct {
        const char* name;
        std::function<void(CutTest&)> breakIt;
        std::function<QString(CutTest&)> output;
        const char* description; // empty: any
    } cases[] = {
        {"source gone", [](CutTest& t) { QFile::remove(t.source); },
         [](CutTest& t) { return t.dir.filePath("part.mp3"); }, ""},
        {"read fails", [](CutTest& t) { t.beforeBlock(2, [] { throw AudioError("The disk went away."); }); },
         [](CutTest& t) { return t.dir.filePath("part.mp3"); }, "The disk went away."},
        {"output is the source", [](CutTest&) {}, [](CutTest& t) { return t.source; }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell.messages.clear();
        // Clearing the hook and the recorded writes keeps one case's read hook or tags from
        // reaching the next.
        library.beforeRead = nullptr;
        information().writes.clear();
        select(44100, 154350);
        c.breakIt(*this);
        const QString output = c.output(*this);
        const int count = form->session().cutCount();
        cut(output);
        ASSERT_EQ(shell.messages.size(), 1u);
        EXPECT_EQ(shell.messages[0].title, "Error");
        EXPECT_EQ(shell.messages[0].icon, QMessageBox::Critical);
        // The prefix "Error - \n" is 9 characters, which is why ErrorText is compared with mid(9).
        EXPECT_TRUE(shell.messages[0].text.startsWith("Error - \n")) << shell.messages[0].text.toStdString();
        EXPECT_GT(shell.messages[0].text.size(), QString("Error - \n").size());
        if (*c.description) {
            EXPECT_EQ(shell.messages[0].text, QString("Error - \n") + c.description);
        }
        EXPECT_EQ(form->ErrorText, shell.messages[0].text.mid(9));
        // When the output is the source, the file still exists as the source, so the absence check
        // is skipped.
        if (output != source) {
            EXPECT_FALSE(QFileInfo::exists(output));
        }
        EXPECT_TRUE(information().writes.isEmpty());
        EXPECT_EQ(form->session().cutCount(), count + 1);
        EXPECT_TRUE(form->CmdOpen->isVisible());
        EXPECT_FALSE(form->CmdCancel->isVisible());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // Only the "source gone" case removes it; re-adding it lets the cases after it select and
        // read again.
        if (!QFileInfo::exists(source)) // put the source back for the next case
            source = addSource("source.mp3", FakeSource{});
    }
}

TEST_F(CutTest, ASelectionEndingBeforeItsBeginIsNotCut) {
    // The thumb would draw a band; the positions are reversed, and they decide.
    form->slPosition->setValue(350);
    // Reversed on purpose: the end is marked at 1 s and the begin at 3.5 s. The thumb values alone
    // would draw a valid band.
    form->session().seek(std::llround(44100));
    click(form->CmdSelStop);
    form->slPosition->setValue(100);
    form->session().seek(std::llround(154350));
    click(form->CmdSelStart);
    EXPECT_FALSE(form->CmdCut->isEnabled());
    const QString output = dir.filePath("part.wav");
    shell.saveAnswers.push_back(output);
    // Called directly because the button is disabled; the handler must still refuse without asking
    // for a path.
    form->CmdCut_Click();
    EXPECT_TRUE(shell.saveRequests.empty());
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_FALSE(form->session().cutRunning());
    EXPECT_FALSE(QFileInfo::exists(output));
}

TEST_F(CutTest, PlayingSourceIsPausedAndAPausedOneStaysPaused) {
    select(44100, 154350);
    click(form->CmdPausePlay);
    device->advance(400);
    // runStart plus the played samples is where playback stood. Pausing for the cut keeps runStart
    // at that point.
    const std::int64_t played = form->session().runStart() + form->session().player()->PlayedSamples();
    cut(dir.filePath("one.wav"));
    EXPECT_TRUE(form->session().paused());
    EXPECT_EQ(form->CmdPausePlay->text(), "Play");
    EXPECT_FALSE(form->session().player()->IsPlaying());
    EXPECT_EQ(form->session().runStart(), played);

    // A second cut on an already paused source keeps it paused and leaves runStart where it was.
    cut(dir.filePath("two.wav"));
    EXPECT_TRUE(form->session().paused());
    EXPECT_FALSE(form->session().player()->IsPlaying());
    EXPECT_EQ(form->session().runStart(), played);
}

TEST_F(CutTest, TagsOffWritesNoTags) {
    select(44100, 154350);
    // Check1 toggles CopyTags in the settings. The second click at the end sets it back.
    click(form->Check1);
    EXPECT_FALSE(M_PublicDim().CopyTags);
    const QString output = dir.filePath("plain.wav");
    cut(output);
    EXPECT_TRUE(QFileInfo::exists(output));
    EXPECT_TRUE(information().writes.isEmpty());
    click(form->Check1);
    EXPECT_TRUE(M_PublicDim().CopyTags);
}

TEST_F(CutTest, WmaWritesAndRemovesTheScratchFileFirst) {
    // Index 1 is WMA, as the format summary cases show.
    form->ComboFormat->setCurrentIndex(1);
    select(44100, 154350);
    const QString output = dir.filePath("part.wma");
    cut(output);
    EXPECT_EQ(shell.saveRequests.back().proposedPath, dir.filePath("source - 1.wma"));
    EXPECT_EQ(shell.saveRequests.back().filter, "Windows Media Audio files (*.wma)");
    ASSERT_GE(writer().writePaths.size(), 2u);
    // WMA goes first through a WAV scratch file named after the output plus "$.wav", which is
    // removed once the output exists.
    EXPECT_EQ(writer().writePaths.front(), output + "$.wav");
    EXPECT_FALSE(QFileInfo::exists(output + "$.wav"));
    EXPECT_TRUE(QFileInfo::exists(output));
}

TEST_F(CutTest, ClosingTheWindowDuringACutCancelsItFirst) {
    select(44100, 308700);
    const QString output = dir.filePath("part.mp3");
    holdBeforeBlock(2);
    startCut(output);
    ASSERT_TRUE(waitUntilHeld());
    // Closing waits for the worker to stop and clean up.
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(form->session().cutRunning());
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_TRUE(information().writes.isEmpty());
}

TEST_F(CutTest, FormatChoiceRebuildsTheSummary) {
    const struct {
        int index;
        const char* format;
        const char* summary;
    } cases[] = {
        {3, "WAV", "WAV 44,100 Hz; Stereo; 16 bit"},
        {2, "OGG", "OGG 44,100 Hz; Stereo; 128 Kbps"},
        {1, "WMA", "WMA profile 14"},
        {0, "MP3", "MPEG 1 Layer 3, 44.1 Hz, 128 kbps, Joint Stereo"},
    };
    for (const auto& c : cases) {
        form->ComboFormat->setCurrentIndex(c.index);
        EXPECT_EQ(M_PublicDim().OutFormat, c.format);
        EXPECT_EQ(form->LabelFomartStr->text(), c.summary);
    }
    // Choosing WMA hands the chosen profile to the writer at once.
    M_PublicDim().WmaProfileIndex = 35;
    form->ComboFormat->setCurrentIndex(1);
    EXPECT_EQ(form->FileW->WmaProfile(), 35);
    EXPECT_EQ(form->LabelFomartStr->text(), "WMA profile 35");
}

TEST_F(CutTest, ConfigCancelledStillRebuildsTheSummary) {
    const struct {
        int index;
        std::function<void(FormMain&)> change;
        const char* summary;
    } cases[] = {
        {3, [](FormMain&) { M_PublicDim().WavBits = 8; }, "WAV 44,100 Hz; Stereo; 8 bit"},
        {2, [](FormMain&) { M_PublicDim().OggQualityEnabled = true; },
         "OGG 44,100 Hz; Stereo; Quality - 3.0"},
        {0, [](FormMain& w) { w.MP3Lame->VbrMethod = 2; },
         "MPEG 1 Layer 3, 44.1 Hz, 128 kbps, Joint Stereo VBR"},
    };
    for (const auto& c : cases) {
        form->ComboFormat->setCurrentIndex(c.index);
        c.change(*form);
        const QString before = form->LabelFomartStr->text();
        // Changing a setting does not update the label by itself. Opening the config dialog
        // rebuilds the label even when the dialog is rejected.
        EXPECT_NE(before, c.summary); // a change elsewhere does not show by itself
        bool dialogShown = false;
        // The zero-delay timer fires inside the modal dialog's event loop and rejects the dialog;
        // without it the click below would not return.
        QTimer::singleShot(0, [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                dialogShown = true;
                dialog->reject();
            }
        });
        click(form->CmdSet);
        EXPECT_TRUE(dialogShown);
        EXPECT_EQ(form->LabelFomartStr->text(), c.summary);
    }
}

} // namespace

namespace {

// The fade fields reach the cut: the output is the selection times the curve, the
// row is locked while the cut runs and keeps its values after it; a fade longer than
// the selection is refused in the error message, and nothing is written.
TEST_F(CutTest, FadeFieldsShapeTheEndsOfTheCut) {
    select(44100, 154350); // 2.5 s from 1 s
    // In milliseconds: 100 ms is 4410 frames and 50 ms is 2205 frames at 44100 Hz.
    form->FadeRow->TextFadeIn->setValue(100);
    form->FadeRow->TextFadeOut->setValue(50);
    holdBeforeBlock(2);
    const QString output = dir.filePath("faded.mp3");
    startCut(output);
    ASSERT_TRUE(waitUntilHeld());
    const bool rowLocked = !form->FadeRow->isEnabled();
    release();
    waitForCut();
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].text, "Saved - " + output);
    EXPECT_TRUE(rowLocked);
    EXPECT_TRUE(form->FadeRow->isEnabled());
    EXPECT_EQ(form->FadeRow->TextFadeIn->value(), 100);
    EXPECT_EQ(form->FadeRow->TextFadeOut->value(), 50);

    QFile f(output);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_EQ(bytes.size(), 110250 * kBytesPerFrame);
    const auto* samples = reinterpret_cast<const float*>(bytes.constData());
    // The expected curve over 110250 frames, with a 4410-frame fade in and a 2205-frame fade out.
    const EdgeFade curve(110250, 4410, 2205, 2);
    for (qint64 i : {qint64{0}, qint64{1}, qint64{2205}, qint64{4409}, qint64{4410}, qint64{60000},
                     qint64{110250 - 2205}, qint64{110250 - 1000}, qint64{110249}})
        EXPECT_EQ(samples[i * 2 + 1], static_cast<float>(44100 + i) * static_cast<float>(curve.Gain(i)))
            << "frame " << i;

    // 3000 ms is 132300 frames, longer than the 110250-frame selection, so the cut is refused
    // before anything is written.
    form->FadeRow->TextFadeIn->setValue(3000);
    const QString refused = dir.filePath("refused.mp3");
    cut(refused);
    ASSERT_EQ(shell.messages.size(), 2u);
    EXPECT_TRUE(
        shell.messages[1].text.startsWith("Error - \nThe fade in of 132300 frames (3.000 s) is longer "
                                          "than the selection of 110250 frames"))
        << shell.messages[1].text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(refused));
}

} // namespace
