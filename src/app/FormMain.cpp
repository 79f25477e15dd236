/*
 * The main window of the editor. It builds its controls at fixed twip positions, hands each
 * command to an EditSession that owns the open source, the player and the selection, and mirrors
 * the session's signals back into buttons, labels, the slider and the waveform pane. A single cut
 * (CutJob) or a split into parts (SplitJob) runs on a worker: the window locks its commands, the
 * worker reports through queued signals, and finishCut or finishSplit waits for it, restores the
 * commands and reports the outcome. createControls records every control's base geometry once its
 * captions have room, and layoutControls then shifts and stretches those geometries on each resize
 * or change of the parts list's height. The constructor's order matters: the controls exist before
 * anything connects to them, and the connections exist before start-up selects an output format.
 */
#include "app/FormMain.h"

#include "app/FormatSummary.h"
#include "app/PartsPane.h"
#include "app/PartsSaveDialog.h"
#include "app/RecentMenu.h"
#include "app/WavePane.h"
#include "app/WindowPieces.h"
#include "audio/IAudioFile.h"
#include "audio/IAudioInformation.h"
#include "audio/OutputFormatCatalogue.h"
#include "audio/OutputFormats.h"
#include "audio/OutputPaths.h"
#include "audio/components/AudioFile.h"
#include "audio/components/AudioInformation.h"
#include "audio/lossless/LosslessCut.h"
#include "audio/playback/AudioPlayer.h"
#include "controls/QvSlider.h"
#include "controls/WaveFeed.h"
#include "controls/WaveView.h"
#include "controls/XP_ProgressBar.h"
#include "options/FormFLAC.h"
#include "options/FormM4A.h"
#include "options/FormMp3.h"
#include "options/FormOGG.h"
#include "options/FormOpus.h"
#include "options/FormWAV.h"
#include "options/FormWMA.h"
#include "options/core/OptionValues.h"
#include "output/CopySelection.h"
#include "output/OutputName.h"
#include "output/SplitJob.h"
#include "output/TagCopy.h"
#include "parts/PartList.h"
#include "session/Arithmetic.h"
#include "session/Components.h"
#include "session/EditSession.h"
#include "session/SessionParts.h"
#include "settings/FormAbout.h"
#include "settings/Shell.h"
#include "settings/ShellServices.h"
#include "settings/Skin.h"
#include "settings/core/ClockText.h"
#include "settings/core/PublicSettings.h"
#include "settings/core/SettingsStore.h"
#include "settings/core/Step.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QSet>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <thread>

using namespace arithmetic;

namespace {

// Title of the window's message boxes; kCaption, with its leading space, is the window title that
// finishCut and finishSplit restore.
const QString kAppTitle = QStringLiteral("Sondavo");
const QString kCaption = QStringLiteral(" Sondavo");
// The slider's background and the progress bar's fill.
constexpr OleColor kSliderBackColor = RgbValue(213, 222, 242);
constexpr OleColor kProgressColor = RgbValue(131, 174, 118);

// The captions the play and preview buttons swap between; setCaption applies them.
const QString kPlay = QStringLiteral("Play");
const QString kPause = QStringLiteral("Pause");
const QString kPreview = QStringLiteral("Preview");
const QString kStop = QStringLiteral("Stop");

// Handed as they stand to the shell's open dialog; each entry is a caption followed by its
// patterns in parentheses.
const QStringList kOpenFilters = {
    QStringLiteral("All supported files (*.wma *.mp3 *.wav *.ogg)"),
    QStringLiteral("Windows Media Audio files (*.wma)"),
    QStringLiteral("MPEG Audio files (*.mp3)"),
    QStringLiteral("OGG Vorbis files (*.ogg)"),
    QStringLiteral("Wave files (*.wav)"),
    QStringLiteral("FLAC files (*.flac)"),
    QStringLiteral("Opus files (*.opus)"),
    QStringLiteral("M4A/AAC files (*.m4a *.m4r *.m4b *.aac *.mp4)"),
    QStringLiteral(
        "Other audio files (*.oga *.spx *.aif *.aiff *.aifc *.wv *.ape *.mpc *.ac3 *.mp2 *.au *.caf)"),
};

// repaint() paints the button at once, so the new caption shows even before control returns to the
// event loop.
void setCaption(QPushButton* button, const QString& caption) {
    button->setText(caption);
    button->repaint();
}

// autoDefault is off so that no button takes Return or Enter as its own; in this window those keys
// add a part (see partsKey).
QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption, QRect geometry,
                        const QString& toolTip = {}) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setToolTip(toolTip);
    button->setAutoDefault(false);
    return button;
}

// Top-left alignment keeps each text where the twip layout puts its rectangle's corner.
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, QRect geometry) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The source's bit depth for the FLAC settings; 0 with no source.
int sourceDepth(const QString& source) {
    return source.isEmpty() ? 0 : SourceBitDepth(source);
}

