#pragma once

#include "Fakes.h"
#include "app/FormMain.h"
#include "audio/playback/AudioPlayer.h"
#include "audio/playback/VirtualSoundOutput.h"
#include "controls/QvSlider.h"
#include "session/EditSession.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

// A main window on fake audio files, a player on a virtual sound output whose clock
// the test moves, and a shell that answers the dialogs from a script.
class WindowTest : public ::testing::Test {
public: // the table-driven cases reach the fixture from their lambdas
    void SetUp() override;
    void TearDown() override;

    // The parts of a window on the fakes and the virtual output.
    FormMainParts fakeParts();
    // Creates and shows the window.
    FormMain& makeWindow(FormMainParts parts);
    FormMain& makeWindow() { return makeWindow(fakeParts()); }

    // A fake source at `name` in the test's folder (the file exists, empty).
    QString addSource(const QString& name, const FakeSource& source = {});
    // Clicks "Open" with the dialog answering `path` ("" cancels), and waits until the
    // window has opened it.
    void openWithDialog(const QString& path);
    // Runs the event loop until the window has done with the file it was opening.
    void waitForOpen() {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !form->opening(); }, 20000));
    }
    // A fake source of `seconds` at 44,100 Hz, opened.
    QString openSeconds(double seconds);

    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Runs the event loop until a cut started from the window has ended.
    void waitForCut() {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !form->session().cutRunning(); }, 20000));
    }
    // A player event, as the player raises it.
    void timer(std::int32_t currentSamples) { emit form->session().player()->Timer(currentSamples, 0, 0); }
    FakeAudioFile& audioFile() { return dynamic_cast<FakeAudioFile&>(*form->session().reader()); }

    static void setLastFormat(const QVariant& value);

    QTemporaryDir dir;
    FakeLibrary library;
    ScriptedShell shell;
    VirtualSoundOutput* device = nullptr;
    std::unique_ptr<FormMain> form;
};
