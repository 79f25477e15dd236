// The waveform in the main window: marking with the pointer, the keys and typed
// times, and what the cut and the slider make of it.

#include "WindowFixture.h"
#include "controls/WaveFeed.h"
#include "controls/WaveView.h"
#include "controls/XP_ProgressBar.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QThread>

namespace {

class WaveWindowTest : public WindowTest {
public:
    void mouse(QEvent::Type type, double x, Qt::MouseButtons buttons) {
        WaveView& v = *form->wvPosition;
        const QPointF pos(x, v.height() / 2.0);
        QMouseEvent e(type, pos, v.mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&v, &e);
    }
    void drag(double from, double to) {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    void focusOn(QWidget* widget) {
        QApplication::setActiveWindow(form.get());
        widget->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), widget);
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QTest::keyClick(target, static_cast<Qt::Key>(k), mods);
    }
};

TEST_F(WaveWindowTest, ADragInTheViewIsTheSelectionThatIsCut) {
    makeWindow();
    openSeconds(10);
    FormMain& w = *form;
    ASSERT_EQ(w.wvPosition->length(), 441000);
    w.wvPosition->setView(10000, 0.5);
    drag(100, 301); // boundaries 10050 and 10150.5, to the even frame
    EXPECT_EQ(w.SelBegin, 10050);
    EXPECT_EQ(w.SelEnd, 10150);
    // Narrower than a step of the slider, it still shows there and can be cut.
    EXPECT_EQ(w.slPosition->SelStart(), 23);
    EXPECT_EQ(w.slPosition->SelLength(), 1);
    EXPECT_TRUE(w.CmdPreview->isEnabled());
    EXPECT_TRUE(w.CmdCut->isEnabled());
    EXPECT_EQ(w.Label2->text(), "Begin: 00:00:00.227");
    EXPECT_EQ(w.Label3->text(), "End: 00:00:00.230");

    const QString output = dir.filePath("part.wav");
    w.ComboFormat->setCurrentIndex(3);
    shell.saveAnswers.push_back(output);
    click(w.CmdCut);
    waitForCut();
    // The fakes write each frame's number as its samples.
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(bytes.size(), static_cast<qsizetype>(100 * 2 * sizeof(float)));
    const auto* samples = reinterpret_cast<const float*>(bytes.constData());
    EXPECT_EQ(samples[0], 10050.0F);
    EXPECT_EQ(samples[199], 10149.0F);
}

TEST_F(WaveWindowTest, SetBeginAndSetEndShowInTheView) {
    makeWindow();
    openSeconds(10);
    FormMain& w = *form;
    w.slPosition->setValue(300);
    w.CurrentPosition = 132300;
    click(w.CmdSelStop);
    EXPECT_EQ(w.wvPosition->selEnd(), 132300);
    w.slPosition->setValue(100);
    w.CurrentPosition = 44100;
    click(w.CmdSelStart);
    EXPECT_EQ(w.wvPosition->selBegin(), 44100);
    EXPECT_EQ(w.wvPosition->selEnd(), 132300);
    // An edge dragged in the view moves the band on the slider with it.
    w.wvPosition->setView(0, 441000.0 / w.wvPosition->width());
    const double endX = w.wvPosition->view().xOf(132300);
    drag(endX, endX + 50);
    EXPECT_EQ(w.SelBegin, 44100);
    EXPECT_EQ(w.SelEnd, w.wvPosition->view().boundaryAt(endX + 50));
    EXPECT_EQ(w.slPosition->SelStart(), 100);
    EXPECT_EQ(w.slPosition->SelLength(), std::lround(w.SelEnd / 441.0) - 100);
}

TEST_F(WaveWindowTest, AClickInTheViewMovesThePlayPosition) {
    makeWindow();
    openSeconds(10);
    FormMain& w = *form;
    w.wvPosition->setView(100000, 10);
    mouse(QEvent::MouseButtonPress, 50, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, 50, Qt::NoButton);
    EXPECT_EQ(w.PlayBase, 100500);
    EXPECT_EQ(w.CurrentPosition, 100500);
    EXPECT_EQ(audioFile().position(), 100500 + 2 * w.BufferSamples) << "sought there, then two buffers fed";
    EXPECT_EQ(w.slPosition->Value(), 228);
    EXPECT_EQ(w.Label1->text(), "Current: 00:00:02.278");
    EXPECT_EQ(w.wvPosition->position(), 100500);
}

