#pragma once

#include "audio/AudioTypes.h"

#include <QObject>
#include <QString>
#include <array>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

class AudioPlayer;
class IAudioFile;
class IAudioInformation;
namespace lossless {
struct SourceCheck;
}

// The components an edit session makes. The program takes the real ones; a test hands
// in fakes and a player on a virtual sound output. A factory that is empty or throws
// leaves its instance empty, and every later call on it fails as a step.
struct EditSessionParts {
    std::function<std::unique_ptr<IAudioFile>()> newAudioFile;
    std::function<std::unique_ptr<IAudioInformation>()> newAudioInformation;
    std::function<std::unique_ptr<AudioPlayer>()> newAudioPlayer;
};

// One source being edited: its reader for playback and the player, where it plays, the
// selection and what the window has to say about the sound output.
//
// Positions and lengths are sample frames of the source, 64 bits. The selection is
// [selectionBegin(), selectionEnd()): it holds something when the end lies past the
// begin. position() is the frame heard: runStart(), where the current run of the player
// started (or where the source stands while paused), plus the frames played since.
//
// Thread: every call and every signal on the thread that made the session (the
// user-interface thread). The slow part of open() (the tag reader, the reader's open,
// which may read the whole file, and a lossless check) runs on a worker of its own with
// components of its own; only the open started last is shown. The player is fed one
// buffer of about 200 ms per request, from the reader the open handed over. What the
// player asks for while it plays is decoded on a worker, one buffer at a time, and
// queued when it is ready, so that a slow decoder never holds up the window; the first
// buffers after a start, a seek or a skip are read at once, so that the sound follows
// the command.
//
// At the end of the source playback pauses there, and Play then plays it again from the
// start; when the player runs dry it rewinds to the start. Without a sound output (none
// at the open, or lost while playing) the source stays open where it stood, paused:
// it can be marked, skipped through and cut, and each Play tries the output again.
class EditSession : public QObject {
    Q_OBJECT
public:
    enum class PlayState { Closed, Paused, Playing };
    // What the window says without a message box. A cancelled cut is said until the next
    // command; the sound output's absence until sound plays again or another source is
    // chosen.
    enum class Notice { None, CutCancelled, NoSoundOutput, SoundOutputLost, Opening };
    // The skip buttons: half a second or two seconds, back or forward.
    enum class Skip { Back, Forward, FastBack, FastForward };

    explicit EditSession(EditSessionParts parts, QObject* parent = nullptr);
    ~EditSession() override;

    // Starts opening `path`: what is open closes, the rest runs on a worker and ends in
    // sourceDescribed() and then sourceOpened(), sourceUnreadable() or failed().
    // `checkLossless` also checks, on the worker, whether the source can be copied as it is.
    void open(const QString& path, bool checkLossless = false);
    // A source is being opened.
    bool opening() const { return m_openId != 0; }
    // Gives up the open under way: its worker finishes alone and nothing of it is shown.
    void cancelOpen();
    // Stops playing and closes the source; the selection and the position go back to 0.
    void close();

    // The source chosen last (empty after close()), and what the open found.
    const QString& sourcePath() const { return m_path; }
    Frames length() const { return m_length; }
    int rate() const;
    int channels() const;
    // The lossless check made by the open, when it was asked for.
    const lossless::SourceCheck* openedCheck() const { return m_check.get(); }

    PlayState playState() const { return m_state; }
    bool isOpen() const { return m_state != PlayState::Closed; }
    bool paused() const { return m_state == PlayState::Paused; }
    bool previewing() const { return m_preview; }
    Frames position() const { return m_position; }
    Frames runStart() const { return m_runStart; }

    // Plays when paused (from the start when paused at the end), pauses when playing.
    void playPause();
    // Pauses when playing.
    void pause();
    // Goes to `frame` (the end of the source at or past it); playing goes on from there.
    void seek(Frames frame);
    void skip(Skip size);
    // The frames a skip of `size` moves, from the length in whole milliseconds (so not
    // always a whole number).
    double skipSize(Skip size) const;
    // A buffer the player asked for is being read on a worker.
    bool refilling() const { return m_refill.valid(); }
    // The frames queued to the player at a time (200 ms).
    Frames bufferFrames() const { return m_bufferFrames; }

