#pragma once

#include "audio/AudioTypes.h"
#include "audio/Mp3EncoderSettings.h"
#include "audio/OutputFormats.h"
#include "output/CopySelection.h"
#include "output/CutJob.h"

#include <QList>
#include <QPair>
#include <QRect>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class AudioPlayer;
class IAudioFile;
class WaveView;
class WaveFeed;
class QLineEdit;
class IAudioInformation;
class QvSlider;
class XP_ProgressBar;
class QCheckBox;
class EdgeFadeRow;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
namespace lossless {
struct SourceCheck;
}

// The components FormMain creates while it loads. The program takes the real ones
// (FormMainParts::standard()); a test hands in its own, for example a player on a
// virtual sound output. A factory that is empty or throws leaves its instance empty,
// and every later call on that instance fails as a step of its handler.
struct FormMainParts {
    std::function<std::unique_ptr<IAudioFile>()> newAudioFile;
    std::function<std::unique_ptr<IAudioInformation>()> newAudioInformation;
    std::function<std::unique_ptr<AudioPlayer>()> newAudioPlayer;
    // The folder that counts as the program's own ("output" is made in it); empty
    // means the folder of the running executable.
    QString appFolder;
    // The readers the waveform makes for itself, one for its peaks and one for the
    // samples of a close view (never AudioFile, FileR or FileW); empty: the waveform
    // stays blank.
    std::function<std::unique_ptr<IAudioFile>()> newWaveReader;
    // Where the peaks are kept between runs; empty means the user's cache folder.
    QString peakCacheFolder;

    static FormMainParts standard();
};

// The main window: the home of the edit state and of every audio component for the
// whole run.
//
// It owns three audio-file instances (AudioFile plays and previews the source, FileR
// reads and FileW writes a cut), the MP3 settings MP3Lame, the player AudioPlayer
// and the tag component AudioInformation. Positions and lengths are sample frames of
// the source, held in 64 bits (as doubles where the arithmetic needs fractions); the
// slider runs from 0 to 1000, thousandths of the source's length. Everything runs on
// the user-interface thread but a cut's copy: CmdCut starts it on a worker thread of
// its own with the reader FileR, the writer FileW and the tag component, which nothing
// else touches until it ends; its progress and its end come back as queued signals,
// and Cancel (or closing the window, which waits for it) stops it through an atomic
// flag. The window stays live meanwhile: it repaints, the player's events arrive and
// the slider works. At the end of the source playback
// pauses there, and Play then plays it again from the start; when the player runs dry
// it rewinds to the start.
//
// Without a sound output (none at start, or lost while playing) the source stays
// open where it stood: it can be marked, skipped through and cut, the progress area
// says that there is no sound, and each Play tries the output again.
//
// Handlers whose steps stand on their own run each step through Step(); the open and
// preview handlers stop at the first failure and say so in an "Error" message box.
// Dialogs and message boxes go through Shell(), which tests answer.
class FormMain : public QWidget {
    Q_OBJECT
public:
    explicit FormMain(FormMainParts parts = FormMainParts::standard(), QWidget* parent = nullptr);
    ~FormMain() override;

    // Opens `path` as if it had been chosen in the open dialog: the source opens on a
    // worker thread, and the window shows it once it is ready.
    void openSource(const QString& path);
    // A source is being opened: the window says so, and shows it when it is ready.
    bool opening() const { return m_openId != 0; }

