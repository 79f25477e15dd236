#include "app/FormMain.h"

#include "app/Arithmetic.h"
#include "app/FormatSummary.h"
#include "app/WindowPieces.h"
#include "audio/IAudioFile.h"
#include "audio/IAudioInformation.h"
#include "audio/OutputFormats.h"
#include "audio/components/AudioFile.h"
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
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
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

const QString kAppTitle = QStringLiteral("Sondavo");
const QString kCaption = QStringLiteral(" Sondavo");
// The slider's background and the progress bar's fill.
constexpr OleColor kSliderBackColor = RgbValue(213, 222, 242);
constexpr OleColor kProgressColor = RgbValue(131, 174, 118);

const QString kPlay = QStringLiteral("Play");
const QString kPause = QStringLiteral("Pause");
const QString kPreview = QStringLiteral("Preview");
const QString kStop = QStringLiteral("Stop");
// The format number of the list item that copies the source's own coded data.
constexpr int kLosslessFormat = 7;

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

// Every call on an instance goes through here, so that a component whose creation
// failed makes the step fail instead of the program.
template <typename T> T& use(const std::unique_ptr<T>& component) {
    if (!component)
        throw AudioError(QObject::tr("The audio component is not available."));
    return *component;
}

template <typename T> std::unique_ptr<T> makeComponent(const std::function<std::unique_ptr<T>()>& factory) {
    if (!factory)
        return nullptr;
    std::unique_ptr<T> made;
    Step([&] { made = factory(); });
    return made;
}

