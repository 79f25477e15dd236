/*
 * Checks the main window as it first appears: which controls are enabled, where each one stands,
 * its captions and tooltips, the lists and the output summary. It also checks how start-up settles
 * the writer and output options, the output folder and the stored last format. Each test builds
 * its window through the fixture's makeWindow. Some tests first change the public settings through
 * M_PublicDim, the stored "LastFormat" value through setLastFormat, or the injected FormMainParts.
 * They then read back both the widgets and M_PublicDim, because start-up writes its choices into
 * both.
 */
#include "WindowFixture.h"
#include "app/WindowPieces.h"
#include "controls/XP_ProgressBar.h"
#include "settings/core/PublicSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QSettings>
#include <QSpinBox>
#include <set>

namespace {

// With no source open, only the controls that need no file are enabled, and every time label reads
// zero.
TEST_F(WindowTest, FreshWindowShowsTheEmptyState) {
    FormMain& w = makeWindow();
    EXPECT_EQ(w.windowTitle(), " Sondavo");
    EXPECT_EQ(w.Label1->text(), "Current: 00:00:00.000");
    EXPECT_EQ(w.Label2->text(), "Begin: 00:00:00.000");
    EXPECT_EQ(w.Label3->text(), "End: 00:00:00.000");
    EXPECT_EQ(w.LabelTime->text(), "00:00:00");
    EXPECT_EQ(w.LabelFileName->text(), "");
    EXPECT_EQ(w.LabelFormatSource->text(), "");
    EXPECT_EQ(w.ComboFormat->currentText(), "MP3");
    EXPECT_TRUE(w.Check1->isChecked());
    // The tag check box and the CopyTags setting must agree from the start.
    EXPECT_TRUE(M_PublicDim().CopyTags);
    EXPECT_EQ(w.CmdPausePlay->text(), "Play");
    EXPECT_EQ(w.CmdPreview->text(), "Preview");

    // Each widget paired with whether it should accept input before a file is opened.
    const std::vector<std::pair<QWidget*, bool>> usable = {
        {w.CmdOpen, true},     {w.CmdHelp, true},     {w.CmdAbout, true},      {w.ComboFormat, true},
        {w.CmdSet, true},      {w.Check1, true},      {w.CmdPausePlay, false}, {w.CmdSelStart, false},
        {w.CmdSelStop, false}, {w.CmdPreview, false}, {w.CmdCut, false},       {w.CmdB, false},
        {w.CmdF, false},       {w.CmdBB, false},      {w.CmdFF, false},        {w.slPosition, false},
        {w.CmdAddPart, false},
    };
    // The object name is streamed so a failure says which widget was wrong.
    for (const auto& [widget, enabled] : usable)
        EXPECT_EQ(widget->isEnabled(), enabled) << widget->objectName().toStdString();
    EXPECT_FALSE(w.CmdCancel->isVisible());
    // Cancel is hidden in the same spot as Open, so the two can swap while a cut runs.
    EXPECT_EQ(w.CmdCancel->pos(), w.CmdOpen->pos());
}

TEST_F(WindowTest, ControlsStandWhereTheLayoutPutsThem) {
    FormMain& w = makeWindow();
    // The waveform (120 pixels and a gap of 4) and the part list's one line (26 and a gap
    // of 4) push everything from the slider down.
    constexpr int kWave = 124 + 30;
    // The fixed layout height of 370 pixels plus the 154 added by the waveform and the part list
    // gives both the starting size and the smallest size.
    EXPECT_EQ(w.size(), QSize(554, 370 + kWave));
    EXPECT_EQ(w.minimumSize(), QSize(554, 370 + kWave));
    // Positions are in twips, the layout's own units, and each is turned into pixels with twipRect
    // before it is compared. A null caption means the widget's text is not checked.
    const struct {
        QWidget* widget;
        int left, top, width, height;
        const char* caption;
        const char* toolTip;
    } table[] = {
        {w.CmdOpen, 240, 150, 1290, 400, "Open", "Open a audio file"},
        {w.CmdPausePlay, 1605, 150, 1215, 400, "Play", ""},
        {w.CmdHelp, 6120, 150, 915, 345, "Help", ""},
        {w.CmdAddPart, 4860, 615, 1095, 400, "Add part", "Add the selection as a part (Enter or A)"},
        {w.CmdAbout, 7125, 150, 915, 345, "About", ""},
        {w.CmdSelStart, 240, 615, 1290, 400, "Set Begin", "Select begin"},
        {w.CmdSelStop, 1600, 615, 1215, 400, "Set End ", "Select end"},
        {w.CmdPreview, 2885, 615, 915, 400, "Preview", "Play selected part"},
        {w.CmdCut, 3870, 615, 915, 400, "Cut  ", "Save selected part"},
        {w.CmdB, 6450, 780, 375, 285, "", "Backward 0.5 seconds"},
        {w.CmdF, 6855, 780, 375, 285, "", "Forward 0.5 seconds"},
        {w.CmdBB, 7260, 780, 375, 285, "", "Backward 2 seconds"},
        {w.CmdFF, 7665, 780, 375, 285, "", "Forward 2 seconds"},
        {w.slPosition, 195, 1080, 7995, 510, nullptr, ""},
        {w.Label2, 300, 1620, 2700, 270, "Begin: 00:00:00.000", "Double-click to type the time"},
        {w.Label3, 3090, 1620, 2550, 270, "End: 00:00:00.000", "Double-click to type the time"},
        {w.Label1, 5700, 1620, 2490, 270, "Current: 00:00:00.000", ""},
        {w.Frame3, 165, 2025, 8025, 1215, nullptr, ""},
        {w.SkinLabel3, 195, 315, 1065, 255, "File name:", ""},
        {w.LabelFileName, 1275, 315, 6600, 255, "", ""},
        {w.SkinLabel4, 195, 600, 960, 240, "Format:", ""},
        {w.LabelFormatSource, 1275, 600, 6570, 240, "", ""},
        {w.SkinLabel5, 195, 870, 855, 270, "Total:", ""},
        {w.LabelTime, 1275, 870, 1605, 270, "00:00:00", ""},
        {w.Frame1, 165, 3345, 8040, 1680, nullptr, ""},
        {w.SkinLabel1, 210, 315, 1005, 240, "Format:", ""},
        {w.ComboFormat, 915, 285, 960, 330, nullptr, ""},
        {w.CmdSet, 1950, 285, 915, 345, "Config", ""},
        {w.LabelFomartStr, 3000, 315, 4890, 270, nullptr, ""},
        {w.Check1, 225, 825, 7530, 405,
         "Try to get audio information (title, artist, album, year, etc.) from the source file and write "
         "them into "
         "the destination file.",
         ""},
        {w.FadeRow, 225, 1260, 7530, 300, nullptr, ""},
        {w.FadeRow->LabelFadeIn, 0, 30, 765, 240, "Fade in", ""},
        {w.FadeRow->TextFadeIn, 780, 0, 1230, 300, nullptr, "Fade the start of the cut in from silence"},
        {w.FadeRow->LabelFadeOut, 2250, 30, 855, 240, "Fade out", ""},
        {w.FadeRow->TextFadeOut, 3120, 0, 1230, 300, nullptr, "Fade the end of the cut out to silence"},
        {w.FadeRow->CheckSmoothEdges, 4590, 0, 2010, 300, "Smooth edges",
         "A 5 ms fade at each end, against clicks where a cut falls mid-wave"},
        {w.ProgressConvert, 180, 5145, 8025, 315, nullptr, ""},
    };
    // The output format's row moves right as far as its caption needs in the face used
    // (see CaptionsHaveRoomForTheirTextInTheFaceUsed).
    const std::set<QWidget*> roomForCaption = {w.SkinLabel1, w.ComboFormat, w.CmdSet, w.LabelFomartStr};
    // Each row checks geometry, then the tooltip, then the caption.
    for (const auto& row : table) {
        const std::string name = row.widget->objectName().toStdString();
        // Only direct children of the window at or below the slider's top of 1080 twips move down
        // by kWave. Rows whose parent is a frame or the fade row keep their own coordinates, even
        // the fade row itself at 1260.
        const int down = row.widget->parentWidget() == &w && row.top >= 1080 ? kWave : 0;
        const QRect layout = twipRect(row.left, row.top, row.width, row.height).translated(0, down);
        // The format row may sit further right than the layout says, so only its top and height
        // are checked exactly and its left is a lower bound.
        if (roomForCaption.count(row.widget)) {
            EXPECT_EQ(row.widget->y(), layout.y()) << name;
            // The summary wraps onto a second line.
            if (row.widget == w.LabelFomartStr) {
                EXPECT_GE(row.widget->height(), layout.height()) << name;
            } else {
                EXPECT_EQ(row.widget->height(), layout.height()) << name;
            }
            EXPECT_GE(row.widget->x(), layout.x()) << name;
        } else {
            // Every other widget must match its layout rectangle exactly.
            EXPECT_EQ(row.widget->geometry(), layout) << name;
        }
        // Tooltips are checked for every row; an empty string in the table means no tooltip.
        EXPECT_EQ(row.widget->toolTip(), QString::fromLatin1(row.toolTip)) << name;
        if (!row.caption)
            continue;
        // Buttons and labels each compare their own text. Other widgets, such as the list and the
        // slider, are checked for geometry and tooltip only.
        if (auto* button = qobject_cast<QAbstractButton*>(row.widget)) {
            EXPECT_EQ(button->text(), QString::fromLatin1(row.caption)) << name;
        } else if (auto* label = qobject_cast<QLabel*>(row.widget)) {
            EXPECT_EQ(label->text(), QString::fromLatin1(row.caption)) << name;
            // A caption is never clipped, whatever face stands in for the window's font.
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
                << name;
        }
    }
    EXPECT_EQ(w.Frame3->title(), "Source file");
    EXPECT_EQ(w.Frame1->title(), "Output format");
    EXPECT_EQ(w.CmdCancel->text(), "Cancel");
    // The slider runs from 0 to 1000, so for a source of 441000 frames each step covers 441
    // frames.
    EXPECT_EQ(w.slPosition->Max(), 1000);
    EXPECT_EQ(w.slPosition->LargeChange(), 50);
    EXPECT_EQ(w.slPosition->BackColor(), 15916757u);
    // ASSERT stops the test before itemText reads past a shorter list.
    ASSERT_EQ(w.ComboFormat->count(), 8);
    EXPECT_EQ(w.ComboFormat->itemText(0), "MP3");
    EXPECT_EQ(w.ComboFormat->itemText(1), "WMA");
    EXPECT_EQ(w.ComboFormat->itemText(2), "OGG");
    EXPECT_EQ(w.ComboFormat->itemText(3), "WAV");
    EXPECT_EQ(w.ComboFormat->itemText(4), "FLAC");
    EXPECT_EQ(w.ComboFormat->itemText(5), "OPUS");
    EXPECT_EQ(w.ComboFormat->itemText(6), "M4A");
    EXPECT_EQ(w.ComboFormat->itemText(7), "Lossless (as source)");
    // The format numbers that "LastFormat" stores.
    for (int item = 0; item < 8; ++item)
        EXPECT_EQ(w.ComboFormat->itemData(item).toInt(), item) << item;
}

// Each caption must fit its text in the font actually used and must end before the control to its
// right starts.
TEST_F(WindowTest, CaptionsHaveRoomForTheirTextInTheFaceUsed) {
    FormMain& w = makeWindow();
    const struct {
        QLabel* caption;
        QWidget* next; // the control to its right
    } rows[] = {
        {w.SkinLabel3, w.LabelFileName},
        {w.SkinLabel4, w.LabelFormatSource},
        {w.SkinLabel5, w.LabelTime},
        {w.SkinLabel1, w.ComboFormat},
    };
    for (const auto& row : rows) {
        const std::string name = row.caption->objectName().toStdString();
        EXPECT_LE(row.caption->fontMetrics().horizontalAdvance(row.caption->text()),
                  row.caption->contentsRect().width())
            << name;
        EXPECT_LE(row.caption->geometry().right(), row.next->x()) << name;
    }
    // What moved for "Format:" keeps its order and stays inside its frame.
    EXPECT_LT(w.ComboFormat->geometry().right(), w.CmdSet->x());
    // The moved format row keeps its order: the list, then Config, then the summary, and the
    // summary still ends where its layout rectangle ends.
    EXPECT_LT(w.CmdSet->geometry().right(), w.LabelFomartStr->x());
    EXPECT_LE(w.LabelFomartStr->geometry().right(), twipRect(3000, 315, 4890, 270).right());
    // The list is as wide as its longest item needs, and "Config" keeps its gap to it.
    EXPECT_GE(w.ComboFormat->width(), twipRect(915, 285, 960, 330).width());
    // The gap between the list's right edge and Config is the same as in the twip layout, however
    // wide the list grew.
    EXPECT_EQ(w.CmdSet->x() - w.ComboFormat->geometry().right(),
              twipRect(1950, 0, 1, 1).x() - twipRect(915, 285, 960, 330).right());
}

// With nothing stored, start-up picks MP3 at 128 kbps and puts WMA profile 14 on the writer and in
// the settings.
TEST_F(WindowTest, StartUpSetsTheWriterAndTheMp3Summary) {
    FormMain& w = makeWindow();
    EXPECT_EQ(w.MP3Lame->Mp3Bitrate, 128);
    EXPECT_EQ(w.FileW->WmaProfile(), 14);
    EXPECT_EQ(M_PublicDim().WmaProfileIndex, 14);
    // "kHz" becomes "Hz" and the final "; " goes.
    EXPECT_EQ(M_PublicDim().OutFormatText, "MPEG 1 Layer 3, 44.1 Hz, 128 kbps, Joint Stereo");
    // The summary label shows exactly the text kept in the settings.
    EXPECT_EQ(w.LabelFomartStr->text(), M_PublicDim().OutFormatText);
    EXPECT_EQ(M_PublicDim().OutFormat, "MP3");
    EXPECT_EQ(w.LastFolder, "");
}

// Values left in the public settings before start-up are overwritten with the defaults: Ogg 128,
// 16-bit WAV, WMA profile 14 and tag copying on.
TEST_F(WindowTest, StartUpPutsBackTheOutputOptions) {
    M_PublicDim().OggBitrate = 64;
    M_PublicDim().WavBits = 8;
    M_PublicDim().WmaProfileIndex = 3;
    M_PublicDim().CopyTags = false;
    makeWindow();
    EXPECT_EQ(M_PublicDim().OggBitrate, 128);
    EXPECT_EQ(M_PublicDim().WavBits, 16);
    EXPECT_EQ(M_PublicDim().WmaProfileIndex, 14);
    EXPECT_TRUE(M_PublicDim().CopyTags);
}

// The fixture's temporary dir stands as the program's folder, so the output folder is expected
// inside it.
TEST_F(WindowTest, OutputFolderIsMadeBesideTheProgramWhenMissing) {
    const QString output = dir.filePath("output");
    ASSERT_FALSE(QFileInfo::exists(output));
    makeWindow();
    EXPECT_TRUE(QFileInfo(output).isDir());
    // AppFolder ends with a slash, and OutputFolder is built by appending "output/" to it.
    EXPECT_EQ(M_PublicDim().AppFolder, QDir(dir.path()).absolutePath() + "/");
    EXPECT_EQ(M_PublicDim().OutputFolder, M_PublicDim().AppFolder + "output/");

    // A file placed in the folder shows whether a second start-up recreates or empties it.
    QFile kept(dir.filePath("output/kept.txt"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    // The old window is destroyed before makeWindow builds the second one.
    form.reset();
    makeWindow();
    // The folder already exists, so start-up leaves its contents alone.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("output/kept.txt")));
}

TEST_F(WindowTest, AFailingOutputFolderIsIgnored) {
    // A file where the folder should go: it cannot be made, and start-up goes on.
    QFile blocker(dir.filePath("output"));
    // Creating a plain file named "output" makes the folder impossible to create.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FormMain& w = makeWindow();
    // The window still finishes start-up with MP3 selected even though no folder was made.
    EXPECT_FALSE(QFileInfo(dir.filePath("output")).isDir());
    EXPECT_EQ(w.ComboFormat->currentText(), "MP3");
}

// Start-up must survive when the writer's factory throws and the reader's factory is absent.
TEST_F(WindowTest, MissingComponentsLeaveAWorkingWindow) {
    FormMainParts parts = fakeParts();
    // The thrown AudioError is caught during start-up and leaves FileW null.
    parts.newAudioFile = []() -> std::unique_ptr<IAudioFile> { throw AudioError("no component"); };
    parts.newAudioInformation = nullptr;
    FormMain& w = makeWindow(std::move(parts));
    EXPECT_EQ(w.FileW, nullptr);
    // With no information factory the session has no reader.
    EXPECT_EQ(w.session().reader(), nullptr);
    EXPECT_EQ(w.ComboFormat->currentText(), "MP3");
    // Opening fails quietly in the dialog step: the window stays empty.
    const QString path = addSource("a.mp3");
    // Without a reader the open fails, Play stays disabled and no message box is shown.
    openWithDialog(path);
    EXPECT_FALSE(w.CmdPausePlay->isEnabled());
    EXPECT_TRUE(shell.messages.empty());
}

// One stored "LastFormat" value and the list index start-up should select from it.
struct LastFormatCase {
    const char* name;
    // The value as written to the settings: missing, a string or an int.
    QVariant stored;
    // The list index start-up should select; 0 is MP3 and -1 is no selection.
    int expectedIndex;
};

// Lets googletest print a case by its name instead of as raw bytes.
void PrintTo(const LastFormatCase& c, std::ostream* os) {
    *os << c.name;
}

class LastFormatTest : public WindowTest, public ::testing::WithParamInterface<LastFormatCase> {};

// Stores the case's value, starts a window and checks which list entry was chosen.
TEST_P(LastFormatTest, SelectsTheStartUpFormat) {
    setLastFormat(GetParam().stored);
    FormMain& w = makeWindow();
    EXPECT_EQ(w.ComboFormat->currentIndex(), GetParam().expectedIndex);
    // The value is only read: it is never written back.
    QSettings store(QStringLiteral("Quorvel Software"), QStringLiteral("Sondavo"));
    // Reading the store again after start-up shows the value is unchanged, including unusable
    // ones.
    EXPECT_EQ(store.value("LastFormat").toString(), GetParam().stored.toString());
}

INSTANTIATE_TEST_SUITE_P(
    Values, LastFormatTest,
    ::testing::Values(
        LastFormatCase{"Missing", QVariant(), 0}, LastFormatCase{"Ogg", QVariant("2"), 2},
        LastFormatCase{"NotAnEntry", QVariant("9"), 0}, LastFormatCase{"Letters", QVariant("abc"), 0},
        LastFormatCase{"Number", QVariant(2), 2}, LastFormatCase{"Empty", QVariant(""), 0},
        LastFormatCase{"TrailingZeroCharacter", QVariant(QString::fromLatin1("3\0", 2)), 3},
        LastFormatCase{"LeadingZeroCharacter",
                       QVariant(QString::fromLatin1("\0"
                                                    "2",
                                                    2)),
                       0},
        LastFormatCase{"LeadingNumber", QVariant("1 (WMA)"), 1},
        LastFormatCase{"LeadingBlanks", QVariant("  3"), 3},
        LastFormatCase{"HalfToEvenDown", QVariant("2.5"), 2},
        LastFormatCase{"HalfToEvenUp", QVariant("1.5"), 2},
        LastFormatCase{"HalfToEvenOutOfRange", QVariant("8.5"), 0}, LastFormatCase{"Flac", QVariant("4"), 4},
        LastFormatCase{"Opus", QVariant(5), 5}, LastFormatCase{"M4a", QVariant("6"), 6},
        LastFormatCase{"MinusOneClears", QVariant("-1"), -1},
        LastFormatCase{"OtherNegative", QVariant("-2"), 0}, LastFormatCase{"Overflow", QVariant("70000"), 0}),
    [](const auto& row) { return std::string(row.param.name); });

// A stored -1 leaves no entry selected, yet the MP3 output and its summary set up earlier stay in
// place.
TEST_F(WindowTest, NoFormatSelectedKeepsTheMp3Summary) {
    setLastFormat("-1");
    FormMain& w = makeWindow();
    EXPECT_EQ(w.ComboFormat->currentIndex(), -1);
    EXPECT_EQ(M_PublicDim().OutFormat, "MP3");
    EXPECT_EQ(w.LabelFomartStr->text(), M_PublicDim().OutFormatText);
    // Config stays usable with no format selected.
    EXPECT_TRUE(w.CmdSet->isEnabled());
}

// The formats after WAV take the next numbers in list order, and choosing each one sets OutFormat
// and its own summary.
TEST_F(WindowTest, NewFormatsFollowWavWithTheirNumbersAndSummaries) {
    FormMain& w = makeWindow();
    const struct {
        const char* caption;
        int number;
        const char* outFormat;
        const char* summary;
    } formats[] = {
        {"WAV", 3, "WAV", "WAV 44,100 Hz; Stereo; 16 bit"},
        {"FLAC", 4, "FLAC", "FLAC source rate; source channels; 16 bit; Level 5"},
        {"OPUS", 5, "OPUS", "OPUS 48,000 Hz; Stereo; 96 Kbps; Music"},
        {"M4A", 6, "M4A", "M4A AAC 44,100 Hz; Stereo; 160 Kbps"},
    };
    for (const auto& f : formats) {
        const int index = w.ComboFormat->findText(f.caption);
        // Each of these formats must come at or after WAV's index 3.
        ASSERT_GE(index, 3) << f.caption;
        EXPECT_EQ(w.ComboFormat->itemData(index).toInt(), f.number) << f.caption;
        // Selecting an entry fires the same change handling a user's choice would.
        w.ComboFormat->setCurrentIndex(index);
        EXPECT_EQ(M_PublicDim().OutFormat, f.outFormat);
        EXPECT_EQ(w.LabelFomartStr->text(), f.summary);
    }
    // FLAC must come right after WAV in the list.
    EXPECT_EQ(w.ComboFormat->findText("FLAC"), w.ComboFormat->findText("WAV") + 1);
}

TEST_F(WindowTest, WmaAtStartUpSetsTheWritersProfile) {
    // Stored as the int 1, which selects the WMA entry.
    setLastFormat(1);
    FormMain& w = makeWindow();
    EXPECT_EQ(M_PublicDim().OutFormat, "WMA");
    EXPECT_EQ(w.FileW->WmaProfile(), 14);
    EXPECT_EQ(w.LabelFomartStr->text(), "WMA profile 14");
}

} // namespace