    // Controls, under the names the handlers use.
    QPushButton* CmdOpen = nullptr;
    QPushButton* CmdPausePlay = nullptr;
    QPushButton* CmdCancel = nullptr;
    QPushButton* CmdHelp = nullptr;
    QPushButton* CmdAbout = nullptr;
    QPushButton* CmdSelStart = nullptr;
    QPushButton* CmdSelStop = nullptr;
    QPushButton* CmdPreview = nullptr;
    QPushButton* CmdCut = nullptr;
    QPushButton* CmdB = nullptr;
    QPushButton* CmdF = nullptr;
    QPushButton* CmdBB = nullptr;
    QPushButton* CmdFF = nullptr;
    QvSlider* slPosition = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QGroupBox* Frame3 = nullptr;
    QLabel* SkinLabel3 = nullptr;
    QLabel* LabelFileName = nullptr;
    QLabel* SkinLabel4 = nullptr;
    QLabel* LabelFormatSource = nullptr;
    QLabel* SkinLabel5 = nullptr;
    QLabel* LabelTime = nullptr;
    QGroupBox* Frame1 = nullptr;
    QLabel* SkinLabel1 = nullptr;
    QComboBox* ComboFormat = nullptr;
    QPushButton* CmdSet = nullptr;
    QLabel* LabelFomartStr = nullptr;
    QCheckBox* Check1 = nullptr;
    EdgeFadeRow* FadeRow = nullptr; // "Fade in", "Fade out", "Smooth edges"
    XP_ProgressBar* ProgressConvert = nullptr;
    // A line over the progress area for what the window has to say without a message
    // box: a cancelled cut, a missing or lost sound output. Empty and hidden otherwise.
    QLabel* LabelStatus = nullptr;
    // The waveform between the button rows and slPosition, and the editor that opens
    // over "Begin:" or "End:" on a double-click, with its word when an entry is refused.
    WaveView* wvPosition = nullptr;
    WaveFeed* WaveSource = nullptr;
    QLineEdit* TextMark = nullptr;
    QLabel* LabelMarkError = nullptr;

    // Component instances (empty when their creation failed).
    std::unique_ptr<IAudioInformation> AudioInformation;
    std::unique_ptr<IAudioFile> FileW;
    std::unique_ptr<IAudioFile> FileR;
    std::unique_ptr<Mp3EncoderSettings> MP3Lame;
    std::unique_ptr<IAudioFile> AudioFile;
    std::unique_ptr<::AudioPlayer> AudioPlayer;

    // Edit state.
    bool flgConvert = false;
    QString LastFolder;
    QString SourcePath;
    QString OutputPath;
    QString ErrorText;
    std::int64_t PlayBase = 0;
    bool flgSliderDown = false;
    Frames BufferSamples = 0;
    bool flgPaused = false;
    bool flgOpened = false;
    std::int32_t TotalSeconds = 0;
    std::int32_t SelBeginValue = 0;
    std::int32_t SelEndValue = 0;
    std::int32_t SelLengthValue = 0;
    double SelBegin = 0;
    double SelEnd = 0;
    double CurrentPosition = 0;
    bool flgPreview = false;
    bool flgDragging = false;
    std::array<double, 2> SkipSamples{};
    double TotalSamples = 0;
    std::int32_t CutCount = 0;

    // Procedures shared by the handlers.
    void ResetEditState();
    void CloseSource();
    void FeedPlayer();
    void TogglePause();
    void ShowCurrentTime(double position);
    bool ChooseSourceFile();
    QString ChooseOutputFile();

    // Handlers.
    void CmdOpen_Click();
    void CmdPausePlay_Click();
    void CmdB_Click();
    void CmdF_Click();
    void CmdBB_Click();
    void CmdFF_Click();
    void AudioPlayer_Timer(std::int64_t CurrentSamples, std::int32_t LevelLeft, std::int32_t LevelRight);
    void AudioPlayer_EndPlay();
    void AudioPlayer_EndArrayPlay();
    void AudioPlayer_RequestOnLoadArray();
    void slPosition_MouseDown(int Button, int Shift, float X, float Y);
    void slPosition_MouseMove(int Button, int Shift, float X, float Y);
    void slPosition_MouseUp(int Button, int Shift, float X, float Y);
    void slPosition_Click();
    void slPosition_KeyUp(int KeyCode, int Shift);
    void CmdSelStart_Click();
    void CmdSelStop_Click();
    void CmdPreview_Click();
    void ComboFormat_Click();
    void CmdSet_Click();
    // The fixed format number of the chosen ComboFormat item, -1 for none.
    int currentFormat() const;
    // Gives the writer the session's FLAC settings with the depth for the open source.
    FlacSettings applyFlacSettings();
    void CmdCut_Click();
    // The cut the window would start now: the source, the marks, the output chosen, the
    // format with a copy of its settings, the fades and the tag choice.
    CutRequest cutRequest() const;
    void CmdCancel_Click();
    // Cancel was asked for and the cut has not ended yet (any thread).
    bool cutCancelRequested() const;
    void Check1_Click();
    void CmdHelp_Click();
    void CmdAbout_Click();

