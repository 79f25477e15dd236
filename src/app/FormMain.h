#pragma once

#include "audio/AudioTypes.h"
#include "audio/Mp3EncoderSettings.h"
#include "audio/OutputFormatCatalogue.h"
#include "audio/OutputFormats.h"
#include "output/CopySelection.h"
#include "output/CutJob.h"
#include "session/EditSession.h"

#include <QList>
#include <QPair>
#include <QRect>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AudioPlayer;
class IAudioFile;
class WaveView;
class WavePane;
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
class PartsPane;
class SessionParts;
class SplitJob;
class QTimer;
class RecentMenu;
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
    // Where the parts of each source are kept; empty means the user's data folder.
    QString partsStoreFolder;

    static FormMainParts standard();
};

// The main window: a view over the edit session (session(), which holds the source,
// its playback, the selection and the notices) and the home of the cut's components.
//
// The handlers call the session and the session's signals update the controls; the
// slider runs from 0 to 1000, thousandths of the source's length, worked out here
// alone. The window owns the cut's components: FileR reads and FileW writes a cut, the
// MP3 settings MP3Lame and the tag component AudioInformation. Everything runs on the
// user-interface thread but a cut's copy: CmdCut starts it on a worker thread of its
// own with the reader FileR, the writer FileW and the tag component, which nothing else
// touches until it ends; its progress and its end come back as queued signals, and
// Cancel (or closing the window, which waits for it) stops it through an atomic flag.
// The window stays live meanwhile: it repaints, the player's events arrive and the
// slider works.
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
    bool opening() const;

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
    QPushButton* CmdAddPart = nullptr; // "Add part": the selection as a new part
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

    // Component instances of the cut (empty when their creation failed).
    std::unique_ptr<IAudioInformation> AudioInformation;
    std::unique_ptr<IAudioFile> FileW;
    std::unique_ptr<IAudioFile> FileR;
    std::unique_ptr<Mp3EncoderSettings> MP3Lame;

    // The folder the open and save dialogs start in, the cut's output and its failure.
    QString LastFolder;
    QString OutputPath;
    QString ErrorText;

    // The source, its playback and its selection.
    EditSession& session() const { return *m_session; }
    // The source's parts, and their list under the waveform.
    SessionParts& parts() const { return *m_partsModel; }
    PartsPane& partsPane() const { return *m_partsPane; }
    // The slider is held down, or dragged with the left button: the player's clock leaves
    // the thumb alone meanwhile.
    bool sliderHeld() const { return m_sliderDown; }
    bool sliderDragged() const { return m_dragging; }

    // Procedures shared by the handlers.
    void ResetEditState();
    bool ChooseSourceFile();
    QString ChooseOutputFile();

    // Handlers.
    void CmdOpen_Click();
    void CmdPausePlay_Click();
    void CmdB_Click();
    void CmdF_Click();
    void CmdBB_Click();
    void CmdFF_Click();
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
    // The format of the chosen ComboFormat item; nothing while none is chosen.
    std::optional<OutputFormat> currentFormat() const;
    // Gives the writer the session's FLAC settings with the depth for the open source.
    FlacSettings applyFlacSettings();
    void CmdCut_Click();
    // The cut the window would start now: the source, the marks, the output chosen, the
    // format with a copy of its settings, the fades and the tag choice.
    CutRequest cutRequest() const;
    // "Save parts…": every part in the output format, all or none, on a worker.
    void CmdSaveParts_Click();
    void CmdCancel_Click();
    // Cancel was asked for and the cut has not ended yet (any thread).
    bool cutCancelRequested() const;
    void Check1_Click();
    void CmdHelp_Click();
    void CmdAbout_Click();

    // The waveform's handlers and the typed marks. Selections set through them are
    // exact frames [begin, end): the session takes them and the slider's band follows.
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

    // The menu of recent files on "Open" (RecentFilesWindow.cpp); choosing a file opens
    // it, or takes it off the list when it no longer exists.
    RecentMenu* recentMenu() const { return m_recent; }
    void openRecent(const QString& path, bool missing);

signals:
    // Sent by a cut's worker thread; the window receives them queued, on its own thread.
    void CutProgress(int percent);
    void CutEnded();
    // Sent by the worker of "Save parts…" when it has ended.
    void SplitEnded();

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
    void createControls();
    void giveCaptionsRoom();
    void createWaveControls();
    void layoutControls();
    // The window's smallest size: the waveform's and the part list's rows included.
    QSize smallestSize() const;
    // The part list folded or unfolded: the window grows or shrinks by the difference.
    void partsHeightChanged();
    // The part commands' keys: Enter or A, S, M, Delete, Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y.
    bool partsKey(int key, Qt::KeyboardModifiers modifiers);
    // The key is the focused control's own (typing in a field, moving in a list), not
    // the window's.
    static bool keyBelongsToFocus(const QWidget* focus, int key);
    void showWavePosition(double position);
    void connectControls();
    void setUpRecentFiles();
    void Form_Load();
    void ApplyStartupSettings();
    void connectSession();
    void showMarkTime(QLabel* label, const QString& caption, Frames position);
    // What the session's signals change in the controls.
    void showSelection(Frames begin, Frames end);
    void showPosition(Frames position);
    void showCurrentTime(Frames position);
    void showPlayState();
    void showNotice();
    void showSourceDescribed(const QString& infoText);
    void showSourceOpened();
    void showSourcePath(const QString& path);
    void showUnreadable(const QString& readerDescription);
    void showError(const QString& error);
    // The slider's thousandths of the source's length at `frame`.
    int thousandths(Frames frame) const;
    // The lossless check of the open source, made once.
    lossless::SourceCheck sourceCheck();
    void seekToSlider(bool releasing);
    void lockCommands();
    void restoreCommands();
    // The output settings as the format list, the dialogs and the tag box hold them now.
    OutputSettings outputSettings() const;
    void startCut();
    void showCutProgress(int percent);
    void finishCut(bool closing);
    void finishSplit(bool closing);

    FormMainParts m_parts;
    std::unique_ptr<EditSession> m_session;
    std::unique_ptr<SessionParts> m_partsModel;
    PartsPane* m_partsPane = nullptr; // a child of the window
    bool m_sliderDown = false;
    bool m_dragging = false;
    QString m_chosenSource;  // what ChooseSourceFile() chose
    QString m_pendingSource; // answers the open dialog for openSource()
    bool m_usePendingSource = false;
    std::unique_ptr<::CutJob> m_cut;   // while a cut runs
    std::unique_ptr<SplitJob> m_split; // while the parts are saved
    QTimer* m_splitTimer = nullptr;    // shows the parts' progress meanwhile
    QString m_splitFolder;
    // The layout the window is built with; resizing moves and stretches from it.
    QSize m_baseSize;
    QList<QPair<QWidget*, QRect>> m_baseGeometry;
    WavePane* m_wave = nullptr;  // the waveform and the mark editor, children of the window
    bool m_nothingToSet = false; // the chosen format has no options: "Config" is hidden
    QString m_checkedSource;
    std::unique_ptr<lossless::SourceCheck> m_sourceCheck;
    RecentMenu* m_recent = nullptr; // owned by CmdOpen
};