TEST_F(WaveWindowTest, KeysWorkWhereverTheFocusIsButOnTheSliderOrUnderADialog) {
    makeWindow();
    openSeconds(10);
    FormMain& w = *form;
    w.wvPosition->setView(0, 100);
    w.CurrentPosition = 44100;
    w.PlayBase = 44100;
    w.slPosition->setValue(100);

    focusOn(w.CmdOpen);
    key(Qt::Key_BracketRight); // Set End at the position
    EXPECT_EQ(w.SelEnd, 44100);
    key(Qt::Key_Right, Qt::ShiftModifier); // the end by one sample
    EXPECT_EQ(w.SelEnd, 44101);
    const bool paused = w.flgPaused;
    key(Qt::Key_Space); // play, not a click on the focused button
    EXPECT_NE(w.flgPaused, paused);
    EXPECT_EQ(shell.openAnswers.size(), 0u);
    key(Qt::Key_Space);
    EXPECT_EQ(w.flgPaused, paused);
    key(Qt::Key_Home);
    EXPECT_EQ(w.PlayBase, 0);
    key(Qt::Key_Right); // ten pixels at 100 frames a pixel
    EXPECT_EQ(w.PlayBase, 1000);
    key(Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(w.wvPosition->view().framesPerPixel, 50);

    focusOn(w.ComboFormat);
    key(Qt::Key_End);
    EXPECT_EQ(w.PlayBase, 441000);
    EXPECT_EQ(w.ComboFormat->currentIndex(), 0) << "the list kept its entry";

    // The slider's own keys stay the slider's.
    focusOn(w.slPosition);
    const Frames end = w.SelEnd;
    key(Qt::Key_Right, Qt::ShiftModifier);
    key(Qt::Key_Minus);
    EXPECT_EQ(w.SelEnd, end);
    EXPECT_DOUBLE_EQ(w.wvPosition->view().framesPerPixel, 50);

    // Nothing while a dialog is open.
    focusOn(w.CmdOpen);
    QDialog dialog(&w);
    dialog.setModal(true);
    dialog.show();
    QTest::keyClick(w.CmdOpen, Qt::Key_BracketLeft);
    EXPECT_EQ(w.SelBegin, 0);
    dialog.hide();
}

TEST_F(WaveWindowTest, TypedMarksAreAppliedOrRefusedWithAReason) {
    const struct {
        const char* name;
        bool begin;
        const char* text;
        Frames wantBegin; // -1: refused
        Frames wantEnd;
        const char* reason;
    } cases[] = {
        {"clock text", true, "00:00:00.500", 22050, 88200, ""},
        {"seconds", true, "0.25s", 11025, 88200, ""},
        {"a frame number", true, "12345", 12345, 88200, ""},
        {"end in seconds", false, "2.5s", 44100, 110250, ""},
        {"end at the very end", false, "441000", 44100, 441000, ""},
        {"not a time", true, "abc", -1, 0, "Not a time"},
        {"empty", false, "", -1, 0, "Not a time"},
        {"an end before the begin", false, "00:00:00.500", -1, 0, "The end must come after the begin"},
        {"an end at the begin", false, "44100", -1, 0, "The end must come after the begin"},
        {"a begin after the end", true, "3s", -1, 0, "The begin must come before the end"},
        {"an end beyond the length", false, "11s", -1, 0, "Beyond the end"},
        {"a begin beyond the length", true, "441001", -1, 0, "Beyond the end"},
    };
    makeWindow();
    openSeconds(10);
    FormMain& w = *form;
    QApplication::setActiveWindow(&w);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.SetSelectionFrames(44100, 88200);
        QLabel* label = c.begin ? w.Label2 : w.Label3;
        QTest::mouseDClick(label, Qt::LeftButton);
        ASSERT_TRUE(w.TextMark->isVisible());
        EXPECT_EQ(w.TextMark->text(), c.begin ? "00:00:01.000" : "00:00:02.000");
        w.TextMark->setText(QString::fromLatin1(c.text));
        QTest::keyClick(w.TextMark, Qt::Key_Return);
        if (c.wantBegin >= 0) {
            EXPECT_FALSE(w.TextMark->isVisible());
            EXPECT_EQ(w.SelBegin, c.wantBegin);
            EXPECT_EQ(w.SelEnd, c.wantEnd);
            EXPECT_EQ(w.wvPosition->selBegin(), c.wantBegin);
            EXPECT_EQ(w.wvPosition->selEnd(), c.wantEnd);
        } else {
            EXPECT_TRUE(w.TextMark->isVisible());
            EXPECT_TRUE(w.LabelMarkError->isVisible());
            EXPECT_TRUE(w.LabelMarkError->text().startsWith(QString::fromLatin1(c.reason)))
                << w.LabelMarkError->text().toStdString();
            EXPECT_EQ(w.SelBegin, 44100) << "nothing changed";
            EXPECT_EQ(w.SelEnd, 88200);
            QTest::keyClick(w.TextMark, Qt::Key_Escape);
            EXPECT_FALSE(w.TextMark->isVisible());
            EXPECT_FALSE(w.LabelMarkError->isVisible());
            EXPECT_EQ(w.SelBegin, 44100);
        }
    }
}

