// The waveform in the main window: marking with the pointer, the keys and typed
// times, and what the cut and the slider make of it.

#include "WindowFixture.h"
#include "audio/lossless/LosslessCut.h"
#include "controls/WaveFeed.h"
#include "controls/WaveView.h"
#include "controls/XP_ProgressBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QThread>
#include <cmath>

namespace {

// Adds pointer, focus and key helpers that drive the waveform view and the window the way a user
// would.
class WaveWindowTest : public WindowTest {
public:
    // Sends one mouse event at x pixels into the waveform, at its vertical middle. The event's
    // button is always the left one, and buttons gives what is held down.
    void mouse(QEvent::Type type, double x, Qt::MouseButtons buttons) {
        WaveView& v = *form->wvPosition;
        const QPointF pos(x, v.height() / 2.0);
        // The global position is mapped from the view, so any handler that reads it sees a real
        // point on the screen.
        QMouseEvent e(type, pos, v.mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&v, &e);
    }
    // Press, one move and release make up a whole drag; the release holds no buttons.
    void drag(double from, double to) {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    // The window is made active first, because focus does not go to a widget of an inactive
    // window; the assert stops the test if it still fails.
    void focusOn(QWidget* widget) {
        QApplication::setActiveWindow(form.get());
        widget->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), widget);
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // With nothing focused, the key goes to the window itself.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QTest::keyClick(target, static_cast<Qt::Key>(k), mods);
    }
};

// setView(10000, 0.5) starts the view at frame 10000 with half a frame per pixel. So x = 100 lands
// on frame 10050 and x = 301 on 10150.5, which rounds to the even 10150.
TEST_F(WaveWindowTest, ADragInTheViewIsTheSelectionThatIsCut) {
    makeWindow();
    openSeconds(10);
    FormMain& w = *form;
    ASSERT_EQ(w.wvPosition->length(), 441000);
    w.wvPosition->setView(10000, 0.5);
    drag(100, 301); // boundaries 10050 and 10150.5, to the even frame
    EXPECT_EQ(w.session().selectionBegin(), 10050);
    EXPECT_EQ(w.session().selectionEnd(), 10150);
    // Narrower than a step of the slider, it still shows there and can be cut.
    EXPECT_EQ(w.slPosition->SelStart(), 23);
    EXPECT_EQ(w.slPosition->SelLength(), 1);
    EXPECT_TRUE(w.CmdPreview->isEnabled());
    EXPECT_TRUE(w.CmdCut->isEnabled());
    // The labels cut the time down to the millisecond: 10050 / 44100 is 0.2279 s, shown as .227,
    // and 10150 is 0.2302 s, shown as .230.
    EXPECT_EQ(w.Label2->text(), "Begin: 00:00:00.227");
    EXPECT_EQ(w.Label3->text(), "End: 00:00:00.230");

    const QString output = dir.filePath("part.wav");
    // Index 3 is WAV, so the part is written as raw samples that can be read back.
    w.ComboFormat->setCurrentIndex(3);
    shell.saveAnswers.push_back(output);
    click(w.CmdCut);
    waitForCut();
    // The fakes write each frame's number as its samples.
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // 100 frames of two channels, each sample a float, make 800 bytes.
    ASSERT_EQ(bytes.size(), static_cast<qsizetype>(100 * 2 * sizeof(float)));
    const auto* samples = reinterpret_cast<const float*>(bytes.constData());
    EXPECT_EQ(samples[0], 10050.0F);
    // Sample 199 is the second channel of the last frame, 10149; the end frame 10150 is left out.
    EXPECT_EQ(samples[199], 10149.0F);
}