    // The waveform's handlers and the typed marks. Selections set through them are
    // exact frames [begin, end): SelBegin and SelEnd take them and the slider's band
    // follows.
    void wvPosition_PositionPicked(Frames frame);
    void wvPosition_SelectionPicked(Frames begin, Frames end);
    void wvPosition_SelectionPlayRequested();
    void SetSelectionFrames(Frames begin, Frames end);
    // Whether the marks hold at least one frame: what Preview and Cut go by.
    bool selectionHolds() const;
    // Opens the editor over Label2 (begin) or Label3 (end).
    void EditMark(QLabel* label);
    // Applies the editor's text; false, with the reason shown, when it is refused.
    bool ApplyMark();
    void CloseMarkEditor();

signals:
    // Sent by a cut's worker thread; the window receives them queued, on its own thread.
    void CutProgress(int percent);
    void CutEnded();
    // Sent by an open's worker thread when it has done its part.
    void SourceOpened(quint64 id);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The waveform's keys wherever the focus is in the window (but on the slider or in
    // the mark editor), and the double-clicks on the mark labels.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // One local file dropped on the window opens as if chosen in the open dialog.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // What LabelStatus says. A cancelled cut is said until the next command; the sound
    // output's absence until sound plays again or another source is chosen.
    enum class Notice { None, CutCancelled, NoSoundOutput, SoundOutputLost, Opening };

    void createControls();
    void giveCaptionsRoom();
    void createWaveControls();
    void layoutControls();
    void showWavePosition(double position);
    void connectControls();
    void Form_Load();
    void ApplyStartupSettings();
    void setBandLength(bool holdsSomething);
    void showMarkTime(QLabel* label, const QString& caption, double position);
    void skip(double step);
    void showNotice(Notice notice);
    void clearCutNotice();
    void showSourcePath(const QString& path);
    void showUnreadable(const QString& readerDescription);
    // The open of a chosen source: its slow part runs on a worker, the rest here when
    // the worker is done. Only the open started last is shown.
    struct OpenJob;
    void startOpen(const QString& path);
    void finishOpen(quint64 id);
    void cancelOpen();
    // The lossless check of the open source, made once.
    lossless::SourceCheck sourceCheck();
    bool startSound();
    // Seeks the source reader to `frame` and keeps where it stands for FeedPlayer;
    // returns the frame reached.
    Frames seekReader(Frames frame);
    void soundLost();
    void stopPreviewWhereItIs();
    void showPausedPosition();
    void seekToSlider(bool releasing);
    void lockCommands();
    void restoreCommands();
    // The output settings as the format list, the dialogs and the tag box hold them now.
    OutputSettings outputSettings() const;
    void startCut();
    void showCutProgress(int percent);
    void finishCut(bool closing);

    FormMainParts m_parts;
    QString m_pendingSource; // answers the open dialog for openSource()
    bool m_usePendingSource = false;
    std::unique_ptr<::CutJob> m_cut; // while a cut runs
    Notice m_notice = Notice::None;
    Frames m_readerAt = 0; // where the source reader stands: FeedPlayer reads from here
    // The layout the window is built with; resizing moves and stretches from it.
    QSize m_baseSize;
    QList<QPair<QWidget*, QRect>> m_baseGeometry;
    QLabel* m_markLabel = nullptr;                 // the label the editor stands over
    bool m_nothingToSet = false;                   // the chosen format has no options: "Config" is hidden
    std::vector<std::unique_ptr<OpenJob>> m_opens; // opens whose worker may still run
    quint64 m_openId = 0;                          // the open the window waits for; 0: none
    quint64 m_lastOpenId = 0;
    QString m_checkedSource;
    std::unique_ptr<lossless::SourceCheck> m_sourceCheck;
};