TEST_F(WaveWindowTest, AnotherSourceWhilePeaksAreBuildingGetsItsOwnPeaks) {
    FormMainParts parts = fakeParts();
    parts.newWaveReader = [this] { return std::make_unique<FakeAudioFile>(library); };
    parts.peakCacheFolder = dir.filePath("peaks");
    makeWindow(std::move(parts));
    // The waveform's readers are slow, the playback reader is not.
    QThread* ui = QThread::currentThread();
    library.beforeRead = [ui](Frames) {
        if (QThread::currentThread() != ui)
            QThread::msleep(3);
    };
    FakeSource longSource;
    longSource.length = 120 * 44100;
    const QString first = addSource("long.mp3", longSource);
    FakeSource shortSource;
    shortSource.length = 3 * 44100 + 17;
    shortSource.channels = 1;
    const QString second = addSource("short.mp3", shortSource);

    openWithDialog(first);
    FormMain& w = *form;
    QTest::qWait(20);
    w.WaveSource->poll();
    ASSERT_FALSE(w.WaveSource->settled()) << "the first source is still being read";
    openWithDialog(second);
    while (!w.WaveSource->settled())
        QTest::qWait(5);
    w.WaveSource->poll();
    EXPECT_EQ(w.WaveSource->builder().sourcePath(), second);
    const auto peaks = w.WaveSource->builder().peaks();
    ASSERT_TRUE(peaks);
    EXPECT_TRUE(peaks->complete());
    EXPECT_EQ(peaks->length(), 3 * 44100 + 17);
    EXPECT_EQ(peaks->channels(), 1);
    EXPECT_EQ(w.wvPosition->length(), 3 * 44100 + 17);
    EXPECT_TRUE(QFile::exists(w.WaveSource->builder().cache().entryPath(second)));
    EXPECT_FALSE(QFile::exists(w.WaveSource->builder().cache().entryPath(first))) << "unfinished, not kept";
    library.beforeRead = nullptr;
}

TEST_F(WaveWindowTest, ResizingGivesWidthToTheViewAndSliderAndHeightToTheView) {
    FormMain& w = makeWindow();
    const QSize smallest = w.minimumSize();
    EXPECT_EQ(w.size(), smallest);
    const QRect wave = w.wvPosition->geometry();
    const QRect slider = w.slPosition->geometry();
    EXPECT_EQ(wave.left(), slider.left());
    EXPECT_EQ(wave.width(), slider.width());
    EXPECT_EQ(wave.height(), 120);
    EXPECT_LT(wave.bottom(), slider.top());
    EXPECT_GT(wave.top(), w.CmdSelStart->geometry().bottom());
    const QRect about = w.CmdAbout->geometry();
    const QRect frame1 = w.Frame1->geometry();
    const QRect open = w.CmdOpen->geometry();

    w.resize(smallest + QSize(300, 200));
    EXPECT_EQ(w.wvPosition->width(), wave.width() + 300);
    EXPECT_EQ(w.wvPosition->height(), 320);
    EXPECT_EQ(w.slPosition->width(), slider.width() + 300);
    EXPECT_EQ(w.slPosition->y(), slider.y() + 200);
    EXPECT_EQ(w.CmdAbout->geometry(), about.translated(300, 0));
    EXPECT_EQ(w.Frame1->geometry(), QRect(frame1.topLeft() + QPoint(0, 200), frame1.size() + QSize(300, 0)));
    EXPECT_EQ(w.CmdOpen->geometry(), open);
    EXPECT_LE(w.ProgressConvert->geometry().bottom(), w.height());
    w.resize(smallest);
    EXPECT_EQ(w.wvPosition->geometry(), wave);
    EXPECT_EQ(w.Frame1->geometry(), frame1);
}

} // namespace