// Set Begin and Set End take the session's position, and the view shows the marks; dragging an
// edge in the view updates the slider too.
TEST_F(WaveWindowTest, SetBeginAndSetEndShowInTheView) {
    makeWindow();
    openSeconds(10);
    FormMain& w = *form;
    // The thumb is placed by hand before the seek, so both show the same 3 seconds at 44100 frames
    // a second.
    w.slPosition->setValue(300);
    w.session().seek(std::llround(132300));
    click(w.CmdSelStop);
    EXPECT_EQ(w.wvPosition->selEnd(), 132300);
    w.slPosition->setValue(100);
    w.session().seek(std::llround(44100));
    click(w.CmdSelStart);
    EXPECT_EQ(w.wvPosition->selBegin(), 44100);
    EXPECT_EQ(w.wvPosition->selEnd(), 132300);
    // An edge dragged in the view moves the band on the slider with it.
    w.wvPosition->setView(0, 441000.0 / w.wvPosition->width());
    const double endX = w.wvPosition->view().xOf(132300);
    drag(endX, endX + 50);
    EXPECT_EQ(w.session().selectionBegin(), 44100);
    // The new end is the frame at the boundary under the release point.
    EXPECT_EQ(w.session().selectionEnd(), w.wvPosition->view().boundaryAt(endX + 50));
    EXPECT_EQ(w.slPosition->SelStart(), 100);
    // The band's length follows the end at 441 frames a step, rounded, less the begin's step 100.
    EXPECT_EQ(w.slPosition->SelLength(), std::lround(w.session().selectionEnd() / 441.0) - 100);
}

// A click without a drag moves playback to the frame under the pointer instead of marking.
TEST_F(WaveWindowTest, AClickInTheViewMovesThePlayPosition) {
    makeWindow();
    openSeconds(10);
    FormMain& w = *form;
    // At 10 frames a pixel from frame 100000, x = 50 is frame 100500.
    w.wvPosition->setView(100000, 10);
    mouse(QEvent::MouseButtonPress, 50, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, 50, Qt::NoButton);
    EXPECT_EQ(w.session().runStart(), 100500);
    EXPECT_EQ(w.session().position(), 100500);
    // The reader is two buffers ahead of the session's position because it has already fed two
    // buffers after the seek.
    EXPECT_EQ(audioFile().position(), 100500 + 2 * w.session().bufferFrames())
        << "sought there, then two buffers fed";
    // 100500 / 441 is 227.9, which rounds to step 228.
    EXPECT_EQ(w.slPosition->Value(), 228);
    // 100500 / 44100 is 2.2789 s, cut down to 2.278 in the label.
    EXPECT_EQ(w.Label1->text(), "Current: 00:00:02.278");
    EXPECT_EQ(w.wvPosition->position(), 100500);
}