void setCaption(QPushButton* button, const QString& caption) {
    button->setText(caption);
    button->repaint();
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption, QRect geometry,
                        const QString& toolTip = {}) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setToolTip(toolTip);
    button->setAutoDefault(false);
    return button;
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, QRect geometry) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QString folderOf(const QString& path) {
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

FormMain::FormMain(FormMainParts parts, QWidget* parent) : QWidget(parent), m_parts(std::move(parts)) {
    createControls();
    connectControls();
    Form_Load();
}

FormMain::~FormMain() {
    qApp->removeEventFilter(this);
    // The player's events must not reach a half-destroyed window, and a cut's worker
    // must not outlive the reader and writer it uses.
    if (AudioPlayer)
        AudioPlayer->disconnect(this);
    // An open still on its way finishes its reader's open first; nothing of it is shown.
    m_openId = 0;
    m_opens.clear();
    if (m_cut) {
        m_cut.reset();
        QApplication::restoreOverrideCursor();
    }
}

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

    CmdOpen = makeButton(this, "CmdOpen", "Open", twipRect(240, 150, 1290, 400), "Open a audio file");
    CmdPausePlay = makeButton(this, "CmdPausePlay", "Play", twipRect(1605, 150, 1215, 400));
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
    for (QPushButton* button : {CmdSelStart, CmdSelStop, CmdPreview, CmdCut})
        button->setEnabled(false);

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
    for (const auto& skip : skips) {
        QPushButton* button = makeButton(this, skip.name, QString(), twipRect(skip.left, 780, 375, 285),
                                         QString::fromLatin1(skip.toolTip));
        button->setIcon(skipArrowIcon(skip.arrow));
        button->setIconSize(QSize(12, 12));
        button->setAccessibleName(QString::fromLatin1(skip.toolTip));
        button->setEnabled(false);
        *skip.button = button;
    }

    slPosition = new QvSlider(this);
    slPosition->setObjectName(QStringLiteral("slPosition"));
    slPosition->setGeometry(twipRect(195, 1080, 7995, 510));
    slPosition->setMax(1000);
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
    ComboFormat->setGeometry(twipRect(915, 285, 960, 330));
    // Each item carries its format's fixed number.
    for (const auto& [caption, number] : {std::pair{"MP3", kFormatMp3},
                                          {"WMA", kFormatWma},
                                          {"OGG", kFormatOgg},
                                          {"WAV", kFormatWav},
                                          {"FLAC", kFormatFlac},
                                          {"OPUS", kFormatOpus},
                                          {"M4A", kFormatM4a}})
        ComboFormat->addItem(QString::fromLatin1(caption), number);
    ComboFormat->addItem(QStringLiteral("Lossless (as source)"), kLosslessFormat);
    ComboFormat->view()->setMinimumWidth(
        ComboFormat->fontMetrics().horizontalAdvance(QStringLiteral("Lossless (as source)")) + 24);
    // A list starts with nothing selected; start-up then selects its entry.
    ComboFormat->setCurrentIndex(-1);
    CmdSet = makeButton(Frame1, "CmdSet", "Config", twipRect(1950, 285, 915, 345));
    LabelFomartStr = makeLabel(Frame1, "LabelFomartStr", QString(), twipRect(3000, 315, 4890, 270));
    Check1 = new WrappingCheckBox(
        QStringLiteral("Try to get audio information (title, artist, album, year, etc.) from "
                       "the source file and write them into the destination file."),
        Frame1);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setGeometry(twipRect(225, 825, 7530, 405));
    Check1->setChecked(true);
    FadeRow = new EdgeFadeRow(Frame1);
    FadeRow->setGeometry(twipRect(225, 1260, 7530, 300));

    ProgressConvert = new XP_ProgressBar(this);
    ProgressConvert->setObjectName(QStringLiteral("ProgressConvert"));
    ProgressConvert->setGeometry(twipRect(180, 5145, 8025, 315));
    QFont progressFont(QStringLiteral("Tahoma"));
    progressFont.setPointSizeF(8.25);
    ProgressConvert->setFont(progressFont);
    ProgressConvert->setBrushStyle(0);
    ProgressConvert->setColor(kProgressColor);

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

void FormMain::giveCaptionsRoom() {
    giveCaptionRoom(SkinLabel1, {ComboFormat, CmdSet, LabelFomartStr});
    // The format list shows its longest item whole, and the summary beside it wraps
    // onto a second line (the row has room for it above the tag check box).
    giveControlRoom(ComboFormat, ComboFormat->sizeHint().width(), {CmdSet, LabelFomartStr});
    LabelFomartStr->setWordWrap(true);
    LabelFomartStr->resize(
        LabelFomartStr->width(),
        std::max(LabelFomartStr->height(), 2 * LabelFomartStr->fontMetrics().lineSpacing() + 2));
    giveCaptionRoom(SkinLabel3, {LabelFileName});
    giveCaptionRoom(SkinLabel4, {LabelFormatSource});
    giveCaptionRoom(SkinLabel5, {LabelTime});
}

void FormMain::connectControls() {
    // The cut's worker reports from its own thread; these run on the window's.
    connect(this, &FormMain::CutProgress, this, &FormMain::showCutProgress, Qt::QueuedConnection);
    connect(
        this, &FormMain::CutEnded, this, [this] { finishCut(false); }, Qt::QueuedConnection);
    connect(this, &FormMain::SourceOpened, this, &FormMain::finishOpen, Qt::QueuedConnection);
    // Any command ends what the progress area says about the last cut; connected
    // first, so that a command's own notice stands.
    for (QAbstractButton* command : std::initializer_list<QAbstractButton*>{
             CmdOpen, CmdPausePlay, CmdHelp, CmdAbout, CmdSelStart, CmdSelStop, CmdPreview, CmdCut, CmdB,
             CmdF, CmdBB, CmdFF, CmdSet, Check1})
        connect(command, &QAbstractButton::clicked, this, &FormMain::clearCutNotice);
    connect(slPosition, &QvSlider::MouseDown, this, &FormMain::clearCutNotice);
    connect(slPosition, &QvSlider::KeyUp, this, &FormMain::clearCutNotice);
    connect(ComboFormat, &QComboBox::activated, this, &FormMain::clearCutNotice);
    connect(CmdOpen, &QPushButton::clicked, this, &FormMain::CmdOpen_Click);
    connect(CmdPausePlay, &QPushButton::clicked, this, &FormMain::CmdPausePlay_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &FormMain::CmdCancel_Click);
    connect(CmdHelp, &QPushButton::clicked, this, &FormMain::CmdHelp_Click);
    connect(CmdAbout, &QPushButton::clicked, this, &FormMain::CmdAbout_Click);
    connect(CmdSelStart, &QPushButton::clicked, this, &FormMain::CmdSelStart_Click);
    connect(CmdSelStop, &QPushButton::clicked, this, &FormMain::CmdSelStop_Click);
    connect(CmdPreview, &QPushButton::clicked, this, &FormMain::CmdPreview_Click);
    connect(CmdCut, &QPushButton::clicked, this, &FormMain::CmdCut_Click);
    connect(CmdB, &QPushButton::clicked, this, &FormMain::CmdB_Click);
    connect(CmdF, &QPushButton::clicked, this, &FormMain::CmdF_Click);
    connect(CmdBB, &QPushButton::clicked, this, &FormMain::CmdBB_Click);
    connect(CmdFF, &QPushButton::clicked, this, &FormMain::CmdFF_Click);
    connect(slPosition, &QvSlider::MouseDown, this, &FormMain::slPosition_MouseDown);
    connect(slPosition, &QvSlider::MouseMove, this, &FormMain::slPosition_MouseMove);
    connect(slPosition, &QvSlider::MouseUp, this, &FormMain::slPosition_MouseUp);
    connect(slPosition, &QvSlider::Click, this, &FormMain::slPosition_Click);
    connect(slPosition, &QvSlider::KeyUp, this, &FormMain::slPosition_KeyUp);
    connect(ComboFormat, &QComboBox::currentIndexChanged, this, &FormMain::ComboFormat_Click);
    connect(CmdSet, &QPushButton::clicked, this, &FormMain::CmdSet_Click);
    connect(Check1, &QCheckBox::stateChanged, this, &FormMain::Check1_Click);
}

// ---------------------------------------------------------------------------------
// Start-up

void FormMain::Form_Load() {
    LastFolder.clear();

    AudioInformation = makeComponent(m_parts.newAudioInformation);
    FileW = makeComponent(m_parts.newAudioFile);
    FileR = makeComponent(m_parts.newAudioFile);
    MP3Lame = std::make_unique<Mp3EncoderSettings>();
    AudioFile = makeComponent(m_parts.newAudioFile);
    AudioPlayer = makeComponent(m_parts.newAudioPlayer);
    if (AudioPlayer) {
        connect(AudioPlayer.get(), &::AudioPlayer::Timer, this, &FormMain::AudioPlayer_Timer);
        connect(AudioPlayer.get(), &::AudioPlayer::EndPlay, this, &FormMain::AudioPlayer_EndPlay);
        connect(AudioPlayer.get(), &::AudioPlayer::EndArrayPlay, this, &FormMain::AudioPlayer_EndArrayPlay);
        connect(AudioPlayer.get(), &::AudioPlayer::RequestOnLoadArray, this,
                &FormMain::AudioPlayer_RequestOnLoadArray);
    }

    Step([&] { use(FileW).setLoadFlag(true); });
    Step([&] { use(FileR).setLoadFlag(true); });
    Step([&] { use(AudioFile).setLoadFlag(true); });
    Step([&] { use(MP3Lame).Mp3Bitrate = 128; });
    Step([&] { use(FileW).SetMp3Format(44100, 128, 2); });
    Step([&] {
        QString text = use(FileW).FormatText();
        text.replace(QStringLiteral("kHz"), QStringLiteral("Hz"));
        if (text.endsWith(QStringLiteral("; ")))
            text.chop(2);
        M_PublicDim().OutFormatText = text;
    });
    ApplyStartupSettings();
    Step([&] { ApplySkin(this); });
    Step([&] { ApplySkinElement(QStringLiteral("ButtonCut"), CmdCut); });
    Step([&] { ApplySkinElement(QStringLiteral("ButtonBegin"), CmdSelStart); });
    Step([&] { ApplySkinElement(QStringLiteral("ButtonEnd"), CmdSelStop); });
}

void FormMain::ApplyStartupSettings() {
    PublicDim& settings = M_PublicDim();
    Step([&] {
        QString folder =
            m_parts.appFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_parts.appFolder;
        folder = QDir::fromNativeSeparators(folder);
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        settings.AppFolder = folder;
    });
    Step([&] {
        settings.OutputFolder = settings.AppFolder + QStringLiteral("output/");
        if (!QFileInfo(settings.OutputFolder).isDir())
            QDir().mkdir(settings.OutputFolder);
    });
    CmdCancel->move(CmdOpen->pos());
    settings.SetOggDefaults();
    settings.SetWavDefaults();
    settings.WmaProfileIndex = 14;
    Step([&] { use(FileW).setWmaProfile(14); });
    ComboFormat->setCurrentIndex(0);
    Step([&] {
        const int number = LeadingNumber<std::int16_t>(ReadSetting(QStringLiteral("LastFormat")));
        // -1 clears the choice; any other number that names no entry is refused and
        // leaves the entry already selected.
        const int index = number == -1 ? -1 : ComboFormat->findData(number);
        if (number < -1 || (number != -1 && index < 0))
            throw AudioError(tr("Invalid property value"));
        ComboFormat->setCurrentIndex(index);
    });
    slPosition->setEnabled(false);
    settings.CopyTags = true;
    LabelFileName->setText(QString());
    LabelFormatSource->setText(QString());
}

// ---------------------------------------------------------------------------------
// The empty state and the player primitives

void FormMain::ResetEditState() {
    CloseSource();
    for (QPushButton* button :
         {CmdPausePlay, CmdSelStart, CmdSelStop, CmdPreview, CmdCut, CmdB, CmdBB, CmdF, CmdFF})
        button->setEnabled(false);
    slPosition->setEnabled(false);
    slPosition->setSelLength(0);
    slPosition->setValue(0);
    slPosition->setSelStart(0);
    Step([&] { WaveSource->close(); });
    Step([&] { CloseMarkEditor(); });
    SelBeginValue = 0;
    SelEndValue = 0;
    SelLengthValue = 0;
    SelBegin = 0;
    SelEnd = 0;
    CurrentPosition = 0;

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
    showNotice(Notice::None);
}

void FormMain::CloseSource() {
    Step([&] { use(AudioPlayer).StopPlay(); });
    Step([&] { use(AudioFile).CloseFile(); });
    flgOpened = false;
    setCaption(CmdPausePlay, kPlay);
}

Frames FormMain::seekReader(Frames frame) {
    m_readerAt = use(AudioFile).SeekSamples(frame, IAudioFile::kSeekAbsolute);
    return m_readerAt;
}

void FormMain::FeedPlayer() {
    if (!flgOpened)
        return;
    Step([&] {
        IAudioFile& file = use(AudioFile);
        Frames count = BufferSamples;
        if (flgPreview) {
            // A preview sounds up to End exactly: its last block is cut there, and a
            // lone last frame goes with the block before it.
            const Frames left = roundFrames(SelEnd) - m_readerAt;
            if (left <= 0)
                return;
            if (left <= count + 1)
                count = left;
        }
        const SampleBlock block = file.ReadSamples(count);
        m_readerAt += static_cast<Frames>(block.size()) / std::max(1, file.Channels());
        // A block of one element or none holds nothing worth playing.
        if (block.size() <= 1)
            return;
        use(AudioPlayer).QueueSamples(block);
    });
}

void FormMain::TogglePause() {
    if (!flgOpened)
        return;
    if (flgPaused) {
        // Paused at the end, Play plays the source again from its start.
        if (TotalSamples > 0 && PlayBase >= TotalSamples) {
            PlayBase = 0;
            CurrentPosition = 0;
            slPosition->setValue(0);
            ShowCurrentTime(0);
        }
        // The player starts before the seek and the first buffer. Without a sound output
        // the source stays paused where it is, and the window says why.
        if (!startSound())
            return;
        setCaption(CmdPausePlay, kPause);
        flgPaused = false;
        Step([&] { seekReader(PlayBase); });
        FeedPlayer();
    } else {
        setCaption(CmdPausePlay, kPlay);
        flgPaused = true;
        // Read before stopping: stopping may restart the count.
        Step([&] { PlayBase = addFrames(PlayBase, use(AudioPlayer).PlayedSamples()); });
        Step([&] { use(AudioPlayer).StopPlay(); });
    }
}

bool FormMain::startSound() {
    bool started = false;
    Step([&] {
        ::AudioPlayer& player = use(AudioPlayer);
        player.StartPlay();
        started = player.DeviceStatus() >= 0;
    });
    if (started) {
        if (m_notice == Notice::NoSoundOutput || m_notice == Notice::SoundOutputLost)
            showNotice(Notice::None);
    } else {
        setCaption(CmdPausePlay, kPlay);
        // A loss already said stays said: it tells why there is no sound.
        if (m_notice != Notice::SoundOutputLost)
            showNotice(Notice::NoSoundOutput);
    }
    return started;
}

void FormMain::soundLost() {
    // The run ended where the sound stopped: the source stays there, paused.
    Step([&] { PlayBase = addFrames(PlayBase, use(AudioPlayer).PlayedSamples()); });
    flgPaused = true;
    setCaption(CmdPausePlay, kPlay);
    if (flgPreview) {
        flgPreview = false;
        setCaption(CmdPreview, kPreview);
    }
    showPausedPosition();
    showNotice(Notice::SoundOutputLost);
}

void FormMain::showPausedPosition() {
    CurrentPosition = static_cast<double>(PlayBase);
    if (!flgSliderDown)
        Step([&] {
            slPosition->setValue(round32(divide(static_cast<double>(PlayBase), TotalSamples) * 1000));
        });
    ShowCurrentTime(0);
}

void FormMain::stopPreviewWhereItIs() {
    // Still sounding: it pauses where it was heard, so that Play goes on from the
    // position shown.
    if (!flgPaused) {
        Step([&] { PlayBase = addFrames(PlayBase, use(AudioPlayer).PlayedSamples()); });
        Step([&] { use(AudioPlayer).StopPlay(); });
        flgPaused = true;
        setCaption(CmdPausePlay, kPlay);
        showPausedPosition();
    }
    flgPreview = false;
    setCaption(CmdPreview, kPreview);
}

void FormMain::showNotice(Notice notice) {
    m_notice = notice;
    QString text;
    switch (notice) {
    case Notice::None:
        break;
    case Notice::CutCancelled:
        text = QStringLiteral("Cancelled, nothing was saved");
        break;
    case Notice::NoSoundOutput:
        text = QStringLiteral("No sound output - press Play to try again");
        break;
    case Notice::SoundOutputLost:
        text = QStringLiteral("The sound output was lost - press Play to try again");
        break;
    case Notice::Opening:
        text = QStringLiteral("Opening %1… (Open another file or close the window to stop)")
                   .arg(QFileInfo(SourcePath).fileName());
        break;
    }
    LabelStatus->setText(text);
    LabelStatus->setVisible(!text.isEmpty() && !flgConvert);
}

void FormMain::clearCutNotice() {
    if (m_notice == Notice::CutCancelled)
        showNotice(Notice::None);
}

void FormMain::showSourcePath(const QString& path) {
    LabelFileName->setText(path);
    LabelFileName->setToolTip(path);
}

void FormMain::showUnreadable(const QString& readerDescription) {
    LabelFormatSource->setText(unreadableReason(readerDescription));
    for (QWidget* control : std::initializer_list<QWidget*>{CmdPausePlay, CmdSelStart, CmdSelStop, CmdB,
                                                            CmdBB, CmdF, CmdFF, slPosition})
        control->setEnabled(false);
    setCaption(CmdPausePlay, kPlay);
}

void FormMain::ShowCurrentTime(double position) {
    const double q = position > 0 ? position : static_cast<double>(PlayBase);
    Step([&] {
        Label1->setText(QStringLiteral("Current: ") +
                        FrameClockText(std::llround(q), use(AudioFile).SampleRate()));
    });
    showWavePosition(q);
}

// ---------------------------------------------------------------------------------
// Opening a source

void FormMain::openSource(const QString& path) {
    m_pendingSource = QFileInfo(path).absoluteFilePath();
    m_usePendingSource = true;
    CmdOpen_Click();
    m_usePendingSource = false;
    m_pendingSource.clear();
}

void FormMain::CmdOpen_Click() {
    // A file still opening is dropped: its reader is left to its worker.
    cancelOpen();
    try {
        ResetEditState();
        if (!ChooseSourceFile())
            return;
        startOpen(SourcePath);
    } catch (const std::exception& e) {
        Shell().message(this, QMessageBox::Critical, QStringLiteral("Error"), errorText(e));
    }
}

bool FormMain::ChooseSourceFile() {
    try {
        const QString answer =
            m_usePendingSource ? m_pendingSource : Shell().openFileName(this, LastFolder, kOpenFilters);
        if (answer.isEmpty())
            return false;
        // A path ends at its first NUL character, as the dialog's buffer did.
        const QString chosen = QDir::fromNativeSeparators(answer.section(QChar(0), 0, 0));
        LastFolder = folderOf(chosen);
        SourcePath = chosen;
        return true;
    } catch (...) {
        return false;
    }
}

namespace {

// What an open's worker found out about the source; read by the window once the
// worker has ended.
struct OpenedSource {
    QString infoText;                   // the tag component's description; empty: not an audio file
    std::unique_ptr<IAudioFile> reader; // the window's new AudioFile, opened when readable
    bool readable = false;              // opened, with frames
    QString why;                        // the reader's own words when it cannot use the file
    QString error;                      // a failed step, said in an "Error" box
    std::optional<lossless::SourceCheck> check;
};

// Why the reader cannot use `path`, in its own words.
QString describeUnreadable(IAudioFile* reader, const QString& path) {
    QString description;
    Step([&] {
        if (!reader)
            throw AudioError(QObject::tr("The audio component is not available."));
        IAudioFile& file = *reader;
        file.OpenForRead(path, IAudioFile::kOpenDefault, IAudioFile::kOpenFromStart);
        if (file.OpenResult() < 0) {
            try {
                file.SeekSamples(0, IAudioFile::kSeekAbsolute);
            } catch (const std::exception& e) {
                description = errorText(e);
            }
        } else if (file.LengthSamples() == 0) {
            description = QStringLiteral("the file is empty");
        }
        file.CloseFile();
    });
    return description;
}

// Everything of an open that waits on the disk or the decoder: the description, the
// reader's open (which may read the whole file to count its frames) and, for a lossless
// copy, the source's check. Runs on a worker thread with components of its own.
OpenedSource openOnWorker(const FormMainParts& parts, const QString& path, bool checkLossless) {
    OpenedSource opened;
    Step([&] {
        const std::unique_ptr<IAudioInformation> information = makeComponent(parts.newAudioInformation);
        IAudioInformation& info = use(information);
        info.ReadInfo(path);
        opened.infoText = info.InfoText();
    });
    opened.reader = makeComponent(parts.newAudioFile);
    if (opened.reader)
        Step([&] {
            opened.reader->setLoadFlag(true);
            opened.reader->setReadMode(IAudioFile::kReadModePlayback);
        });
    if (opened.infoText.isEmpty()) {
        opened.why = describeUnreadable(opened.reader.get(), path);
        return opened;
    }
    try {
        IAudioFile& file = use(opened.reader);
        file.OpenForRead(path, IAudioFile::kOpenDefault, IAudioFile::kOpenFromStart);
        opened.readable = file.OpenResult() >= 0 && file.LengthSamples() > 0;
        if (!opened.readable)
            opened.why = describeUnreadable(&file, path);
        else if (checkLossless)
            opened.check = lossless::CheckSource(path);
    } catch (const std::exception& e) {
        opened.error = errorText(e);
    }
    return opened;
}

} // namespace

// One open on its worker. The worker writes `opened` and then announces the job's
// number; the window reads it after joining the worker.
struct FormMain::OpenJob {
    quint64 id = 0;
    OpenedSource opened;
    std::jthread worker; // last: joined before the rest goes
};

void FormMain::startOpen(const QString& path) {
    const quint64 id = ++m_lastOpenId;
    m_openId = id;
    m_sourceCheck.reset();
    LabelFormatSource->setText(QStringLiteral("Opening…"));
    showNotice(Notice::Opening);
    auto job = std::make_unique<OpenJob>();
    job->id = id;
    OpenJob* running = job.get();
    const bool checkLossless = ComboFormat->currentData().toInt() == kLosslessFormat;
    FormMainParts parts;
    parts.newAudioFile = m_parts.newAudioFile;
    parts.newAudioInformation = m_parts.newAudioInformation;
    running->worker = std::jthread([this, running, parts = std::move(parts), path, checkLossless] {
        running->opened = openOnWorker(parts, path, checkLossless);
        emit SourceOpened(running->id);
    });
    m_opens.push_back(std::move(job));
}

void FormMain::cancelOpen() {
    m_openId = 0;
    if (m_notice == Notice::Opening)
        showNotice(Notice::None);
}

void FormMain::finishOpen(quint64 id) {
    const auto found = std::find_if(m_opens.begin(), m_opens.end(),
                                    [id](const std::unique_ptr<OpenJob>& job) { return job->id == id; });
    if (found == m_opens.end())
        return;
    std::unique_ptr<OpenJob> job = std::move(*found);
    m_opens.erase(found);
    job->worker.join();
    // An open given up for another file, or for closing, ends here.
    if (id != m_openId)
        return;
    m_openId = 0;
    if (m_notice == Notice::Opening)
        showNotice(Notice::None);
    OpenedSource& opened = job->opened;
    if (opened.reader)
        AudioFile = std::move(opened.reader);
    if (opened.infoText.isEmpty()) {
        // No message box, but the window says why it stays empty.
        showUnreadable(opened.why);
        return;
    }
    QString text = opened.infoText;
    text.remove(QLatin1Char(','));
    if (text.endsWith(QLatin1Char(';')))
        text.chop(1);
    LabelFormatSource->setText(text);
    for (QPushButton* button : {CmdPausePlay, CmdSelStart, CmdSelStop, CmdB, CmdBB, CmdF, CmdFF})
        button->setEnabled(true);
    slPosition->setEnabled(true);
    if (opened.check) {
        m_checkedSource = SourcePath;
        m_sourceCheck = std::make_unique<lossless::SourceCheck>(*opened.check);
    }
    try {
        CutCount = 1;
        slPosition->setTickNumber(10);
        slPosition->setSelLength(0);
        slPosition->setSelStart(0);
        flgPaused = false;
        setCaption(CmdPausePlay, kPause);
        if (!opened.error.isEmpty())
            throw AudioError(opened.error);
        // A file the reader cannot use leaves the window empty but for the reason.
        if (!opened.readable) {
            showUnreadable(opened.why);
            return;
        }
        IAudioFile& file = use(AudioFile);
        PlayBase = 0;
        ::AudioPlayer& player = use(AudioPlayer);
        player.OpenDevice(file.SampleRate(), file.Channels());
        BufferSamples = player.BufferForMs(200);
        player.StartPlay();
        flgOpened = true;
        if (player.DeviceStatus() < 0) {
            // No sound output: the source stays open to be marked and cut, paused at
            // its start; Play tries the output again.
            flgPaused = true;
            setCaption(CmdPausePlay, kPlay);
            showNotice(Notice::NoSoundOutput);
        } else {
            FeedPlayer();
            TogglePause();
        }
        const auto length = static_cast<double>(file.LengthSamples());
        const auto lengthMs = static_cast<double>(player.SamplesToMs(file.LengthSamples()));
        TotalSeconds = round32(lengthMs / 1000.0);
        LabelTime->setText(ClockText(TotalSeconds));
        showSourcePath(SourcePath);
        TotalSamples = length;
        SkipSamples[0] = divide(length, lengthMs) * 500;
        SkipSamples[1] = divide(length, lengthMs) * 2000;
        // The waveform fills in behind a window that is ready to play.
        Step([&] { WaveSource->open(SourcePath, file.LengthSamples(), file.SampleRate(), file.Channels()); });
        // A lossless cut writes what this source is.
        if (ComboFormat->currentData().toInt() == kLosslessFormat)
            ComboFormat_Click();
    } catch (const std::exception& e) {
        Shell().message(this, QMessageBox::Critical, QStringLiteral("Error"), errorText(e));
    }
}

// ---------------------------------------------------------------------------------
// Playback and transport

void FormMain::CmdPausePlay_Click() {
    TogglePause();
}

void FormMain::AudioPlayer_Timer(std::int64_t CurrentSamples, std::int32_t, std::int32_t) {
    if (!flgSliderDown) {
        double v = 0;
        Step([&] {
            v = divide(static_cast<double>(addFrames(CurrentSamples, PlayBase)),
                       static_cast<double>(use(AudioFile).LengthSamples())) *
                1000;
        });
        if (v > 1000)
            v = 1000;
        // The position has reached the end of the source: pause there.
        if (v == 1000) {
            setCaption(CmdPausePlay, kPlay);
            TogglePause();
        }
        slPosition->setValue(round32(v));
    }
    double p = 0;
    Step([&] { p = static_cast<double>(addFrames(CurrentSamples, PlayBase)); });
    ShowCurrentTime(p > TotalSamples ? TotalSamples : p);
    CurrentPosition = p;
    // The end of the selection ends a preview: paused there, Play goes on from it.
    if (flgPreview && CurrentPosition >= SelEnd)
        stopPreviewWhereItIs();
}

void FormMain::AudioPlayer_EndPlay() {
    // A run ended by a lost sound output is no end of the source.
    bool lost = false;
    Step([&] { lost = use(AudioPlayer).DeviceStatus() < 0; });
    if (lost) {
        soundLost();
        return;
    }
    // A preview that ran out of sound at End pauses there, like one stopped by the clock.
    if (flgPreview) {
        stopPreviewWhereItIs();
        return;
    }
    slPosition->setValue(0);
    Step([&] { use(AudioPlayer).StopPlay(); });
    setCaption(CmdPausePlay, kPlay);
    PlayBase = 0;
    flgPaused = true;
    flgOpened = true;
    Step([&] { seekReader(0); });
    // The position is where the thumb now stands, so that "Set Begin" marks the start
    // and not where the last run ended.
    CurrentPosition = 0;
    ShowCurrentTime(0);
}

void FormMain::AudioPlayer_EndArrayPlay() {
    FeedPlayer();
}

void FormMain::AudioPlayer_RequestOnLoadArray() {
    FeedPlayer();
}

void FormMain::skip(double step) {
    // While the source plays, the skip starts from what is being heard, and the sound
    // goes on from the new place at once (as after a slider drag). Moving only the start
    // of the run would send the sound to that start plus the step, behind the position
    // shown whenever the run had played longer than the step.
    bool playing = false;
    Step([&] { playing = flgOpened && !flgPaused && use(AudioPlayer).IsPlaying(); });
    if (playing) {
        Step([&] { PlayBase = addFrames(PlayBase, use(AudioPlayer).PlayedSamples()); });
        Step([&] { use(AudioPlayer).ClearQueue(); });
    }
    // The first failure ends the skip quietly; what was done stays done.
    try {
        const auto base = static_cast<double>(PlayBase);
        if (step < 0) {
            PlayBase = roundFrames(base + step);
            if (PlayBase <= 0)
                PlayBase = 0;
        } else {
            PlayBase = roundFrames(base + step);
            if (static_cast<double>(PlayBase) >= TotalSamples)
                PlayBase = roundFrames(TotalSamples);
        }
        slPosition->setValue(round32(divide(static_cast<double>(PlayBase), TotalSamples) * 1000));
        ShowCurrentTime(0);
        seekReader(PlayBase);
        CurrentPosition = static_cast<double>(PlayBase);
    } catch (...) {
    }
    if (playing) {
        FeedPlayer();
        FeedPlayer();
    }
}

void FormMain::CmdB_Click() {
    skip(-SkipSamples[0]);
}

void FormMain::CmdF_Click() {
    skip(SkipSamples[0]);
}

void FormMain::CmdBB_Click() {
    skip(-SkipSamples[1]);
}

void FormMain::CmdFF_Click() {
    skip(SkipSamples[1]);
}

// ---------------------------------------------------------------------------------
// The position slider

void FormMain::slPosition_MouseDown(int Button, int, float, float) {
    flgSliderDown = true;
    if (Button == QvSlider::kLeftButton)
        flgDragging = true;
}

void FormMain::slPosition_MouseMove(int, int, float, float) {
    if (!flgDragging)
        return;
    Step([&] {
        ShowCurrentTime(slPosition->Value() / 1000.0 * static_cast<double>(use(AudioFile).LengthSamples()));
    });
}

void FormMain::seekToSlider(bool releasing) {
    Step([&] { use(AudioPlayer).ClearQueue(); });
    if (slPosition->Value() == 1000) {
        Step([&] { PlayBase = roundFrames(TotalSamples); });
        Step([&] { seekReader(roundFrames(TotalSamples - 1)); });
    } else {
        Step([&] {
            const double target =
                slPosition->Value() / 1000.0 * static_cast<double>(use(AudioFile).LengthSamples());
            PlayBase = seekReader(roundFrames(target));
        });
    }
    if (releasing)
        flgSliderDown = false;
    ShowCurrentTime(0);
    CurrentPosition = static_cast<double>(PlayBase);
    FeedPlayer();
    FeedPlayer();
}

void FormMain::slPosition_MouseUp(int Button, int, float, float) {
    if (Button == QvSlider::kLeftButton)
        flgDragging = false;
    seekToSlider(true);
}

void FormMain::slPosition_Click() {
    seekToSlider(false);
}

void FormMain::slPosition_KeyUp(int, int) {
    // As a left-button release with Shift at the slider's top left corner.
    slPosition_MouseUp(QvSlider::kLeftButton, QvSlider::kShiftDown, 1.0F, 1.0F);
}

// ---------------------------------------------------------------------------------
// Selection and preview

// The band holds something or not: its length, and Preview and Cut with it.
void FormMain::setBandLength(bool holdsSomething) {
    SelLengthValue = holdsSomething ? SelEndValue - SelBeginValue : 0;
    CmdPreview->setEnabled(holdsSomething);
    CmdCut->setEnabled(holdsSomething);
}

void FormMain::showMarkTime(QLabel* label, const QString& caption, double position) {
    Step([&] {
        label->setText(caption + FrameClockText(std::llround(position), use(AudioFile).SampleRate()));
    });
}

// Set Begin and Set End mark the position heard, to the frame; the band on the slider
// only draws what the frames hold, however short.
void FormMain::CmdSelStart_Click() {
    SetSelectionFrames(std::llround(CurrentPosition), std::llround(SelEnd));
}

void FormMain::CmdSelStop_Click() {
    SetSelectionFrames(std::llround(SelBegin), std::llround(CurrentPosition));
}

bool FormMain::selectionHolds() const {
    return SelEnd > SelBegin;
}

void FormMain::CmdPreview_Click() {
    try {
        if (!selectionHolds())
            return;
        ::AudioPlayer& player = use(AudioPlayer);
        if (flgPreview) {
            stopPreviewWhereItIs();
            return;
        }
        if (flgOpened)
            player.StopPlay();
        flgPreview = true;
        setCaption(CmdPreview, kStop);
        IAudioFile& file = use(AudioFile);
        file.setReadMode(IAudioFile::kReadModePlayback);
        flgPaused = false;
        setCaption(CmdPausePlay, kPause);
        seekReader(roundFrames(SelBegin));
        if (file.OpenResult() < 0)
            return;
        PlayBase = roundFrames(SelBegin);
        if (file.LengthSamples() == 0)
            return;
        player.OpenDevice(file.SampleRate(), file.Channels());
        BufferSamples = player.BufferForMs(200);
        flgOpened = true;
        if (!startSound()) {
            // No sound output: the source stays open, paused at the begin.
            flgPaused = true;
            flgPreview = false;
            setCaption(CmdPreview, kPreview);
            showPausedPosition();
            return;
        }
        FeedPlayer();
        TotalSeconds = round32(static_cast<double>(player.SamplesToMs(file.LengthSamples())) / 1000.0);
        LabelTime->setText(ClockText(TotalSeconds));
        showSourcePath(SourcePath);
    } catch (const std::exception& e) {
        Shell().message(this, QMessageBox::Critical, QStringLiteral("Error"), errorText(e));
    }
}

// ---------------------------------------------------------------------------------
// Output format

void FormMain::ComboFormat_Click() {
    PublicDim& settings = M_PublicDim();
    if (ComboFormat->currentData().toInt() == kLosslessFormat) {
        // The source's own format, with nothing to set.
        CmdSet->setEnabled(false);
        CmdSet->hide();
        m_nothingToSet = true;
        layoutControls();
        // Until a source is open, what a copy is in general.
        const bool known = !SourcePath.isEmpty() && !opening();
        const lossless::SourceCheck check = known ? sourceCheck() : lossless::SourceCheck{};
        settings.OutFormat = check.extension.toUpper();
        LabelFomartStr->setText(known ? check.summary
                                      : QStringLiteral("The source's own data, copied, no re-encoding"));
        return;
    }
    CmdSet->setEnabled(true);
    if (m_nothingToSet) {
        CmdSet->show();
        m_nothingToSet = false;
        layoutControls();
    }
    QString summary;
    bool made = false;
    switch (currentFormat()) {
    case kFormatMp3:
        made = Step([&] { summary = Mp3Summary(settings.OutFormatText, use(MP3Lame).VbrMethod); });
        settings.OutFormat = QStringLiteral("MP3");
        break;
    case kFormatWma:
        Step([&] { use(FileW).setWmaProfile(settings.WmaProfileIndex); });
        made = Step([&] { summary = use(FileW).FormatText(); });
        settings.OutFormat = QStringLiteral("WMA");
        break;
    case kFormatOgg:
        summary = OggSummary(settings);
        made = true;
        settings.OutFormat = QStringLiteral("OGG");
        break;
    case kFormatWav:
        summary = WavSummary(settings);
        made = true;
        settings.OutFormat = QStringLiteral("WAV");
        break;
    case kFormatFlac:
        made = Step([&] { summary = flacText(applyFlacSettings()); });
        settings.OutFormat = QStringLiteral("FLAC");
        break;
    case kFormatOpus:
        Step([&] { use(FileW).SetOpusFormat(M_SessionFormats().opus); });
        summary = opusText(M_SessionFormats().opus);
        made = true;
        settings.OutFormat = QStringLiteral("OPUS");
        break;
    case kFormatM4a:
        Step([&] { use(FileW).SetM4aFormat(M_SessionFormats().m4a); });
        summary = m4aText(M_SessionFormats().m4a) +
                  (M_SessionFormats().m4aRingtone ? QStringLiteral("; Ringtone") : QString());
        made = true;
        settings.OutFormat = QStringLiteral("M4A");
        break;
    default:
        return;
    }
    if (made)
        LabelFomartStr->setText(summary);
}

lossless::SourceCheck FormMain::sourceCheck() {
    // The open checks the source on its worker when a copy is chosen; else it is checked
    // here, once.
    if (!m_sourceCheck || m_checkedSource != SourcePath) {
        m_sourceCheck = std::make_unique<lossless::SourceCheck>(lossless::CheckSource(SourcePath));
        m_checkedSource = SourcePath;
    }
    return *m_sourceCheck;
}

void FormMain::CmdSet_Click() {
    Step([&] {
        switch (currentFormat()) {
        case kFormatMp3:
            FormMp3(use(MP3Lame), use(FileW), this).exec();
            break;
        case kFormatWma:
            FormWMA(use(FileW), this).exec();
            break;
        case kFormatOgg:
            FormOGG(use(FileW), this).exec();
            break;
        case kFormatWav:
            FormWAV(use(FileW), this).exec();
            break;
        case kFormatFlac:
            FormFLAC(use(FileW), SourcePath.isEmpty() ? 0 : SourceBitDepth(SourcePath), this).exec();
            break;
        case kFormatOpus:
            FormOpus(use(FileW), this).exec();
            break;
        case kFormatM4a:
            FormM4A(use(FileW), this).exec();
            break;
        default:
            break;
        }
    });
    ComboFormat_Click();
}

int FormMain::currentFormat() const {
    const QVariant number = ComboFormat->currentData();
    return number.isValid() ? number.toInt() : -1;
}

FlacSettings FormMain::applyFlacSettings() {
    SessionFormatOptions& options = M_SessionFormats();
    // Unless the user chose a depth, a 24-bit source keeps its 24 bits.
    options.flac.bits = FlacBitsFor(options, SourcePath.isEmpty() ? 0 : SourceBitDepth(SourcePath));
    use(FileW).SetFlacFormat(options.flac);
    return options.flac;
}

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

namespace {

struct OutputFormatRow {
    const char* filter;
    const char* defaultSuffix;
};

// By the fixed format number of ComboFormat's item.
constexpr OutputFormatRow kOutputFormats[] = {
    {"MPEG Audio files (*.mp3)", "mp3"}, {"Windows Media Audio files (*.wma)", "wma"},
    {"OGG Vorbis files (*.ogg)", "ogg"}, {"Wave files (*.wav)", "wav"},
    {"FLAC files (*.flac)", "flac"},     {"Opus files (*.opus)", "opus"},
    {"M4A/AAC files (*.m4a)", "m4a"},
};
constexpr OutputFormatRow kRingtone = {"iPhone ringtones (*.m4r)", "m4r"};

} // namespace

QString FormMain::ChooseOutputFile() {
    try {
        int index = currentFormat();
        if (index == kLosslessFormat)
            index =
                static_cast<int>(QStringList{"MP3", "WMA", "OGG", "WAV"}.indexOf(M_PublicDim().OutFormat));
        if (index < 0 || index >= static_cast<int>(std::size(kOutputFormats)))
            return {};
        const bool ringtone = index == kFormatM4a && M_SessionFormats().m4aRingtone;
        const QString proposed = DefaultOutputPath(
            SourcePath, CutCount, ringtone ? QStringLiteral("M4R") : M_PublicDim().OutFormat);
        if (proposed.isEmpty())
            return {};
        const OutputFormatRow& row = ringtone ? kRingtone : kOutputFormats[index];
        const QString answer = Shell().saveFileName(this, proposed, QString::fromLatin1(row.filter),
                                                    QString::fromLatin1(row.defaultSuffix));
        if (answer.isEmpty())
            return {};
        QString chosen = QDir::fromNativeSeparators(answer.section(QChar(0), 0, 0));
        LastFolder = folderOf(chosen);
        return chosen;
    } catch (...) {
        return {};
    }
}

void FormMain::lockCommands() {
    for (QWidget* hidden : {CmdOpen, CmdPausePlay, CmdSelStart, CmdSelStop, CmdPreview, CmdCut})
        hidden->hide();
    for (QWidget* disabled : {CmdHelp, CmdAbout, CmdSet})
        disabled->setEnabled(false);
    CmdCancel->show();
    for (QWidget* disabled :
         std::initializer_list<QWidget*>{CmdB, CmdF, CmdBB, CmdFF, ComboFormat, Check1, FadeRow})
        disabled->setEnabled(false);
    CmdCancel->setFocus();
    LabelStatus->hide();
}

void FormMain::restoreCommands() {
    for (QWidget* shown : {CmdOpen, CmdPausePlay, CmdSelStart, CmdSelStop, CmdPreview, CmdCut})
        shown->show();
    for (QWidget* enabled : std::initializer_list<QWidget*>{CmdHelp, CmdAbout, CmdSet, CmdB, CmdF, CmdBB,
                                                            CmdFF, ComboFormat, Check1, FadeRow})
        enabled->setEnabled(true);
    CmdSet->setEnabled(ComboFormat->currentData().toInt() != kLosslessFormat);
    CmdCancel->hide();
    LabelStatus->setVisible(m_notice != Notice::None);
}

void FormMain::CmdCut_Click() {
    if (flgConvert)
        return;
    if (!selectionHolds())
        return;
    if (ComboFormat->currentData().toInt() == kLosslessFormat) {
        const lossless::SourceCheck check = lossless::CheckSource(SourcePath);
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
        const QString text =
            ringtoneWarning(OutputPath, std::llround(SelEnd - SelBegin), use(AudioFile).SampleRate());
        if (!text.isEmpty())
            Shell().message(this, QMessageBox::Warning, kAppTitle,
                            text + QStringLiteral(". It is saved all the same."));
    });
    if (!flgPaused)
        TogglePause();
    flgConvert = true;
    lockCommands();
    setWindowTitle(QStringLiteral(" Processing, please wait..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ProgressConvert->setValue(0);
    Step([&] {
        if (currentFormat() == kFormatFlac)
            applyFlacSettings();
    });
    startCut();
}

OutputSettings FormMain::outputSettings() const {
    const PublicDim& dim = M_PublicDim();
    const SessionFormatOptions& session = M_SessionFormats();
    OutputSettings settings;
    settings.format = currentFormat();
    if (MP3Lame)
        settings.mp3 = *MP3Lame;
    settings.wmaProfile = dim.WmaProfileIndex;
    settings.oggFrequencyText = dim.OggFrequencyText;
    settings.oggChannelsText = dim.OggChannelsText;
    // "44,100 Hz" and "Mono" or "Stereo", as the OGG dialog lists them.
    QString digits = dim.OggFrequencyText;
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
    if (settings.format == kFormatFlac)
        Step([&] {
            settings.flac.bits = FlacBitsFor(session, SourcePath.isEmpty() ? 0 : SourceBitDepth(SourcePath));
        });
    settings.opus = session.opus;
    settings.m4a = session.m4a;
    settings.m4aRingtone = session.m4aRingtone;
    settings.copyTags = dim.CopyTags;
    return settings;
}

CutRequest FormMain::cutRequest() const {
    CutRequest request;
    request.source = SourcePath;
    request.output = OutputPath;
    request.begin = CutPoint::frames(SelBegin);
    request.end = CutPoint::frames(SelEnd);
    request.lossless = currentFormat() == kLosslessFormat;
    request.settings = outputSettings();
    Step([&] { request.fades = FadeRow->request(); });
    return request;
}

void FormMain::startCut() {
    // Everything the worker needs is fixed here; the window goes on with its events.
    m_cut = std::make_unique<::CutJob>(cutRequest(),
                                       CutComponents{FileR.get(), FileW.get(), AudioInformation.get()});
    m_cut->start([this](int percent) { emit CutProgress(percent); }, [this] { emit CutEnded(); });
}

void FormMain::showCutProgress(int percent) {
    if (m_cut)
        ProgressConvert->setValue(percent);
}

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
        if (report.result == CopyResult::Saved)
            ProgressConvert->setValue(100);
        ProgressConvert->setValue(0);
    }
    ++CutCount;
    setWindowTitle(kCaption);
    restoreCommands();
    flgConvert = false;
    if (closing)
        return;

    if (report.result == CopyResult::Saved) {
        Shell().message(this, QMessageBox::NoIcon, kAppTitle, QStringLiteral("Saved - ") + OutputPath);
        if (!notices.isEmpty())
            Shell().message(this, QMessageBox::Warning, kAppTitle,
                            QStringLiteral("Saved without some of the source's tags:\n") +
                                notices.join('\n'));
    } else if (report.result == CopyResult::Failed)
        Shell().message(this, QMessageBox::Critical, QStringLiteral("Error"),
                        QStringLiteral("Error - \n") + ErrorText);
    else
        showNotice(Notice::CutCancelled);
}

void FormMain::CmdCancel_Click() {
    // The worker stops after the block it is copying; the window follows when it ends.
    if (m_cut)
        m_cut->cancel();
}

bool FormMain::cutCancelRequested() const {
    return m_cut && m_cut->cancelRequested();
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

void FormMain::dragEnterEvent(QDragEnterEvent* event) {
    // Nothing opens while a cut runs: the cut reads the open source.
    if (!flgConvert && !droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void FormMain::dropEvent(QDropEvent* event) {
    const QString path = flgConvert ? QString() : droppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // Opened once the drop has returned, so that the source that drags is not kept
    // waiting on a message box.
    QTimer::singleShot(0, this, [this, path] {
        if (!flgConvert)
            openSource(path);
    });
}

void FormMain::closeEvent(QCloseEvent* event) {
    cancelOpen();
    // A running cut stops first; its worker removes what it had written.
    if (m_cut) {
        CmdCancel_Click();
        finishCut(true);
    }
    QWidget::closeEvent(event);
}