    Frames selectionBegin() const { return m_selBegin; }
    Frames selectionEnd() const { return m_selEnd; }
    bool selectionHolds() const { return m_selEnd > m_selBegin; }
    void setSelection(Frames begin, Frames end);
    // Set Begin and Set End: the position heard, to the frame.
    void setBeginAtPosition();
    void setEndAtPosition();
    // Plays the selection from its begin and pauses at its end; while a preview runs,
    // stops it where it is.
    void preview();

    Notice notice() const { return m_notice; }
    void setNotice(Notice notice);
    // Any command ends the word about a cancelled cut.
    void clearCutNotice();

    // A cut of the source runs: nothing opens meanwhile.
    bool cutRunning() const { return m_cutRunning; }
    void setCutRunning(bool running);
    // The number of the next cut's default name: 1 after an open, one more after each cut.
    int cutCount() const { return m_cutCount; }
    void countCut() { ++m_cutCount; }

    // The components, for the window's own use and for tests (empty when their creation
    // failed). The reader is handed out once a buffer it is decoding is done.
    IAudioFile* reader() const;
    ::AudioPlayer* player() const { return m_player.get(); }

signals:
    void openStarted();
    // The tag reader described the source (`infoText`, as the format label shows it).
    void sourceDescribed(const QString& infoText);
    // The source is open, readable, with its length and rate.
    void sourceOpened();
    // The reader cannot use the source; `why` is its own description.
    void sourceUnreadable(const QString& why);
    void sourceClosed();
    // A step of open or preview failed; the rest of it was given up.
    void failed(const QString& error);
    void playStateChanged(EditSession::PlayState state);
    void previewChanged(bool previewing);
    void positionChanged(Frames position);
    void selectionChanged(Frames begin, Frames end);
    void noticeChanged(EditSession::Notice notice);
    // Sent by an open's worker when it has done its part; the session takes it queued,
    // on its own thread (finishOpen).
    void openDone(quint64 id);
    // Sent by the refill's worker when its buffer is read; taken queued (finishRefill).
    void refillDone(quint64 id);

private:
    struct OpenJob;
    struct Refill {
        SampleBlock block;
        Frames frames = 0;
        std::exception_ptr error;
    };

    void finishOpen(quint64 id);
    void setState(PlayState state);
    void setPreview(bool on);
    void setPosition(Frames position);
    // Seeks the reader to `frame` and keeps where it stands for feed(); returns the
    // frame reached.
    Frames seekReader(Frames frame);
    // Queues the next buffer from the reader; a preview stops at the selection's end.
    void feed();
    // The frames the next buffer holds: a preview's last one ends at the selection's end.
    Frames nextBufferFrames() const;
    // The player asks for more: the next buffer is read on a worker (feed() when no
    // worker can be started).
    void refill();
    void finishRefill(quint64 id);
    // Ends the refill on its way: waits for its worker and queues what it read.
    void settleRefill();
    // Queues a buffer read from m_readerAt.
    void queueBlock(const SampleBlock& block, Frames frames);
    bool startSound();
    // Adds the frames played in this run to runStart().
    void takePlayed();
    void soundLost();
    void stopPreviewWhereItIs();
    void onTimer(std::int64_t currentSamples);
    void onEndPlay();

    EditSessionParts m_parts;
    std::unique_ptr<IAudioFile> m_reader;
    std::unique_ptr<::AudioPlayer> m_player;
    QString m_path;
    Frames m_length = 0;
    std::unique_ptr<lossless::SourceCheck> m_check;
    PlayState m_state = PlayState::Closed;
    bool m_preview = false;
    Frames m_runStart = 0;
    Frames m_position = 0;
    Frames m_readerAt = 0; // where the reader stands: feed() reads from here
    Frames m_bufferFrames = 0;
    std::array<double, 2> m_skipFrames{}; // half a second and two seconds
    Frames m_selBegin = 0;
    Frames m_selEnd = 0;
    Notice m_notice = Notice::None;
    bool m_cutRunning = false;
    int m_cutCount = 0;
    std::vector<std::unique_ptr<OpenJob>> m_opens; // opens whose worker may still run
    quint64 m_openId = 0;                          // the open waited for; 0: none
    quint64 m_lastOpenId = 0;
    std::future<Refill> m_refill; // the buffer being read on a worker; not valid: none
    quint64 m_refillId = 0;       // the refill on its way, or the last one
    int m_refillsWanted = 0;      // requests of the player that came while one was read
};