// The window's marking and playback keys work from any focused control except the slider, and
// never while a modal dialog is open.
TEST_F(WaveWindowTest, KeysWorkWhereverTheFocusIsButOnTheSliderOrUnderADialog) {
    makeWindow();
    openSeconds(10);
    FormMain& w = *form;
    // 100 frames a pixel, so one arrow step of ten pixels moves 1000 frames.
    w.wvPosition->setView(0, 100);
    w.session().seek(std::llround(44100));
    w.session().seek(44100);
    w.slPosition->setValue(100);

    // Focus is on a button, so the keys must not press it.
    focusOn(w.CmdOpen);
    key(Qt::Key_BracketRight); // Set End at the position
    EXPECT_EQ(w.session().selectionEnd(), 44100);
    // Shift with an arrow nudges the end by a single frame.
    key(Qt::Key_Right, Qt::ShiftModifier); // the end by one sample
    EXPECT_EQ(w.session().selectionEnd(), 44101);
    const bool paused = w.session().paused();
    // Space toggles playback. No file dialog opened, so the focused Open button was not clicked.
    key(Qt::Key_Space); // play, not a click on the focused button
    EXPECT_NE(w.session().paused(), paused);
    EXPECT_EQ(shell.openAnswers.size(), 0u);
    key(Qt::Key_Space);
    EXPECT_EQ(w.session().paused(), paused);
    // Home moves playback to the first frame.
    key(Qt::Key_Home);
    EXPECT_EQ(w.session().runStart(), 0);
    key(Qt::Key_Right); // ten pixels at 100 frames a pixel
    EXPECT_EQ(w.session().runStart(), 1000);
    // Plus zooms in by halving the frames per pixel, from 100 to 50.
    key(Qt::Key_Plus);
    EXPECT_DOUBLE_EQ(w.wvPosition->view().framesPerPixel, 50);

    focusOn(w.ComboFormat);
    // End moves playback to the length, 441000, and the focused list does not change its entry.
    key(Qt::Key_End);
    EXPECT_EQ(w.session().runStart(), 441000);
    EXPECT_EQ(w.ComboFormat->currentIndex(), 0) << "the list kept its entry";

    // The slider's own keys stay the slider's.
    focusOn(w.slPosition);
    // The end before the slider gets the keys, compared after them to show nothing moved.
    const Frames end = w.session().selectionEnd();
    key(Qt::Key_Right, Qt::ShiftModifier);
    key(Qt::Key_Minus);
    // Neither the shift nudge nor Minus reached the window, so the end and the zoom are unchanged.
    EXPECT_EQ(w.session().selectionEnd(), end);
    EXPECT_DOUBLE_EQ(w.wvPosition->view().framesPerPixel, 50);

    // Nothing while a dialog is open.
    focusOn(w.CmdOpen);
    // A modal dialog over the window blocks its keys.
    QDialog dialog(&w);
    dialog.setModal(true);
    dialog.show();
    // The key goes straight to the button, so the test does not depend on where focus went.
    QTest::keyClick(w.CmdOpen, Qt::Key_BracketLeft);
    EXPECT_EQ(w.session().selectionBegin(), 0);
    dialog.hide();
}

// Double-clicking a time label opens an entry field. A typed time is applied, or refused with a
// reason while the field stays open, and Escape then closes it and changes nothing.
TEST_F(WaveWindowTest, TypedMarksAreAppliedOrRefusedWithAReason) {
    const struct {
        const char* name;
        bool begin;
        const char* text;
        // -1 marks a refused case, for which wantEnd is not read.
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
    // Every case starts from a 10-second source of 441000 frames.
    makeWindow();
    openSeconds(10);
    FormMain& w = *form;
    QApplication::setActiveWindow(&w);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from a begin of 1 s and an end of 2 s.
        w.SetSelectionFrames(44100, 88200);
        QLabel* label = c.begin ? w.Label2 : w.Label3;
        QTest::mouseDClick(label, Qt::LeftButton);
        ASSERT_TRUE(w.TextMark->isVisible());
        // The field starts with the current mark as a clock time.
        EXPECT_EQ(w.TextMark->text(), c.begin ? "00:00:01.000" : "00:00:02.000");
        // The forms accepted are a clock time, seconds with "s", or a bare frame number; "0.25s"
        // is 11025 frames.
        w.TextMark->setText(QString::fromLatin1(c.text));
        QTest::keyClick(w.TextMark, Qt::Key_Return);
        if (c.wantBegin >= 0) {
            EXPECT_FALSE(w.TextMark->isVisible());
            EXPECT_EQ(w.session().selectionBegin(), c.wantBegin);
            EXPECT_EQ(w.session().selectionEnd(), c.wantEnd);
            EXPECT_EQ(w.wvPosition->selBegin(), c.wantBegin);
            EXPECT_EQ(w.wvPosition->selEnd(), c.wantEnd);
        } else {
            // When a time is refused, the field stays open with the reason shown under it.
            EXPECT_TRUE(w.TextMark->isVisible());
            EXPECT_TRUE(w.LabelMarkError->isVisible());
            EXPECT_TRUE(w.LabelMarkError->text().startsWith(QString::fromLatin1(c.reason)))
                << w.LabelMarkError->text().toStdString();
            // A refused time leaves both marks where they were.
            EXPECT_EQ(w.session().selectionBegin(), 44100) << "nothing changed";
            EXPECT_EQ(w.session().selectionEnd(), 88200);
            // Escape closes the field and the error, and keeps the old marks.
            QTest::keyClick(w.TextMark, Qt::Key_Escape);
            EXPECT_FALSE(w.TextMark->isVisible());
            EXPECT_FALSE(w.LabelMarkError->isVisible());
            EXPECT_EQ(w.session().selectionBegin(), 44100);
        }
    }
}