// Keeps the trailing slash: "/music/a.mp3" gives "/music/". With no slash, lastIndexOf gives -1
// and the result is empty.
QString folderOf(const QString& path) {
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

// m_partsModel is given a raw pointer to the session, so m_session must be declared before it,
// since members are initialized in their order of declaration.
FormMain::FormMain(FormMainParts parts, QWidget* parent)
    : QWidget(parent), m_parts(std::move(parts)),
      m_session(std::make_unique<EditSession>(
          EditSessionParts{m_parts.newAudioFile, m_parts.newAudioInformation, m_parts.newAudioPlayer})),
      m_partsModel(std::make_unique<SessionParts>(m_session.get(), m_parts.partsStoreFolder)) {
    // createControls also builds the waveform and parts panes, which connectControls connects to,
    // so it has to run first.
    createControls();
    connectSession();
    connectControls();
    // Runs after the connections: its setCurrentIndex calls reach ComboFormat_Click through
    // currentIndexChanged and fill in the format summary.
    Form_Load();
    setUpRecentFiles();
}

// The filter was installed on the whole application in createWaveControls; left in place, it would
// call into a destroyed window.
FormMain::~FormMain() {
    qApp->removeEventFilter(this);
    // The session's events must not reach a half-destroyed window, and a cut's worker
    // must not outlive the reader and writer it uses.
    m_session->disconnect(this);
    m_partsModel->disconnect(this);
    m_split.reset();
    if (m_cut) {
        m_cut.reset();
        // A non-null m_cut means the wait cursor set by CmdCut_Click is still up, since finishCut
        // restores it in the same step as it resets the job.
        QApplication::restoreOverrideCursor();
    }
}

// Builds every control in twips through twipRect; twipsToPixels turns the base size into pixels.
void FormMain::createControls() {
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // The layout below is drawn for this size; createWaveControls() makes room for
    // the waveform and lets the window grow from there.
    m_baseSize = QSize(twipsToPixels(8310), twipsToPixels(5550));
    resize(m_baseSize);
    setAcceptDrops(true);
    QFont font(QStringLiteral("Tahoma"), 9);
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
    setWindowIcon(ProgramIcon());

    // Open and Cancel share one spot: ApplyStartupSettings moves Cancel over Open, and
    // lockCommands shows one in place of the other.
    CmdOpen = makeButton(this, "CmdOpen", "Open", twipRect(240, 150, 1290, 400), "Open a audio file");
    CmdPausePlay = makeButton(this, "CmdPausePlay", "Play", twipRect(1605, 150, 1215, 400));
    // Play waits for showSourceDescribed to enable it.
    CmdPausePlay->setEnabled(false);
    CmdCancel = makeButton(this, "CmdCancel", "Cancel", twipRect(2880, 150, 915, 400));
    CmdCancel->setVisible(false);
    CmdHelp = makeButton(this, "CmdHelp", "Help", twipRect(6120, 150, 915, 345));
    CmdAbout = makeButton(this, "CmdAbout", "About", twipRect(7125, 150, 915, 345));
    CmdSelStart = makeButton(this, "CmdSelStart", "Set Begin", twipRect(240, 615, 1290, 400), "Select begin");
    CmdSelStop = makeButton(this, "CmdSelStop", "Set End ", twipRect(1600, 615, 1215, 400), "Select end");
    CmdPreview =
        makeButton(this, "CmdPreview", "Preview", twipRect(2885, 615, 915, 400), "Play selected part");
    CmdCut = makeButton(this, "CmdCut", "Cut  ", twipRect(3870, 615, 915, 400), "Save selected part");
    CmdAddPart = makeButton(this, "CmdAddPart", "Add part", twipRect(4860, 615, 1095, 400),
                            "Add the selection as a part (Enter or A)");
    // These stay disabled with no source; showSourceDescribed enables Set Begin and Set End, and
    // showSelection enables Preview, Cut and Add part only while a selection holds.
    for (QPushButton* button : {CmdSelStart, CmdSelStop, CmdPreview, CmdCut, CmdAddPart})
        button->setEnabled(false);

    // Each row names the member that receives its button, so the loop below both builds and stores
    // the four skip buttons.
    const struct {
        QPushButton** button;
        const char* name;
        SkipArrow arrow;
        int left;
        const char* toolTip;
    } skips[] = {
        {&CmdB, "CmdB", SkipArrow::Back, 6450, "Backward 0.5 seconds"},
        {&CmdF, "CmdF", SkipArrow::Forward, 6855, "Forward 0.5 seconds"},
        {&CmdBB, "CmdBB", SkipArrow::FastBack, 7260, "Backward 2 seconds"},
        {&CmdFF, "CmdFF", SkipArrow::FastForward, 7665, "Forward 2 seconds"},
    };
    // All four share one row at 780 twips, with only their left edges differing.
    for (const auto& skip : skips) {
        QPushButton* button = makeButton(this, skip.name, QString(), twipRect(skip.left, 780, 375, 285),
                                         QString::fromLatin1(skip.toolTip));
        button->setIcon(skipArrowIcon(skip.arrow));
        button->setIconSize(QSize(12, 12));
        button->setAccessibleName(QString::fromLatin1(skip.toolTip));
        button->setEnabled(false);
        *skip.button = button;
    }

    // The slider runs over thousandths of the source's length, 0 to 1000; thousandths() maps
    // frames onto it and seekToSlider maps it back.
    slPosition = new QvSlider(this);
    slPosition->setObjectName(QStringLiteral("slPosition"));
    slPosition->setGeometry(twipRect(195, 1080, 7995, 510));
    slPosition->setMax(1000);
    // A large step of 50 moves a twentieth of the length.
    slPosition->setLargeChange(50);
    slPosition->setBackColor(kSliderBackColor);
    slPosition->setFont(font);

    // Wide enough for times with milliseconds in fonts wider than Tahoma.
    Label2 = makeLabel(this, "Label2", "Begin: 00:00:00.000", twipRect(300, 1620, 2700, 270));
    Label3 = makeLabel(this, "Label3", "End: 00:00:00.000", twipRect(3090, 1620, 2550, 270));
    Label1 = makeLabel(this, "Label1", "Current: 00:00:00.000", twipRect(5700, 1620, 2490, 270));

    Frame3 = new QGroupBox(QStringLiteral("Source file"), this);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    Frame3->setGeometry(twipRect(165, 2025, 8025, 1215));
    // Wide enough for the caption in fonts wider than Tahoma too (it ends short of the
    // file name at 1275); at 870 twips DejaVu Sans lost the colon.
    SkinLabel3 = makeLabel(Frame3, "SkinLabel3", "File name:", twipRect(195, 315, 1065, 255));
    // The file name label also carries the full path as its tool tip (showSourcePath).
    LabelFileName = new PathLabel(Frame3);
    LabelFileName->setObjectName(QStringLiteral("LabelFileName"));
    LabelFileName->setGeometry(twipRect(1275, 315, 6600, 255));
    LabelFileName->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SkinLabel4 = makeLabel(Frame3, "SkinLabel4", "Format:", twipRect(195, 600, 960, 240));
    LabelFormatSource = makeLabel(Frame3, "LabelFormatSource", QString(), twipRect(1275, 600, 6570, 240));
    SkinLabel5 = makeLabel(Frame3, "SkinLabel5", "Total:", twipRect(195, 870, 855, 270));
    LabelTime = makeLabel(Frame3, "LabelTime", "00:00:00", twipRect(1275, 870, 1605, 270));

    Frame1 = new QGroupBox(QStringLiteral("Output format"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(twipRect(165, 3345, 8040, 1680));
    SkinLabel1 = makeLabel(Frame1, "SkinLabel1", "Format:", twipRect(210, 315, 1005, 240));
    ComboFormat = new QComboBox(Frame1);
    ComboFormat->setObjectName(QStringLiteral("ComboFormat"));
    // Its items come from outputFormats(), each with the format's number as item data, which
    // currentFormat() reads back.
    ComboFormat->setGeometry(twipRect(915, 285, 960, 330));
    // Each item carries its format's fixed number.
    for (const OutputFormatRow& row : outputFormats())
        ComboFormat->addItem(QString::fromLatin1(row.caption), row.number());
    // The popup list is at least as wide as the lossless copy's caption, plus 24 pixels.
    ComboFormat->view()->setMinimumWidth(ComboFormat->fontMetrics().horizontalAdvance(QString::fromLatin1(
                                             outputFormatRow(OutputFormat::Lossless).caption)) +
                                         24);
    // A list starts with nothing selected; start-up then selects its entry.
    ComboFormat->setCurrentIndex(-1);
    // Config opens the chosen format's settings dialog; ComboFormat_Click hides it for a lossless
    // copy.
    CmdSet = makeButton(Frame1, "CmdSet", "Config", twipRect(1950, 285, 915, 345));
    // The summary of the chosen output format, written by ComboFormat_Click.
    LabelFomartStr = makeLabel(Frame1, "LabelFomartStr", QString(), twipRect(3000, 315, 4890, 270));
    Check1 = new WrappingCheckBox(
        QStringLiteral("Try to get audio information (title, artist, album, year, etc.) from "
                       "the source file and write them into the destination file."),
        Frame1);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setGeometry(twipRect(225, 825, 7530, 405));
    // Starts checked, as ApplyStartupSettings sets CopyTags to true; Check1_Click keeps the two in
    // step afterwards.
    Check1->setChecked(true);
    // The fade choices, read through request() when a cut or a split starts.
    FadeRow = new EdgeFadeRow(Frame1);
    FadeRow->setGeometry(twipRect(225, 1260, 7530, 300));

    ProgressConvert = new XP_ProgressBar(this);
    ProgressConvert->setObjectName(QStringLiteral("ProgressConvert"));
    ProgressConvert->setGeometry(twipRect(180, 5145, 8025, 315));
    QFont progressFont(QStringLiteral("Tahoma"));
    progressFont.setPointSizeF(8.25);
    ProgressConvert->setFont(progressFont);
    // Brush style 0 and kProgressColor give the bar its solid green fill.
    ProgressConvert->setBrushStyle(0);
    ProgressConvert->setColor(kProgressColor);

    // The notice line lies over the progress bar, inset by a couple of pixels, and lets clicks
    // pass through; showNotice shows it only while it has text and no cut runs.
    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    LabelStatus->setGeometry(ProgressConvert->geometry().adjusted(2, 1, -2, -1));
    LabelStatus->setAlignment(Qt::AlignCenter);
    LabelStatus->setAttribute(Qt::WA_TransparentForMouseEvents);
    LabelStatus->hide();

    // Captions take their room first: the waveform's layout keeps every control's
    // geometry as it stands now and only shifts and stretches it on a resize.
    giveCaptionsRoom();
    createWaveControls();
}

// Widens each caption's column before the base geometries are taken, so that later resizes keep
// the widths set here.
void FormMain::giveCaptionsRoom() {
    giveCaptionRoom(SkinLabel1, {ComboFormat, CmdSet, LabelFomartStr});
    // The format list shows its longest item whole, and the summary beside it wraps
    // onto a second line (the row has room for it above the tag check box).
    giveControlRoom(ComboFormat, ComboFormat->sizeHint().width(), {CmdSet, LabelFomartStr});
    // Word wrap with at least two lines' height plus 2 pixels: with a line spacing of 15 the label
    // becomes at least 32 pixels high.
    LabelFomartStr->setWordWrap(true);
    LabelFomartStr->resize(
        LabelFomartStr->width(),
        std::max(LabelFomartStr->height(), 2 * LabelFomartStr->fontMetrics().lineSpacing() + 2));
    giveCaptionRoom(SkinLabel3, {LabelFileName});
    giveCaptionRoom(SkinLabel4, {LabelFormatSource});
    giveCaptionRoom(SkinLabel5, {LabelTime});
}

// Connects every control's signal to its handler; the order of connections to one signal decides
// which handler runs first.
void FormMain::connectControls() {
    // The cut's worker reports from its own thread; these run on the window's.
    connect(this, &FormMain::CutProgress, this, &FormMain::showCutProgress, Qt::QueuedConnection);
    connect(
        this, &FormMain::CutEnded, this, [this] { finishCut(false); }, Qt::QueuedConnection);
    connect(
        this, &FormMain::SplitEnded, this, [this] { finishSplit(false); }, Qt::QueuedConnection);
    // The parts pane's Save button starts a split through CmdSaveParts_Click.
    connect(m_partsPane->saveButton(), &QPushButton::clicked, this, &FormMain::CmdSaveParts_Click);
    // Any command ends what the progress area says about the last cut; connected
    // first, so that a command's own notice stands.
    const auto clearCutNotice = [this] { m_session->clearCutNotice(); };
    // Check1 is a check box, but clicked is a QAbstractButton signal, so it clears the notice like
    // the buttons.
    for (QAbstractButton* command : std::initializer_list<QAbstractButton*>{
             CmdOpen, CmdPausePlay, CmdHelp, CmdAbout, CmdSelStart, CmdSelStop, CmdPreview, CmdCut, CmdB,
             CmdF, CmdBB, CmdFF, CmdSet, Check1, CmdAddPart})
        connect(command, &QAbstractButton::clicked, this, clearCutNotice);
    connect(slPosition, &QvSlider::MouseDown, this, clearCutNotice);
    connect(slPosition, &QvSlider::KeyUp, this, clearCutNotice);
    connect(ComboFormat, &QComboBox::activated, this, clearCutNotice);
    connect(CmdOpen, &QPushButton::clicked, this, &FormMain::CmdOpen_Click);
    connect(CmdPausePlay, &QPushButton::clicked, this, &FormMain::CmdPausePlay_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &FormMain::CmdCancel_Click);
    connect(CmdHelp, &QPushButton::clicked, this, &FormMain::CmdHelp_Click);
    connect(CmdAbout, &QPushButton::clicked, this, &FormMain::CmdAbout_Click);
    connect(CmdSelStart, &QPushButton::clicked, this, &FormMain::CmdSelStart_Click);
    connect(CmdSelStop, &QPushButton::clicked, this, &FormMain::CmdSelStop_Click);
    connect(CmdPreview, &QPushButton::clicked, this, &FormMain::CmdPreview_Click);
    connect(CmdCut, &QPushButton::clicked, this, &FormMain::CmdCut_Click);
    // Add part goes straight to the parts pane, without a handler in this window.
    connect(CmdAddPart, &QPushButton::clicked, m_partsPane, &PartsPane::addPart);
    connect(CmdB, &QPushButton::clicked, this, &FormMain::CmdB_Click);
    connect(CmdF, &QPushButton::clicked, this, &FormMain::CmdF_Click);
    connect(CmdBB, &QPushButton::clicked, this, &FormMain::CmdBB_Click);
    connect(CmdFF, &QPushButton::clicked, this, &FormMain::CmdFF_Click);
    connect(slPosition, &QvSlider::MouseDown, this, &FormMain::slPosition_MouseDown);
    connect(slPosition, &QvSlider::MouseMove, this, &FormMain::slPosition_MouseMove);
    connect(slPosition, &QvSlider::MouseUp, this, &FormMain::slPosition_MouseUp);
    connect(slPosition, &QvSlider::Click, this, &FormMain::slPosition_Click);
    connect(slPosition, &QvSlider::KeyUp, this, &FormMain::slPosition_KeyUp);
    // currentIndexChanged also fires on setCurrentIndex from code, so start-up and the saved
    // LastFormat refresh the summary too; activated, above, fires only on the user's choice.
    connect(ComboFormat, &QComboBox::currentIndexChanged, this, &FormMain::ComboFormat_Click);
    connect(CmdSet, &QPushButton::clicked, this, &FormMain::CmdSet_Click);
    // stateChanged fires on any change of the check state, whether by a click or from code.
    connect(Check1, &QCheckBox::stateChanged, this, &FormMain::Check1_Click);
}

// ---------------------------------------------------------------------------------
// Start-up

void FormMain::Form_Load() {
    LastFolder.clear();

    // Two AudioFile components: FileW holds the output format the dialogs set and writes, FileR
    // reads; startCut hands both, with AudioInformation, to the cut's worker.
    AudioInformation = makeComponent(m_parts.newAudioInformation);
    FileW = makeComponent(m_parts.newAudioFile);
    FileR = makeComponent(m_parts.newAudioFile);
    MP3Lame = std::make_unique<Mp3EncoderSettings>();

    // MP3 starts at 128 kbps, 44,100 Hz and two channels, in the encoder settings and in the
    // writer alike.
    Step([&] { use(MP3Lame).Mp3Bitrate = 128; });
    Step([&] { use(FileW).SetMp3Format(44100, 128, 2); });
    // The MP3 writer's format text is stored as OutFormatText for Mp3Summary, with "kHz" turned
    // into "Hz" and a trailing "; " chopped off.
    Step([&] {
        QString text = use(FileW).FormatText();
        text.replace(QStringLiteral("kHz"), QStringLiteral("Hz"));
        if (text.endsWith(QStringLiteral("; ")))
            text.chop(2);
        M_PublicDim().OutFormatText = text;
    });
    // Settings come before the skin, so the skinned buttons already have their final captions and
    // states.
    ApplyStartupSettings();
    Step([&] { ApplySkin(this); });
    Step([&] { ApplySkinElement(QStringLiteral("ButtonCut"), CmdCut); });
    Step([&] { ApplySkinElement(QStringLiteral("ButtonBegin"), CmdSelStart); });
    Step([&] { ApplySkinElement(QStringLiteral("ButtonEnd"), CmdSelStop); });
}

// Sets the folders, the OGG, WAV and WMA defaults and the saved output format, and clears the
// source labels.
void FormMain::ApplyStartupSettings() {
    PublicDim& settings = M_PublicDim();
    Step([&] {
        // The folder is kept with '/' separators and always ends in '/', so that "output/" below
        // can simply be appended.
        QString folder =
            m_parts.appFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_parts.appFolder;
        folder = QDir::fromNativeSeparators(folder);
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        settings.AppFolder = folder;
    });
    Step([&] {
        settings.OutputFolder = settings.AppFolder + QStringLiteral("output/");
        // QDir::mkdir makes only the last level, and its result is not checked here.
        if (!QFileInfo(settings.OutputFolder).isDir())
            QDir().mkdir(settings.OutputFolder);
    });
    // Cancel takes Open's position for good; layoutControls never moves it, so this placement
    // stands.
    CmdCancel->move(CmdOpen->pos());
    settings.SetOggDefaults();
    settings.SetWavDefaults();
    // Profile 14 is both remembered and applied to the writer, so the WMA summary and the written
    // file agree from the start.
    settings.WmaProfileIndex = 14;
    Step([&] { use(FileW).setWmaProfile(14); });
    // Index 0 is selected first, so a saved LastFormat that is refused still leaves a valid
    // choice.
    ComboFormat->setCurrentIndex(0);
    Step([&] {
        const int number = LeadingNumber<std::int16_t>(ReadSetting(QStringLiteral("LastFormat")));
        // -1 clears the choice; any other number that names no entry is refused and
        // leaves the entry already selected.
        const int index = number == -1 ? -1 : ComboFormat->findData(number);
        // Example: a saved 7 that no item carries throws, and the list keeps index 0; a saved -1
        // clears the list, so currentFormat() gives nothing and ComboFormat_Click leaves the
        // summary as it is.
        if (number < -1 || (number != -1 && index < 0))
            throw AudioError(tr("Invalid property value"));
        ComboFormat->setCurrentIndex(index);
    });
    // The slider and the source labels stay inactive until a source is open.
    slPosition->setEnabled(false);
    settings.CopyTags = true;
    LabelFileName->setText(QString());
    LabelFormatSource->setText(QString());
}

// ---------------------------------------------------------------------------------
// The session's state in the controls

void FormMain::connectSession() {
    // Turns each session signal into changes of the controls; every connection has the window as
    // its context, so the destructor's disconnect(this) ends them all.
    EditSession* session = m_session.get();
    connect(session, &EditSession::openStarted, this, [this] {
        // A new open drops the cached source check, so sourceCheck() cannot return the last file's
        // check for the next one.
        m_sourceCheck.reset();
        LabelFormatSource->setText(QStringLiteral("Opening…"));
    });
    connect(session, &EditSession::sourceDescribed, this, &FormMain::showSourceDescribed);
    connect(session, &EditSession::sourceOpened, this, &FormMain::showSourceOpened);
    connect(session, &EditSession::sourceUnreadable, this, &FormMain::showUnreadable);
    connect(session, &EditSession::failed, this, &FormMain::showError);
    connect(session, &EditSession::playStateChanged, this, &FormMain::showPlayState);
    // The preview button's caption follows the session: Stop while a preview plays, Preview
    // otherwise.
    connect(session, &EditSession::previewChanged, this,
            [this](bool previewing) { setCaption(CmdPreview, previewing ? kStop : kPreview); });
    connect(session, &EditSession::positionChanged, this, &FormMain::showPosition);
    connect(session, &EditSession::selectionChanged, this, &FormMain::showSelection);
    connect(session, &EditSession::noticeChanged, this, &FormMain::showNotice);
}

// Brings the window back to its no-source state: the session closes first, so that no session
// signal refills the controls being cleared.
void FormMain::ResetEditState() {
    m_session->close();
    for (QPushButton* button :
         {CmdPausePlay, CmdSelStart, CmdSelStop, CmdPreview, CmdCut, CmdAddPart, CmdB, CmdBB, CmdF, CmdFF})
        button->setEnabled(false);
    m_partsPane->setEnabled(false);
    slPosition->setEnabled(false);
    slPosition->setSelLength(0);
    slPosition->setValue(0);
    slPosition->setSelStart(0);
    // The waveform's feed and the mark editor each close in their own Step, so a failure of one
    // does not stop the other.
    Step([&] { WaveSource->close(); });
    Step([&] { CloseMarkEditor(); });

    // Hidden while their texts change, so that they repaint once and together.
    const std::pair<QLabel*, QString> labels[] = {
        {Label1, QStringLiteral("Current: 00:00:00.000")},
        {Label2, QStringLiteral("Begin: 00:00:00.000")},
        {Label3, QStringLiteral("End: 00:00:00.000")},
        {LabelFileName, QString()},
        {LabelFormatSource, QString()},
        {LabelTime, QStringLiteral("00:00:00")},
    };
    for (const auto& [label, text] : labels)
        label->hide();
    for (const auto& [label, text] : labels)
        label->setText(text);
    for (const auto& [label, text] : labels)
        label->show();
    LabelFileName->setToolTip(QString());
}

// Maps a frame onto the slider's 0..1000 scale: with a length of 44,100, frame 22,050 gives 500. A
// length of 0 or less gives 0, and frames past the length clamp to 1000.
int FormMain::thousandths(Frames frame) const {
    const Frames length = m_session->length();
    if (length <= 0)
        return 0;
    return std::clamp(round32(static_cast<double>(frame) / static_cast<double>(length) * 1000), 0, 1000);
}

void FormMain::showPlayState() {
    setCaption(CmdPausePlay, m_session->playState() == EditSession::PlayState::Playing ? kPause : kPlay);
}

// While the slider is held, playback does not move the thumb under the user's hand; the time label
// still follows.
void FormMain::showPosition(Frames position) {
    if (!m_sliderDown)
        slPosition->setValue(thousandths(position));
    showCurrentTime(position);
}

void FormMain::showCurrentTime(Frames position) {
    // Past the end (the player's clock may run over it) the length is shown.
    const Frames shown = m_session->length() > 0 ? std::min(position, m_session->length()) : position;
    Label1->setText(QStringLiteral("Current: ") + FrameClockText(shown, m_session->rate()));
    showWavePosition(shown);
}

// Shows a selection on the slider, the labels and the waveform; an empty or reversed selection
// (end not past begin) disables the commands that need one.
void FormMain::showSelection(Frames begin, Frames end) {
    const bool holds = end > begin;
    int beginValue = 0;
    int endValue = 0;
    if (m_session->length() > 0) {
        beginValue = thousandths(begin);
        endValue = thousandths(end);
        // A selection narrower than a step of the slider still shows, and still counts.
        if (holds && endValue <= beginValue) {
            if (beginValue < 1000)
                endValue = beginValue + 1;
            else
                beginValue = endValue - 1;
        }
    }
    CmdPreview->setEnabled(holds);
    CmdCut->setEnabled(holds);
    CmdAddPart->setEnabled(holds);
    slPosition->setSelStart(beginValue);
    slPosition->setSelLength(holds ? endValue - beginValue : 0);
    showMarkTime(Label2, QStringLiteral("Begin: "), begin);
    showMarkTime(Label3, QStringLiteral("End: "), end);
    m_wave->showSelection(begin, end);
}

void FormMain::showMarkTime(QLabel* label, const QString& caption, Frames position) {
    label->setText(caption + FrameClockText(position, m_session->rate()));
}

// Maps the session's notice to the text on the progress bar; while a cut runs the bar shows
// progress, so the text stays hidden until restoreCommands.
void FormMain::showNotice() {
    QString text;
    switch (m_session->notice()) {
    case EditSession::Notice::None:
        break;
    case EditSession::Notice::CutCancelled:
        text = QStringLiteral("Cancelled, nothing was saved");
        break;
    case EditSession::Notice::NoSoundOutput:
        text = QStringLiteral("No sound output - press Play to try again");
        break;
    case EditSession::Notice::SoundOutputLost:
        text = QStringLiteral("The sound output was lost - press Play to try again");
        break;
    case EditSession::Notice::Opening:
        text = QStringLiteral("Opening %1… (Open another file or close the window to stop)")
                   .arg(QFileInfo(m_session->sourcePath()).fileName());
        break;
    }
    LabelStatus->setText(text);
    LabelStatus->setVisible(!text.isEmpty() && !m_session->cutRunning());
}

void FormMain::showSourcePath(const QString& path) {
    LabelFileName->setText(path);
    LabelFileName->setToolTip(path);
}

// The reader's description becomes the format label's reason text, and playback and marking go
// dark; Open stays usable.
void FormMain::showUnreadable(const QString& readerDescription) {
    LabelFormatSource->setText(unreadableReason(readerDescription));
    for (QWidget* control : std::initializer_list<QWidget*>{CmdPausePlay, CmdSelStart, CmdSelStop, CmdB,
                                                            CmdBB, CmdF, CmdFF, slPosition})
        control->setEnabled(false);
    setCaption(CmdPausePlay, kPlay);
}

void FormMain::showError(const QString& error) {
    Shell().message(this, QMessageBox::Critical, QStringLiteral("Error"), error);
}

// The description loses every comma and one trailing semicolon before it becomes the format label.
void FormMain::showSourceDescribed(const QString& infoText) {
    QString text = infoText;
    text.remove(QLatin1Char(','));
    if (text.endsWith(QLatin1Char(';')))
        text.chop(1);
    LabelFormatSource->setText(text);
    for (QPushButton* button : {CmdPausePlay, CmdSelStart, CmdSelStop, CmdB, CmdBB, CmdF, CmdFF})
        button->setEnabled(true);
    slPosition->setEnabled(true);
    // The open's own check of the source, when there is one, is copied and keyed by the path, so
    // sourceCheck() can reuse it without checking again.
    if (const lossless::SourceCheck* check = m_session->openedCheck()) {
        m_checkedSource = m_session->sourcePath();
        m_sourceCheck = std::make_unique<lossless::SourceCheck>(*check);
    }
    // Ten ticks along the slider; any selection from the last source is cleared.
    slPosition->setTickNumber(10);
    slPosition->setSelLength(0);
    slPosition->setSelStart(0);
}

// Fills in what needs the source's length: the total time, the path, the position, the parts pane
// and the waveform.
void FormMain::showSourceOpened() {
    const Frames length = m_session->length();
    const int rate = m_session->rate();
    // Whole seconds of the length, from its whole milliseconds.
    const std::int64_t lengthMs = rate > 0 ? length * 1000 / rate : 0;
    LabelTime->setText(ClockText(round32(static_cast<double>(lengthMs) / 1000.0)));
    showSourcePath(m_session->sourcePath());
    showPosition(m_session->position());
    m_partsPane->setEnabled(true);
    // The waveform fills in behind a window that is ready to play.
    Step([&] { WaveSource->open(m_session->sourcePath(), length, rate, m_session->channels()); });
    // A lossless cut writes what this source is.
    if (currentFormat() == OutputFormat::Lossless)
        ComboFormat_Click();
}

// ---------------------------------------------------------------------------------
// Opening a source

void FormMain::openSource(const QString& path) {
    // The absolute path stands in for the open dialog's answer while CmdOpen_Click runs; both
    // fields are cleared again once it returns.
    m_pendingSource = QFileInfo(path).absoluteFilePath();
    m_usePendingSource = true;
    CmdOpen_Click();
    m_usePendingSource = false;
    m_pendingSource.clear();
}

bool FormMain::opening() const {
    return m_session->opening();
}

void FormMain::CmdOpen_Click() {
    // A file still opening is dropped: its reader is left to its worker.
    m_session->cancelOpen();
    try {
        // The current source closes before the dialog, so cancelling the dialog leaves no source
        // open.
        ResetEditState();
        if (!ChooseSourceFile())
            return;
        // The flag asks the open to check the source for a lossless copy on its worker, as
        // sourceCheck() expects.
        m_session->open(m_chosenSource, currentFormat() == OutputFormat::Lossless);
    } catch (const std::exception& e) {
        showError(errorText(e));
    }
}

// Any exception from the dialog counts as a cancel: the caller sees false and opens nothing.
bool FormMain::ChooseSourceFile() {
    try {
        const QString answer =
            m_usePendingSource ? m_pendingSource : Shell().openFileName(this, LastFolder, kOpenFilters);
        if (answer.isEmpty())
            return false;
        // A path ends at its first NUL character, as the dialog's buffer did.
        const QString chosen = QDir::fromNativeSeparators(answer.section(QChar(0), 0, 0));
        // LastFolder keeps the folder with its slash, so the next dialog starts there.
        LastFolder = folderOf(chosen);
        m_chosenSource = chosen;
        return true;
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------------------------
// Playback and transport

void FormMain::CmdPausePlay_Click() {
    m_session->playPause();
}

void FormMain::CmdB_Click() {
    m_session->skip(EditSession::Skip::Back);
}

void FormMain::CmdF_Click() {
    m_session->skip(EditSession::Skip::Forward);
}

void FormMain::CmdBB_Click() {
    m_session->skip(EditSession::Skip::FastBack);
}

void FormMain::CmdFF_Click() {
    m_session->skip(EditSession::Skip::FastForward);
}

// ---------------------------------------------------------------------------------
// The position slider

void FormMain::slPosition_MouseDown(int Button, int, float, float) {
    m_sliderDown = true;
    if (Button == QvSlider::kLeftButton)
        m_dragging = true;
}

void FormMain::slPosition_MouseMove(int, int, float, float) {
    if (!m_dragging)
        return;
    // At the far left the label shows where playback stands.
    const double at = slPosition->Value() / 1000.0 * static_cast<double>(m_session->length());
    Step([&] { showCurrentTime(at > 0 ? roundFrames(at) : m_session->runStart()); });
}

// Seeks to the slider's value; value 1000 maps to the length itself, so the far right reaches the
// last frame whatever the rounding.
void FormMain::seekToSlider(bool releasing) {
    if (releasing)
        m_sliderDown = false;
    const int value = slPosition->Value();
    Step([&] {
        const Frames length = m_session->length();
        m_session->seek(value == 1000 ? length : roundFrames(value / 1000.0 * static_cast<double>(length)));
    });
    // The thumb stays where it was let go.
    slPosition->setValue(value);
}

// A release always seeks, ends the hold and, for the left button, ends the drag.
void FormMain::slPosition_MouseUp(int Button, int, float, float) {
    if (Button == QvSlider::kLeftButton)
        m_dragging = false;
    seekToSlider(true);
}

// A click seeks but leaves m_sliderDown as it is; only a release ends the hold.
void FormMain::slPosition_Click() {
    seekToSlider(false);
}

void FormMain::slPosition_KeyUp(int, int) {
    // As a left-button release with Shift at the slider's top left corner.
    slPosition_MouseUp(QvSlider::kLeftButton, QvSlider::kShiftDown, 1.0F, 1.0F);
}

// ---------------------------------------------------------------------------------
// Selection and preview

void FormMain::CmdSelStart_Click() {
    m_session->setBeginAtPosition();
}

void FormMain::CmdSelStop_Click() {
    m_session->setEndAtPosition();
}

bool FormMain::selectionHolds() const {
    return m_session->selectionHolds();
}

void FormMain::SetSelectionFrames(Frames begin, Frames end) {
    m_session->setSelection(begin, end);
}

void FormMain::CmdPreview_Click() {
    m_session->preview();
}

// ---------------------------------------------------------------------------------
// Output format

void FormMain::ComboFormat_Click() {
    PublicDim& settings = M_PublicDim();
    if (currentFormat() == OutputFormat::Lossless) {
        // The source's own format, with nothing to set.
        CmdSet->setEnabled(false);
        CmdSet->hide();
        m_nothingToSet = true;
        // layoutControls stretches the summary over Config's place while m_nothingToSet is true.
        layoutControls();
        // Until a source is open, what a copy is in general.
        const bool known = !m_session->sourcePath().isEmpty() && !opening();
        const lossless::SourceCheck check = known ? sourceCheck() : lossless::SourceCheck{};
        settings.OutFormat = check.extension.toUpper();
        LabelFomartStr->setText(
            known ? check.summary : QString::fromLatin1(outputFormatRow(OutputFormat::Lossless).description));
        return;
    }
    CmdSet->setEnabled(true);
    // Config is shown and the layout redone only on leaving the lossless copy, not on every change
    // between encoders.
    if (m_nothingToSet) {
        CmdSet->show();
        m_nothingToSet = false;
        layoutControls();
    }
    const std::optional<OutputFormat> format = currentFormat();
    // No entry selected: OutFormat and the summary stay as they were.
    if (!format)
        return;
    QString summary;
    bool made = false;
    switch (*format) {
    case OutputFormat::Mp3:
        // Mp3Summary works from OutFormatText, set at start-up, and the encoder's VBR method.
        made = Step([&] { summary = Mp3Summary(settings.OutFormatText, use(MP3Lame).VbrMethod); });
        break;
    case OutputFormat::Wma:
        // The profile reaches the writer before its format text is read, since the WMA summary is
        // the writer's own text.
        Step([&] { use(FileW).setWmaProfile(settings.WmaProfileIndex); });
        made = Step([&] { summary = use(FileW).FormatText(); });
        break;
    case OutputFormat::Ogg:
        summary = OggSummary(settings);
        made = true;
        break;
    case OutputFormat::Wav:
        summary = WavSummary(settings);
        made = true;
        break;
    case OutputFormat::Flac:
        made = Step([&] { summary = flacText(applyFlacSettings()); });
        break;
    case OutputFormat::Opus:
        Step([&] { use(FileW).SetOpusFormat(M_SessionFormats().opus); });
        summary = opusText(M_SessionFormats().opus);
        made = true;
        break;
    case OutputFormat::M4a:
        Step([&] { use(FileW).SetM4aFormat(M_SessionFormats().m4a); });
        summary = m4aText(M_SessionFormats().m4a) +
                  (M_SessionFormats().m4aRingtone ? QStringLiteral("; Ringtone") : QString());
        made = true;
        break;
    case OutputFormat::Lossless:
        return;
    }
    settings.OutFormat = QString::fromLatin1(outputFormatRow(*format).code);
    // The label changes only when the summary's Step reports true, so a summary that could not be
    // built leaves the previous text.
    if (made)
        LabelFomartStr->setText(summary);
}

// Caches one check per source path; a check for another path is replaced, not kept alongside.
lossless::SourceCheck FormMain::sourceCheck() {
    // The open checks the source on its worker when a copy is chosen; else it is checked
    // here, once.
    const QString& source = m_session->sourcePath();
    if (!m_sourceCheck || m_checkedSource != source) {
        m_sourceCheck = std::make_unique<lossless::SourceCheck>(lossless::CheckSource(source));
        m_checkedSource = source;
    }
    return *m_sourceCheck;
}

// Opens the dialog for the chosen format on the shared writer (and, for MP3, the encoder
// settings), then refreshes the summary; with no format chosen or a lossless copy nothing opens.
void FormMain::CmdSet_Click() {
    Step([&] {
        switch (currentFormat().value_or(OutputFormat::Lossless)) {
        case OutputFormat::Mp3:
            FormMp3(use(MP3Lame), use(FileW), this).exec();
            break;
        case OutputFormat::Wma:
            FormWMA(use(FileW), this).exec();
            break;
        case OutputFormat::Ogg:
            FormOGG(use(FileW), this).exec();
            break;
        case OutputFormat::Wav:
            FormWAV(use(FileW), this).exec();
            break;
        case OutputFormat::Flac:
            // The FLAC dialog gets the source's bit depth, 0 with no source.
            FormFLAC(use(FileW), sourceDepth(m_session->sourcePath()), this).exec();
            break;
        case OutputFormat::Opus:
            FormOpus(use(FileW), this).exec();
            break;
        case OutputFormat::M4a:
            FormM4A(use(FileW), this).exec();
            break;
        case OutputFormat::Lossless:
            break;
        }
    });
    ComboFormat_Click();
}

// currentData is invalid while no entry is selected (index -1), which gives nullopt.
std::optional<OutputFormat> FormMain::currentFormat() const {
    const QVariant number = ComboFormat->currentData();
    return number.isValid() ? outputFormatOfNumber(number.toInt()) : std::nullopt;
}

// The depth chosen here is stored back into the session's options and set on the writer, so the
// summary and the cut write alike.
FlacSettings FormMain::applyFlacSettings() {
    SessionFormatOptions& options = M_SessionFormats();
    // Unless the user chose a depth, a 24-bit source keeps its 24 bits.
    options.flac.bits = FlacBitsFor(options, sourceDepth(m_session->sourcePath()));
    use(FileW).SetFlacFormat(options.flac);
    return options.flac;
}

// A partially checked box counts as checked.
void FormMain::Check1_Click() {
    M_PublicDim().CopyTags = Check1->checkState() != Qt::Unchecked;
}

void FormMain::CmdHelp_Click() {
    Step([&] { OpenHelp(); });
}

void FormMain::CmdAbout_Click() {
    Step([&] { ShowAbout(this); });
}

// ---------------------------------------------------------------------------------
// The cut

QString FormMain::ChooseOutputFile() {
    try {
        std::optional<OutputFormat> format = currentFormat();
        // A copy is saved in the source's own format.
        if (format == OutputFormat::Lossless)
            format = outputFormatOfExtension(M_PublicDim().OutFormat);
        if (!format || format == OutputFormat::Lossless)
            return {};
        const OutputFormatRow& row = outputFormatRow(*format);
        const bool ringtone = format == OutputFormat::M4a && M_SessionFormats().m4aRingtone;
        // A ringtone is saved with the format's second extension and second filter; everything
        // else uses the first.
        const QString extension = QString::fromLatin1(row.extensions[ringtone ? 1 : 0]);
        // The proposal numbers by cutCount, so successive cuts of one source get different names.
        const QString proposed =
            DefaultOutputPath(m_session->sourcePath(), m_session->cutCount(), extension.toUpper());
        if (proposed.isEmpty())
            return {};
        const QString answer = Shell().saveFileName(
            this, proposed, QString::fromLatin1(ringtone ? row.secondFilter : row.saveFilter), extension);
        if (answer.isEmpty())
            return {};
        QString chosen = QDir::fromNativeSeparators(answer.section(QChar(0), 0, 0));
        LastFolder = folderOf(chosen);
        return chosen;
    } catch (...) {
        return {};
    }
}

// Cancel takes Open's place and everything that could change the source, the selection or the
// output settings is hidden or disabled while a worker runs.
void FormMain::lockCommands() {
    for (QWidget* hidden : {CmdOpen, CmdPausePlay, CmdSelStart, CmdSelStop, CmdPreview, CmdCut, CmdAddPart})
        hidden->hide();
    m_partsPane->setEnabled(false);
    for (QWidget* disabled : {CmdHelp, CmdAbout, CmdSet})
        disabled->setEnabled(false);
    CmdCancel->show();
    for (QWidget* disabled :
         std::initializer_list<QWidget*>{CmdB, CmdF, CmdBB, CmdFF, ComboFormat, Check1, FadeRow})
        disabled->setEnabled(false);
    CmdCancel->setFocus();
    LabelStatus->hide();
}

// Undoes lockCommands; the parts pane comes back only with a source open, and Config stays
// disabled for a lossless copy.
void FormMain::restoreCommands() {
    for (QWidget* shown : {CmdOpen, CmdPausePlay, CmdSelStart, CmdSelStop, CmdPreview, CmdCut, CmdAddPart})
        shown->show();
    m_partsPane->setEnabled(m_session->isOpen());
    for (QWidget* enabled : std::initializer_list<QWidget*>{CmdHelp, CmdAbout, CmdSet, CmdB, CmdF, CmdBB,
                                                            CmdFF, ComboFormat, Check1, FadeRow})
        enabled->setEnabled(true);
    CmdSet->setEnabled(currentFormat() != OutputFormat::Lossless);
    CmdCancel->hide();
    LabelStatus->setVisible(m_session->notice() != EditSession::Notice::None);
}

// Checks that a cut can run and where it goes, then locks the window and starts the worker; every
// early return leaves the window as it was.
void FormMain::CmdCut_Click() {
    if (m_session->cutRunning())
        return;
    if (!selectionHolds())
        return;
    if (currentFormat() == OutputFormat::Lossless) {
        // Checked afresh, not through the cache, so the copy is judged on the file as it is at
        // this moment.
        const lossless::SourceCheck check = lossless::CheckSource(m_session->sourcePath());
        if (!check.canCopy()) {
            Shell().message(this, QMessageBox::Information, kAppTitle, check.summary);
            return;
        }
        // A copy changes no sample, so it cannot fade.
        bool fades = false;
        Step([&] { fades = FadeRow->request().any(); });
        if (fades) {
            Shell().message(
                this, QMessageBox::Information, kAppTitle,
                QStringLiteral("A lossless copy cannot fade; clear the fades or choose a format to "
                               "re-encode"));
            return;
        }
    }
    OutputPath = ChooseOutputFile();
    if (OutputPath.isEmpty())
        return;
    // A ringtone too long for the phone is saved all the same, after a word.
    Step([&] {
        const QString text = ringtoneWarning(
            OutputPath, m_session->selectionEnd() - m_session->selectionBegin(), m_session->rate());
        if (!text.isEmpty())
            Shell().message(this, QMessageBox::Warning, kAppTitle,
                            text + QStringLiteral(". It is saved all the same."));
    });
    // The player pauses before the worker starts reading the same source.
    m_session->pause();
    m_session->setCutRunning(true);
    lockCommands();
    setWindowTitle(QStringLiteral(" Processing, please wait..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ProgressConvert->setValue(0);
    // The FLAC depth is applied to the writer before the worker takes it.
    Step([&] {
        if (currentFormat() == OutputFormat::Flac)
            applyFlacSettings();
    });
    startCut();
}

// Collects every output choice by value, so that a worker holds its own copy and later changes in
// the window do not reach it.
OutputSettings FormMain::outputSettings() const {
    const PublicDim& dim = M_PublicDim();
    const SessionFormatOptions& session = M_SessionFormats();
    OutputSettings settings;
    // With no format chosen the settings say MP3.
    settings.format = currentFormat().value_or(OutputFormat::Mp3);
    if (MP3Lame)
        settings.mp3 = *MP3Lame;
    settings.wmaProfile = dim.WmaProfileIndex;
    settings.oggFrequencyText = dim.OggFrequencyText;
    settings.oggChannelsText = dim.OggChannelsText;
    // "44,100 Hz" and "Mono" or "Stereo", as the OGG dialog lists them.
    QString digits = dim.OggFrequencyText;
    // Everything but digits is dropped: "44,100 Hz" gives 44100. Any channels text other than
    // "Mono" counts as two channels.
    digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    settings.oggRate = digits.toInt();
    settings.oggChannels = dim.OggChannelsText == QLatin1String("Mono") ? 1 : 2;
    settings.oggBitrate = dim.OggBitrate;
    settings.oggMinBitrate = dim.OggMinBitrate;
    settings.oggMaxBitrate = dim.OggMaxBitrate;
    settings.oggQuality = dim.OggQuality;
    settings.oggVbrEnabled = dim.OggVbrEnabled;
    settings.oggQualityEnabled = dim.OggQualityEnabled;
    settings.wavSampleRate = dim.WavSampleRate;
    settings.wavChannels = dim.WavChannels;
    settings.wavBits = dim.WavBits;
    settings.flac = session.flac;
    settings.flacBitsChosen = session.flacBitsChosen;
    // Unless the user chose a depth, a 24-bit source keeps its 24 bits.
    if (settings.format == OutputFormat::Flac)
        Step([&] { settings.flac.bits = FlacBitsFor(session, sourceDepth(m_session->sourcePath())); });
    settings.opus = session.opus;
    settings.m4a = session.m4a;
    settings.m4aRingtone = session.m4aRingtone;
    settings.copyTags = dim.CopyTags;
    return settings;
}

CutRequest FormMain::cutRequest() const {
    CutRequest request;
    request.source = m_session->sourcePath();
    request.output = OutputPath;
    // The selection's frames become the cut points, converted to double.
    request.begin = CutPoint::frames(static_cast<double>(m_session->selectionBegin()));
    request.end = CutPoint::frames(static_cast<double>(m_session->selectionEnd()));
    request.lossless = currentFormat() == OutputFormat::Lossless;
    request.settings = outputSettings();
    Step([&] { request.fades = FadeRow->request(); });
    return request;
}

// The worker gets raw pointers to FileR, FileW and AudioInformation, so the window keeps those
// components until the job is reset.
void FormMain::startCut() {
    // Everything the worker needs is fixed here; the window goes on with its events.
    m_cut = std::make_unique<::CutJob>(cutRequest(),
                                       CutComponents{FileR.get(), FileW.get(), AudioInformation.get()});
    // Both callbacks emit signals, and connectControls queued them, so progress and the end are
    // handled on the window's thread.
    m_cut->start([this](int percent) { emit CutProgress(percent); }, [this] { emit CutEnded(); });
}

// A progress signal that arrives after finishCut has reset the job is ignored.
void FormMain::showCutProgress(int percent) {
    if (m_cut)
        ProgressConvert->setValue(percent);
}

// Waits for the worker and takes its report before the job is destroyed; closing skips every
// message box, as the window is going away.
void FormMain::finishCut(bool closing) {
    if (!m_cut)
        return;
    m_cut->wait();
    const CutReport report = m_cut->report();
    const QStringList notices = report.tagNotices;
    m_cut.reset();
    QApplication::restoreOverrideCursor();
    if (report.result == CopyResult::Failed) {
        // The bar keeps the point the copy reached.
        ErrorText = report.ErrorText;
    } else {
        // A saved cut shows 100 for a moment before the bar goes back to 0.
        if (report.result == CopyResult::Saved)
            ProgressConvert->setValue(100);
        ProgressConvert->setValue(0);
    }
    // Every ended cut counts, saved, failed or cancelled, so the next proposed name moves on.
    m_session->countCut();
    setWindowTitle(kCaption);
    restoreCommands();
    // The session hears the cut has ended only after the commands are back.
    m_session->setCutRunning(false);
    if (closing)
        return;

    if (report.result == CopyResult::Saved) {
        Shell().message(this, QMessageBox::NoIcon, kAppTitle, QStringLiteral("Saved - ") + OutputPath);
        m_recent->setLastSaved(OutputPath);
        if (!notices.isEmpty())
            Shell().message(this, QMessageBox::Warning, kAppTitle,
                            QStringLiteral("Saved without some of the source's tags:\n") +
                                notices.join('\n'));
    } else if (report.result == CopyResult::Failed)
        Shell().message(this, QMessageBox::Critical, QStringLiteral("Error"),
                        QStringLiteral("Error - \n") + ErrorText);
    else
        m_session->setNotice(EditSession::Notice::CutCancelled);
}

void FormMain::CmdCancel_Click() {
    // The worker stops after the block it is copying; the window follows when it ends.
    if (m_cut)
        m_cut->cancel();
    if (m_split)
        m_split->cancel();
}

// True while either job has been asked to stop and still exists.
bool FormMain::cutCancelRequested() const {
    return (m_cut && m_cut->cancelRequested()) || (m_split && m_split->cancelRequested());
}

// ---------------------------------------------------------------------------------
// Saving the parts

namespace {

// The paths of the parts in `folder` named by `pattern`, checked as split checks them:
// a file name each, no two alike (whatever the case), none the source itself and none
// that is no regular file.
std::vector<QString> partTargetPaths(const SessionParts& list, const QString& folder, const QString& pattern,
                                     const parts::NameFields& fields) {
    if (list.count() == 0)
        throw AudioError(QStringLiteral("There are no parts to save"));
    if (folder.isEmpty())
        throw AudioError(QStringLiteral("Choose the folder the parts go to"));
    parts::CheckTemplate(pattern, list.count());
    std::vector<QString> paths;
    QSet<QString> taken;
    for (std::size_t i = 0; i < list.count(); ++i) {
        const SessionPart& p = list.at(i);
        const parts::Part part{p.begin, p.end, list.displayName(i), p.tags.value(QStringLiteral("ARTIST"))};
        const QString path =
            QDir(folder).filePath(parts::ExpandTemplate(pattern, i, list.count(), part, fields, list.rate()));
        const QString name = QFileInfo(path).fileName();
        // A pattern that expands to ".mp3" or to a name ending in a slash gives a name that is
        // refused here.
        if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
            throw AudioError(
                QStringLiteral("Part %1 would be named '%2', which is no file name").arg(i + 1).arg(name));
        // The key is absolute, cleaned and case-folded, so "Part.mp3" and "part.MP3" in one folder
        // count as the same file.
        const QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath()).toCaseFolded();
        if (taken.contains(key))
            throw AudioError(
                QStringLiteral("Parts would share the name '%1'; put {n} in the template or change the names")
                    .arg(name));
        taken.insert(key);
        paths.push_back(path);
    }
    return paths;
}

// A part's tags over the source's: its name as the title, its number of all, and the
// fields the user set on it.
void adjustPartTags(TagValues& values, TagExtras& extras, const SessionPart& part, const QString& title,
                    std::size_t index, std::size_t count) {
    values.title = title;
    values.track = QString::number(index + 1);
    extras.properties.insert(QStringLiteral("TRACKTOTAL"), {QString::number(count)});
    for (auto it = part.tags.cbegin(); it != part.tags.cend(); ++it) {
        const QString key = it.key().toUpper();
        if (key == QLatin1String("TITLE"))
            values.title = it.value();
        else if (key == QLatin1String("ARTIST"))
            values.artist = it.value();
        else if (key == QLatin1String("ALBUM"))
            values.album = it.value();
        else if (key == QLatin1String("DATE"))
            values.year = it.value();
        else if (key == QLatin1String("COMMENT"))
            values.comment = it.value();
        else
            extras.properties.insert(key, {it.value()});
    }
}

} // namespace

// Checks the parts and targets, asks once about names already taken, then starts a SplitJob over
// every part.
void FormMain::CmdSaveParts_Click() {
    if (m_session->cutRunning() || !m_session->isOpen())
        return;
    if (m_partsModel->count() == 0) {
        m_partsPane->say(QStringLiteral("Add parts first: mark a selection and press Add part"));
        return;
    }
    const bool lossless = currentFormat() == OutputFormat::Lossless;
    const QString source = m_session->sourcePath();
    FadeRequest fades;
    // Fades are read once and used both for the lossless refusal and for the work.
    Step([&] { fades = FadeRow->request(); });
    QString extension;
    if (lossless) {
        const lossless::SourceCheck check = sourceCheck();
        if (!check.canCopy()) {
            Shell().message(this, QMessageBox::Information, kAppTitle, check.summary);
            return;
        }
        if (fades.any()) {
            Shell().message(
                this, QMessageBox::Information, kAppTitle,
                QStringLiteral("A lossless copy cannot fade; clear the fades or choose a format to "
                               "re-encode"));
            return;
        }
        // A copy's parts take the source's own extension from its check.
        extension = check.extension;
    } else {
        extension =
            QString::fromLatin1(outputFormatRow(currentFormat().value_or(OutputFormat::Mp3)).extensions[0]);
    }
    // What a template may name, from the source's tags once.
    parts::NameFields fields;
    fields.source = QFileInfo(source).completeBaseName();
    fields.ext = extension;
    // A failure to read the source's tags leaves title, artist and album empty for the templates.
    Step([&] {
        TagValues tags;
        ReadSourceTags(use(AudioInformation), source, tags);
        fields.title = tags.title;
        fields.artist = tags.artist;
        fields.album = tags.album;
    });
    const SessionParts& list = *m_partsModel;
    bool named = true;
    for (std::size_t i = 0; i < list.count(); ++i)
        named = named && !list.at(i).name.isEmpty();
    QStringList templates = {QStringLiteral("{source} - {n:02}.{ext}"),
                             QStringLiteral("{n:02} - {title}.{ext}"), QStringLiteral("{n:02}.{ext}"),
                             QStringLiteral("{source} {begin}.{ext}")};
    // When every part has a name, "{n:02} - {title}.{ext}" moves to the front of the list.
    if (named)
        templates.move(1, 0);
    PartsSaveDialog dialog(this, QFileInfo(source).absolutePath(), templates,
                           [&](const QString& folder, const QString& pattern) {
                               const std::vector<QString> paths =
                                   partTargetPaths(list, folder, pattern, fields);
                               QStringList first;
                               // The preview shows at most three names, then the total count.
                               for (std::size_t i = 0; i < std::min<std::size_t>(paths.size(), 3); ++i)
                                   first << QFileInfo(paths[i]).fileName();
                               if (paths.size() > 3)
                                   first << QStringLiteral("… (%1 files)").arg(paths.size());
                               return first;
                           });
    if (dialog.exec() != QDialog::Accepted)
        return;

    std::vector<SplitTarget> targets;
    try {
        const QString folder = dialog.folder();
        // mkpath makes every missing level of the folder and succeeds when it already exists.
        if (!QDir().mkpath(folder))
            throw AudioError(QStringLiteral("Cannot make the folder '%1'").arg(folder));
        QStringList existing;
        for (const QString& path : partTargetPaths(list, folder, dialog.pattern(), fields)) {
            if (sondavo::paths::sameFile(source, path))
                throw AudioError(QStringLiteral("Cannot write '%1': it is the source file itself")
                                     .arg(QFileInfo(path).fileName()));
            sondavo::paths::refuseSpecialTarget(path);
            const QFileInfo out(path);
            // exists() follows a symbolic link, so a link whose target is gone is caught by
            // isSymLink().
            if (out.exists() || out.isSymLink())
                existing << out.fileName();
            targets.push_back(SplitTarget{path, {}});
        }
        m_splitFolder = QDir(folder).absolutePath();
        // Names taken are asked about once, for all of them.
        if (!existing.isEmpty()) {
            // The question lists at most five of the names, then an ellipsis.
            const QString shown = existing.mid(0, 5).join(QStringLiteral(", ")) +
                                  (existing.size() > 5 ? QStringLiteral(", …") : QString());
            if (!Shell().ask(this, QMessageBox::Question, kAppTitle,
                             QStringLiteral("%1 of the names exist in %2 (%3). Replace them?")
                                 .arg(existing.size())
                                 .arg(m_splitFolder, shown),
                             QStringLiteral("Replace"), QStringLiteral("Cancel")))
                return;
        }
    } catch (const std::exception& e) {
        showError(errorText(e));
        return;
    }

    SplitWork work;
    work.source = source;
    for (const SessionPart& p : list.parts())
        work.ranges.emplace_back(p.begin, p.end);
    work.lossless = lossless;
    const OutputSettings settings = outputSettings();
    work.writeFlags = IAudioFile::writeFlags(settings.format);
    work.fades = fades;
    // The settings are captured by value, so every worker's writer gets the same snapshot.
    work.configureWriter = [settings](AudioFile& writer) { ApplyOutputSettings(settings, writer); };
    if (settings.copyTags) {
        const AudioCarried carried = lossless ? AudioCarried::CopiedAsIs : AudioCarried::Encoded;
        std::vector<std::pair<SessionPart, QString>> own;
        for (std::size_t i = 0; i < list.count(); ++i)
            own.emplace_back(list.at(i), list.displayName(i));
        const std::size_t count = list.count();
        // The lambda holds its own copies of the parts and their display names, indexed by the
        // part's position i.
        work.writeTags = [source, carried, own, count](::AudioInformation& info, int handle,
                                                       const QString& written, std::size_t i) {
            TagValues values;
            WriteTagsInto(info, source, handle, written, values, carried,
                          [&](TagValues& tags, TagExtras& extras) {
                              adjustPartTags(tags, extras, own[i].first, own[i].second, i, count);
                          });
        };
    }
    // hardware_concurrency() may return 0; at least one job always runs.
    work.jobs = std::max(1u, std::thread::hardware_concurrency());

    m_session->pause();
    m_session->setCutRunning(true);
    lockCommands();
    setWindowTitle(QStringLiteral(" Processing, please wait..."));
    ProgressConvert->setValue(0);
    m_split = std::make_unique<SplitJob>(std::move(work), std::move(targets));
    // The split's progress is polled every 100 ms by a timer made on the first split and reused
    // afterwards.
    if (!m_splitTimer) {
        m_splitTimer = new QTimer(this);
        m_splitTimer->setInterval(100);
        connect(m_splitTimer, &QTimer::timeout, this, [this] {
            if (m_split)
                ProgressConvert->setValue(m_split->percent());
        });
    }
    m_splitTimer->start();
    m_split->start([this] { emit SplitEnded(); });
}

// Like finishCut: waits, stops the timer and reads the report and the target count before the job
// is destroyed.
void FormMain::finishSplit(bool closing) {
    if (!m_split)
        return;
    m_split->wait();
    m_splitTimer->stop();
    const CopyReport report = m_split->report();
    const std::size_t count = m_split->targets().size();
    m_split.reset();
    ProgressConvert->setValue(0);
    setWindowTitle(kCaption);
    restoreCommands();
    m_session->setCutRunning(false);
    if (closing)
        return;
    if (report.result == CopyResult::Saved) {
        const QString text = QStringLiteral("Saved %1 parts to %2").arg(count).arg(m_splitFolder);
        if (Shell().ask(this, QMessageBox::Information, kAppTitle, text, QStringLiteral("Open folder"),
                        QStringLiteral("OK")))
            Shell().openUrl(QUrl::fromLocalFile(m_splitFolder));
    } else if (report.result == CopyResult::Failed) {
        Shell().message(this, QMessageBox::Critical, QStringLiteral("Error"),
                        QStringLiteral("Error - \n") + report.ErrorText);
    } else {
        m_session->setNotice(EditSession::Notice::CutCancelled);
    }
}

// ---------------------------------------------------------------------------------
// The waveform and the layout

namespace {

// The waveform's height at the window's smallest, and the gap under it.
constexpr int kWaveHeight = 120;
constexpr int kWaveGap = 4;

} // namespace

// Builds the waveform pane and the parts pane, then takes each control's base geometry with room
// left for the waveform.
void FormMain::createWaveControls() {
    m_wave = new WavePane(this, *m_session, {Label2, Label3, ProgressConvert}, m_parts.newWaveReader,
                          m_parts.peakCacheFolder);
    wvPosition = m_wave->view();
    WaveSource = m_wave->feed();
    TextMark = m_wave->editor();
    LabelMarkError = m_wave->word();

    connect(wvPosition, &WaveView::positionPicked, this, &FormMain::wvPosition_PositionPicked);
    connect(wvPosition, &WaveView::selectionPicked, this, &FormMain::wvPosition_SelectionPicked);
    connect(wvPosition, &WaveView::selectionPlayRequested, this,
            &FormMain::wvPosition_SelectionPlayRequested);
    connect(wvPosition, &WaveView::playPauseRequested, this, [this] { CmdPausePlay->click(); });
    connect(wvPosition, &WaveView::beginAtPositionRequested, this, [this] { CmdSelStart->click(); });
    connect(wvPosition, &WaveView::endAtPositionRequested, this, [this] { CmdSelStop->click(); });
    // Zoomed in, the slider shows where the stretch in view lies.
    connect(wvPosition, &WaveView::viewMoved, this, [this](double start, double end, Frames length) {
        const double whole = static_cast<double>(length);
        if (length > 0)
            slPosition->setViewStretch(start / whole, end / whole);
        else
            slPosition->setViewStretch(0, 1);
    });
    // The parts pane gets the waveform's peaks only while the builder is working on the current
    // source without an error; otherwise nullptr.
    m_partsPane = new PartsPane(this, *m_session, *m_partsModel, wvPosition, m_parts.newAudioFile, [this] {
        const PeakBuilder& builder = m_wave->feed()->builder();
        const bool ours = builder.sourcePath() == m_session->sourcePath() && builder.error().isEmpty();
        return ours ? builder.peaks() : nullptr;
    });
    connect(m_partsPane, &PartsPane::heightChanged, this, &FormMain::partsHeightChanged);
    // Filters the whole application, so keys reach the waveform and the parts wherever they are
    // delivered within the window.
    qApp->installEventFilter(this);

    // Every control below the button rows moves down by the waveform's height.
    const int waveTop = slPosition->y();
    // The window's own controls and those in its two frames: the layout of anything
    // deeper belongs to the control that holds it.
    QList<QWidget*> placed = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QGroupBox* frame : {Frame3, Frame1})
        placed += frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // The waveform, the mark editor, its error label, separate windows and the parts panel are
    // left out: layoutControls places them from the slider's rectangle instead.
    for (QWidget* child : placed) {
        if (child == wvPosition || child == TextMark || child == LabelMarkError || child->isWindow() ||
            child == m_partsPane->panel())
            continue;
        m_baseGeometry.append({child, child->geometry()});
        // Only the window's own controls at or below the slider move down; controls inside the
        // frames keep positions relative to their frame.
        if (child->parentWidget() == this && child->y() >= waveTop)
            m_baseGeometry.last().second.translate(0, kWaveHeight + kWaveGap);
    }
    const QSize smallest = smallestSize();
    setMinimumSize(smallest);
    resize(smallest);
    layoutControls();
}

// Example: with a parts pane 100 pixels high, the base height grows by 120 + 4 + 100 + 4 = 228.
QSize FormMain::smallestSize() const {
    return m_baseSize + QSize(0, kWaveHeight + kWaveGap + m_partsPane->height() + kWaveGap);
}

void FormMain::partsHeightChanged() {
    // The waveform keeps the height it had: the window grows or shrinks by the list.
    const int wanted = height() + smallestSize().height() - minimumHeight();
    setMinimumSize(smallestSize());
    resize(width(), std::max(wanted, minimumHeight()));
    layoutControls();
}

// The window's whole layout on a resize: extra width goes to the waveform, the slider
// and the frames (the right-hand buttons keep to the right edge), extra height to the
// waveform alone.
void FormMain::layoutControls() {
    if (!wvPosition)
        return;
    // Growth beyond the base size: 100 pixels more width than the base give dx 100, so Label3
    // moves 50 and the stretched controls widen by 100.
    const int dx = std::max(0, width() - m_baseSize.width());
    const int dy = std::max(0, height() - minimumHeight());
    // The part list stands between the waveform and the slider.
    const int listRoom = m_partsPane->height() + kWaveGap;
    const QList<QWidget*> keepRight = {CmdHelp, CmdAbout, CmdB, CmdF, CmdBB, CmdFF, Label1};
    const QList<QWidget*> stretch = {slPosition,      Frame3,        Frame1,
                                     ProgressConvert, LabelFileName, LabelFormatSource,
                                     LabelFomartStr,  Check1};
    int sliderTop = 0;
    for (const auto& [widget, base] : m_baseGeometry)
        if (widget == slPosition)
            sliderTop = base.y();
    QRect slider;
    for (const auto& [widget, base] : m_baseGeometry) {
        QRect r = base;
        // sliderTop is the slider's base top, already moved down for the waveform, so every
        // control from the slider down follows the extra height and the list.
        const bool belowWave = widget->parentWidget() == this && base.y() >= sliderTop;
        if (belowWave)
            r.translate(0, dy + listRoom);
        if (keepRight.contains(widget))
            r.translate(dx, 0);
        else if (widget == Label3)
            r.translate(dx / 2, 0);
        if (stretch.contains(widget))
            r.setWidth(r.width() + dx);
        // Cancel is skipped, so it stays where ApplyStartupSettings put it; unchanged rectangles
        // are not set again.
        if (r != widget->geometry() && widget != CmdCancel)
            widget->setGeometry(r);
        if (widget == slPosition)
            slider = r;
    }
    // The waveform ends one gap above the parts panel, which ends above the slider; all extra
    // height goes into the waveform.
    wvPosition->setGeometry(slider.x(), slider.y() - listRoom - kWaveHeight - kWaveGap - dy, slider.width(),
                            kWaveHeight + dy);
    m_partsPane->panel()->setGeometry(slider.x(), slider.y() - listRoom, slider.width(),
                                      m_partsPane->height());
    // "Config" stands hidden while the list's choice has nothing to set (the lossless
    // copy), and the summary takes its place too, for the longer texts of a copy.
    if (m_nothingToSet) {
        const QRect summary = LabelFomartStr->geometry();
        // The summary's left edge moves to Config's while its right edge stays.
        LabelFomartStr->setGeometry(summary.adjusted(CmdSet->x() - summary.x(), 0, 0, 0));
    }
    m_wave->followLabel();
}

void FormMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutControls();
}

// The position is rounded to the nearest whole frame for the pane.
void FormMain::showWavePosition(double position) {
    m_wave->showPosition(std::llround(position));
}

// Seeks to the frame picked on the waveform.
void FormMain::wvPosition_PositionPicked(Frames frame) {
    // As a click on the slider does, but to the frame.
    m_session->seek(frame);
}

void FormMain::wvPosition_SelectionPicked(Frames begin, Frames end) {
    SetSelectionFrames(begin, end);
}

void FormMain::wvPosition_SelectionPlayRequested() {
    // From the start of the selection, whether a preview runs or not.
    if (m_session->previewing())
        CmdPreview_Click();
    CmdPreview_Click();
}

// Keys are taken only when the window is active, no cut runs, no dialog or menu is up, and the
// focus does not keep the key for itself; the mark editor's events go to the waveform pane first.
bool FormMain::eventFilter(QObject* watched, QEvent* event) {
    if (m_wave->filterMarkEvent(watched, event, m_session->isOpen() && !m_session->cutRunning()))
        return true;
    if (watched == TextMark)
        return false;
    if (event->type() != QEvent::KeyPress || m_session->cutRunning() || !isActiveWindow())
        return false;
    // Never while a dialog or a menu is up, and the slider keeps its own keys.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    QWidget* focus = QApplication::focusWidget();
    // Focus on the slider, in the mark editor or outside the window leaves the key alone, unless
    // the focus is the window itself.
    if (focus != nullptr && (focus == slPosition || focus == TextMark || !isAncestorOf(focus)) &&
        focus != this)
        return false;
    // A key that a child ignores is delivered again to its parents; handling it only where it
    // reaches the focus widget keeps one press from acting twice.
    if (watched != focus && !(focus == nullptr && watched == this))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (keyBelongsToFocus(focus, key->key()))
        return false;
    if (m_session->isOpen() && partsKey(key->key(), key->modifiers()))
        return true;
    return wvPosition->handleKey(key->key(), key->modifiers());
}

// Decides whether the focused control needs the key itself; with no focus nothing is kept.
bool FormMain::keyBelongsToFocus(const QWidget* focus, int key) {
    if (focus == nullptr)
        return false;
    // Typing in a text field, a number box, an editable list or a cell's editor: every
    // key is the field's (a space, the arrows, Home and End, the letters).
    const auto* combo = qobject_cast<const QComboBox*>(focus);
    if (focus->inherits("QLineEdit") || focus->inherits("QAbstractSpinBox") || focus->inherits("QTextEdit") ||
        focus->inherits("QPlainTextEdit") || (combo && combo->isEditable()))
        return true;
    // A list (the parts) moves through its rows and cells and opens a cell with F2.
    if (qobject_cast<const QAbstractItemView*>(focus))
        return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
               key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_Left || key == Qt::Key_Right ||
               key == Qt::Key_F2;
    return false;
}

// Keypad Enter counts as Enter because the keypad modifier is dropped; Ctrl+Z undoes, Ctrl+Shift+Z
// or Ctrl+Y redoes, and the single-letter keys work only with no modifier.
bool FormMain::partsKey(int key, Qt::KeyboardModifiers modifiers) {
    // A list box keeps its letters (they choose an entry).
    if (qobject_cast<const QComboBox*>(QApplication::focusWidget()))
        return false;
    const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier && key == Qt::Key_Z) {
        m_partsPane->undo();
        return true;
    }
    if ((mods == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_Z) ||
        (mods == Qt::ControlModifier && key == Qt::Key_Y)) {
        m_partsPane->redo();
        return true;
    }
    if (mods != Qt::NoModifier)
        return false;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_A:
        m_partsPane->addPart();
        return true;
    case Qt::Key_S:
        m_partsPane->split();
        return true;
    case Qt::Key_M:
        m_partsPane->mark();
        return true;
    case Qt::Key_Delete:
        m_partsPane->deleteCurrent();
        return true;
    default:
        return false;
    }
}

void FormMain::EditMark(QLabel* label) {
    m_wave->editMark(label);
}

bool FormMain::ApplyMark() {
    return m_wave->applyMark();
}

void FormMain::CloseMarkEditor() {
    if (m_wave)
        m_wave->closeMarkEditor();
}

namespace {

// The one local file a drag carries; empty for several files, a folder or anything else.
QString droppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace

// The drag is accepted only for a single local file while no cut runs.
void FormMain::dragEnterEvent(QDragEnterEvent* event) {
    // Nothing opens while a cut runs: the cut reads the open source.
    if (!m_session->cutRunning() && !droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void FormMain::dropEvent(QDropEvent* event) {
    const QString path = m_session->cutRunning() ? QString() : droppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // Opened once the drop has returned, so that the source that drags is not kept
    // waiting on a message box.
    QTimer::singleShot(0, this, [this, path] {
        // A cut may have started between the drop and this call, so the check is made again.
        if (!m_session->cutRunning())
            openSource(path);
    });
}

// Stops an open still running and any running job, then finishes each with closing set, so the
// window closes without message boxes.
void FormMain::closeEvent(QCloseEvent* event) {
    m_session->cancelOpen();
    // A running cut stops first; its worker removes what it had written.
    if (m_cut) {
        CmdCancel_Click();
        finishCut(true);
    }
    if (m_split) {
        CmdCancel_Click();
        finishSplit(true);
    }
    QWidget::closeEvent(event);
}