// Opening a second source while the first's peaks are still being read must end with peaks built
// for the second source only.
TEST_F(WaveWindowTest, AnotherSourceWhilePeaksAreBuildingGetsItsOwnPeaks) {
    FormMainParts parts = fakeParts();
    // The waveform gets its own fake reader from the same library, separate from the playback
    // reader.
    parts.newWaveReader = [this] { return std::make_unique<FakeAudioFile>(library); };
    // Peaks are cached on disk in this folder, where the test can look for each source's entry.
    parts.peakCacheFolder = dir.filePath("peaks");
    makeWindow(std::move(parts));
    // The waveform's readers are slow, the playback reader is not.
    QThread* ui = QThread::currentThread();
    // Only reads made off the UI thread sleep 3 ms each, so the 120-second source cannot finish
    // building in the 20 ms wait.
    library.beforeRead = [ui](Frames) {
        if (QThread::currentThread() != ui)
            QThread::msleep(3);
    };
    FakeSource longSource;
    longSource.length = 120 * 44100;
    const QString first = addSource("long.mp3", longSource);
    FakeSource shortSource;
    // Mono and 17 frames past 3 seconds, so the checks can tell its peaks from the first source's.
    shortSource.length = 3 * 44100 + 17;
    shortSource.channels = 1;
    const QString second = addSource("short.mp3", shortSource);

    openWithDialog(first);
    FormMain& w = *form;
    QTest::qWait(20);
    w.WaveSource->poll();
    ASSERT_FALSE(w.WaveSource->settled()) << "the first source is still being read";
    openWithDialog(second);
    // Wait until the peak builder has settled, then poll so the window takes up the result.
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
    // The finished peaks of the second source were written to the cache.
    EXPECT_TRUE(QFile::exists(w.WaveSource->builder().cache().entryPath(second)));
    // The first source's build was cut short, so it left no cache entry.
    EXPECT_FALSE(QFile::exists(w.WaveSource->builder().cache().entryPath(first))) << "unfinished, not kept";
    // Removes the delay so later reads are not slowed.
    library.beforeRead = nullptr;
}

// Extra width goes to the waveform, the slider and the lower frame. Extra height goes only to the
// waveform, and the controls below it move down.
TEST_F(WaveWindowTest, ResizingGivesWidthToTheViewAndSliderAndHeightToTheView) {
    FormMain& w = makeWindow();
    const QSize smallest = w.minimumSize();
    EXPECT_EQ(w.size(), smallest);
    const QRect wave = w.wvPosition->geometry();
    const QRect slider = w.slPosition->geometry();
    EXPECT_EQ(wave.left(), slider.left());
    EXPECT_EQ(wave.width(), slider.width());
    // At the smallest size the waveform is 120 pixels high, between the marking buttons and the
    // slider.
    EXPECT_EQ(wave.height(), 120);
    EXPECT_LT(wave.bottom(), slider.top());
    EXPECT_GT(wave.top(), w.CmdSelStart->geometry().bottom());
    const QRect about = w.CmdAbout->geometry();
    const QRect frame1 = w.Frame1->geometry();
    const QRect open = w.CmdOpen->geometry();

    w.resize(smallest + QSize(300, 200));
    EXPECT_EQ(w.wvPosition->width(), wave.width() + 300);
    // 120 plus the 200 added to the height.
    EXPECT_EQ(w.wvPosition->height(), 320);
    EXPECT_EQ(w.slPosition->width(), slider.width() + 300);
    EXPECT_EQ(w.slPosition->y(), slider.y() + 200);
    // Controls at the right keep their distance from the right edge.
    EXPECT_EQ(w.CmdAbout->geometry(), about.translated(300, 0));
    EXPECT_EQ(w.Frame1->geometry(), QRect(frame1.topLeft() + QPoint(0, 200), frame1.size() + QSize(300, 0)));
    // Controls at the top left do not move.
    EXPECT_EQ(w.CmdOpen->geometry(), open);
    EXPECT_LE(w.ProgressConvert->geometry().bottom(), w.height());
    // Back at the smallest size, every geometry returns to where it was.
    w.resize(smallest);
    EXPECT_EQ(w.wvPosition->geometry(), wave);
    EXPECT_EQ(w.Frame1->geometry(), frame1);
}

} // namespace

namespace {

// Set Begin and Set End, by button or by key, while listening to an hour: a selection far
// shorter than a step of the slider holds the frames the labels show, and is cut.
TEST_F(WaveWindowTest, AShortSelectionMarkedWhileListeningInALongSourceHoldsItsFrames) {
    // The same marks made with the buttons and with the keys.
    const struct {
        const char* name;
        bool keys;
    } ways[] = {{"buttons", false}, {"keys", true}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // Each way gets a new window and a one-hour source of 158760000 frames.
        makeWindow();
        FakeSource hour;
        hour.length = Frames{3600} * 44100;
        openWithDialog(addSource("hour.mp3", hour));
        FormMain& w = *form;
        // Sets the thumb to the step playback would be on, rounded from frame times 1000 over the
        // length, and seeks the session to the exact frame. It then marks with a key or a button.
        const auto markAt = [&](Frames frame, bool begin) {
            // Where playback has reached: the thumb on its step, the position to the frame.
            w.slPosition->setValue(static_cast<int>(std::lround(frame * 1000.0 / hour.length)));
            w.session().seek(frame);
            w.session().seek(frame);
            if (way.keys) {
                focusOn(w.CmdOpen);
                key(begin ? Qt::Key_BracketLeft : Qt::Key_BracketRight);
            } else {
                click(begin ? w.CmdSelStart : w.CmdSelStop);
            }
        };
        // 80169390 / 44100 is exactly 1817.9 s, which is 30 minutes 17.9 seconds.
        const Frames begin = 80169390;    // 00:30:17.900
        const Frames end = begin + 61740; // 1.4 s later, on the same step of the slider
        markAt(begin, true);
        markAt(end, false);
        // The marks hold the exact frames, not the start of the slider step they fall on.
        EXPECT_EQ(w.session().selectionBegin(), begin);
        EXPECT_EQ(w.session().selectionEnd(), end);
        EXPECT_EQ(w.Label2->text(), "Begin: 00:30:17.900");
        EXPECT_EQ(w.Label3->text(), "End: 00:30:19.300");
        EXPECT_TRUE(w.CmdPreview->isEnabled());
        EXPECT_TRUE(w.CmdCut->isEnabled());
        // The band still shows, a step wide.
        EXPECT_EQ(w.slPosition->SelStart(), 505);
        EXPECT_EQ(w.slPosition->SelLength(), 1);

        // The first click starts a preview at the begin frame, and the second stops it.
        w.CmdPreview_Click();
        EXPECT_TRUE(w.session().previewing());
        EXPECT_EQ(w.session().runStart(), begin);
        w.CmdPreview_Click();
        const auto asked = shell.saveRequests.size();
        // An empty answer stands for cancelling the save dialog, so no cut is written.
        shell.saveAnswers.push_back(""); // the save dialog is cancelled
        w.CmdCut_Click();
        EXPECT_EQ(shell.saveRequests.size(), asked + 1) << "the cut asked where to save";

        // A begin after the end on the same step holds nothing.
        markAt(end + 44100, true);
        EXPECT_FALSE(w.CmdPreview->isEnabled());
        EXPECT_FALSE(w.CmdCut->isEnabled());
        EXPECT_EQ(w.slPosition->SelLength(), 0);
        // With nothing selected, the cut asks for no file and the preview does not start.
        w.CmdCut_Click();
        w.CmdPreview_Click();
        EXPECT_EQ(shell.saveRequests.size(), asked + 1);
        EXPECT_FALSE(w.session().previewing());
    }
}

// The error for a refused time sits inside the window, fits its text and covers no visible control
// except the progress bar's line.
TEST_F(WaveWindowTest, ARefusedMarkIsSaidWhereItCoversNoOtherControl) {
    makeWindow();
    openSeconds(10);
    FormMain& w = *form;
    QApplication::setActiveWindow(&w);
    for (QLabel* label : {w.Label2, w.Label3}) {
        SCOPED_TRACE(label->objectName().toStdString());
        QTest::mouseDClick(label, Qt::LeftButton);
        ASSERT_TRUE(w.TextMark->isVisible());
        // 99 hours is beyond the 10-second source, so the time is refused.
        w.TextMark->setText("99:00:00.000");
        QTest::keyClick(w.TextMark, Qt::Key_Return);
        ASSERT_TRUE(w.LabelMarkError->isVisible());
        const QRect said = w.LabelMarkError->geometry();
        EXPECT_TRUE(w.rect().contains(said));
        EXPECT_LE(w.LabelMarkError->fontMetrics().horizontalAdvance(w.LabelMarkError->text()),
                  w.LabelMarkError->contentsRect().width());
        // The frames (with their titles), the labels, the slider and the view stay clear;
        // it stands on the progress bar's line, which says nothing while a mark is typed.
        for (QWidget* other : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // The progress bar and the status label share the error's line and are skipped, as are
            // hidden widgets and separate windows.
            if (other == w.LabelMarkError || other == w.ProgressConvert || other == w.LabelStatus ||
                other->isWindow() || !other->isVisible())
                continue;
            EXPECT_FALSE(said.intersects(other->geometry())) << other->objectName().toStdString();
        }
        // Escape takes the error away with the field.
        QTest::keyClick(w.TextMark, Qt::Key_Escape);
        EXPECT_FALSE(w.LabelMarkError->isVisible());
    }
}

// Every list entry fits the list's edit field. For a lossless copy, Config is hidden and the
// summary takes its place and wraps to fit.
TEST_F(WaveWindowTest, TheFormatListAndTheSummaryShowTheirWholeText) {
    makeWindow();
    FormMain& w = *form;
    w.ComboFormat->setCurrentIndex(w.ComboFormat->findText("Lossless (as source)"));
    ASSERT_EQ(w.ComboFormat->currentText(), "Lossless (as source)");
    // Builds the style option the list would paint with, so the edit field's width is measured the
    // way the style lays it out.
    QStyleOptionComboBox option;
    option.initFrom(w.ComboFormat);
    option.frame = true;
    const QRect field = w.ComboFormat->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                               QStyle::SC_ComboBoxEditField, w.ComboFormat);
    for (int i = 0; i < w.ComboFormat->count(); ++i)
        EXPECT_LE(w.ComboFormat->fontMetrics().horizontalAdvance(w.ComboFormat->itemText(i)), field.width())
            << w.ComboFormat->itemText(i).toStdString();
    // A copy has nothing to set: "Config" makes way for the summary. The row keeps its
    // order and stays inside its frame, above the tag check box.
    EXPECT_FALSE(w.CmdSet->isVisible());
    // With Config hidden, the summary follows the list directly and stays inside the frame, above
    // the tag check box.
    EXPECT_LT(w.ComboFormat->geometry().right(), w.LabelFomartStr->x());
    EXPECT_LE(w.LabelFomartStr->geometry().right(), w.Frame1->width());
    EXPECT_LT(w.LabelFomartStr->geometry().bottom(), w.Check1->y());

    // What a copy of each kind of source says fits the summary, wrapped.
    QStringList summaries = {w.LabelFomartStr->text()};
    // The summaries a lossless copy would give for several kinds of source file in the test
    // corpus.
    for (const char* name : {"lame_cbr.mp3", "lame_vbr.mp3", "test.ogg", "float64.wav", "lossless.wma"})
        summaries << lossless::CheckSource(QStringLiteral(SONDAVO_TEST_DATA "/corpus/taglib/") +
                                           QString::fromLatin1(name))
                         .summary;
    const QRect room = w.LabelFomartStr->contentsRect();
    for (const QString& summary : summaries) {
        ASSERT_FALSE(summary.isEmpty());
        // The wrapped height each summary needs at the label's width must fit in the label's
        // height.
        const QRect needed = w.LabelFomartStr->fontMetrics().boundingRect(
            QRect(0, 0, room.width(), 1000), Qt::TextWordWrap | Qt::AlignLeft, summary);
        EXPECT_LE(needed.height(), room.height()) << summary.toStdString();
    }
    EXPECT_TRUE(w.LabelFomartStr->wordWrap());

    // Another format brings "Config" back, between the list and the summary, also after
    // a resize.
    w.resize(w.width() + 100, w.height());
    // After widening the window, choosing MP3 shows Config again in its place between the list and
    // the summary.
    w.ComboFormat->setCurrentIndex(0);
    EXPECT_TRUE(w.CmdSet->isVisible());
    EXPECT_LT(w.ComboFormat->geometry().right(), w.CmdSet->x());
    EXPECT_LT(w.CmdSet->geometry().right(), w.LabelFomartStr->x());
    EXPECT_LE(w.LabelFomartStr->geometry().right(), w.Frame1->width());
}

// When the view shows only part of the source, the slider marks the stretch in view; with the
// whole source in view there is no mark.
TEST_F(WaveWindowTest, TheSliderMarksTheStretchInViewWhenZoomed) {
    makeWindow();
    openSeconds(10);
    FormMain& w = *form;
    const int width = w.wvPosition->width();
    // The whole source in view: no mark.
    EXPECT_TRUE(w.slPosition->viewStretchRect(w.slPosition->width()).isEmpty());
    // From the middle frame 220500 at one frame a pixel, the view covers the view width in frames.
    w.wvPosition->setView(220500, 1);
    // ViewFrom and ViewTo are fractions of the length: 220500 / 441000 is 0.5.
    EXPECT_DOUBLE_EQ(w.slPosition->ViewFrom(), 0.5);
    EXPECT_DOUBLE_EQ(w.slPosition->ViewTo(), (220500.0 + width) / 441000);
    const QRect mark = w.slPosition->viewStretchRect(w.slPosition->width());
    ASSERT_FALSE(mark.isEmpty());
    // Under the thumb as it stands at the middle.
    w.slPosition->setValue(500);
    // The thumb's middle in pixels, worked from its left edge and half its width in twips.
    const int thumbMiddle =
        (w.slPosition->ThumbX() + QvSlider::kThumbWidthTwips / 2) / QvSlider::kTwipsPerPixel;
    // With the thumb at step 500, the middle of the source, the mark is centred within three
    // pixels of it.
    EXPECT_NEAR(mark.center().x(), thumbMiddle, 3);
    // Zoomed out again, it goes.
    w.wvPosition->fitSelection();
    // After zooming back out, the slider shows no mark.
    EXPECT_TRUE(w.slPosition->viewStretchRect(w.slPosition->width()).isEmpty());
    // A new source starts with the whole of it in view.
    w.wvPosition->setView(0, 1);
    // Opening a new source resets the zoom, so the slider shows no mark.
    openSeconds(20);
    EXPECT_TRUE(w.slPosition->viewStretchRect(w.slPosition->width()).isEmpty());
}

} // namespace
