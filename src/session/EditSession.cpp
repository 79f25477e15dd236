#include "session/EditSession.h"

#include "audio/IAudioFile.h"
#include "audio/IAudioInformation.h"
#include "audio/lossless/LosslessCut.h"
#include "audio/playback/AudioPlayer.h"
#include "session/Arithmetic.h"
#include "session/Components.h"
#include "settings/core/Step.h"

#include <algorithm>
#include <system_error>
#include <thread>

using namespace arithmetic;

namespace {

// What an open's worker found out about the source; read by the session once the
// worker has ended.
struct OpenedSource {
    QString infoText;                   // the tag component's description; empty: not an audio file
    std::unique_ptr<IAudioFile> reader; // the session's new reader, opened when readable
    bool readable = false;              // opened, with frames
    QString why;                        // the reader's own words when it cannot use the file
    QString error;                      // a failed step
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
OpenedSource openOnWorker(const EditSessionParts& parts, const QString& path, bool checkLossless) {
    OpenedSource opened;
    Step([&] {
        const std::unique_ptr<IAudioInformation> information = makeComponent(parts.newAudioInformation);
        IAudioInformation& info = use(information);
        info.ReadInfo(path);
        opened.infoText = info.InfoText();
    });
    opened.reader = makeComponent(parts.newAudioFile);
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

// One open on its worker. The worker writes `opened` and then asks the session, queued,
// to finish it; the session reads it after joining the worker.
struct EditSession::OpenJob {
    quint64 id = 0;
    OpenedSource opened;
    std::jthread worker; // last: joined before the rest goes
};

EditSession::EditSession(EditSessionParts parts, QObject* parent)
    : QObject(parent), m_parts(std::move(parts)) {
    connect(this, &EditSession::openDone, this, &EditSession::finishOpen, Qt::QueuedConnection);
    connect(this, &EditSession::refillDone, this, &EditSession::finishRefill, Qt::QueuedConnection);
    m_reader = makeComponent(m_parts.newAudioFile);
    m_player = makeComponent(m_parts.newAudioPlayer);
    if (m_player) {
        connect(m_player.get(), &::AudioPlayer::Timer, this,
                [this](std::int64_t currentSamples, std::int32_t, std::int32_t) { onTimer(currentSamples); });
        connect(m_player.get(), &::AudioPlayer::EndPlay, this, &EditSession::onEndPlay);
        connect(m_player.get(), &::AudioPlayer::EndArrayPlay, this, &EditSession::refill);
        connect(m_player.get(), &::AudioPlayer::RequestOnLoadArray, this, &EditSession::refill);
    }
}

EditSession::~EditSession() {
    if (m_player)
        m_player->disconnect(this);
    settleRefill();
    // An open still on its way finishes its reader's open first; nothing of it is shown.
    m_openId = 0;
    m_opens.clear();
}

IAudioFile* EditSession::reader() const {
    if (m_refill.valid())
        m_refill.wait();
    return m_reader.get();
}

int EditSession::rate() const {
    if (m_refill.valid())
        m_refill.wait();
    int rate = 0;
    Step([&] { rate = use(m_reader).SampleRate(); });
    return rate;
}

int EditSession::channels() const {
    if (m_refill.valid())
        m_refill.wait();
    int channels = 0;
    Step([&] { channels = use(m_reader).Channels(); });
    return channels;
}

// ---------------------------------------------------------------------------------
// Opening and closing

void EditSession::open(const QString& path, bool checkLossless) {
    cancelOpen();
    close();
    m_path = path;
    const quint64 id = ++m_lastOpenId;
    m_openId = id;
    auto job = std::make_unique<OpenJob>();
    job->id = id;
    OpenJob* running = job.get();
    EditSessionParts parts;
    parts.newAudioFile = m_parts.newAudioFile;
    parts.newAudioInformation = m_parts.newAudioInformation;
    running->worker = std::jthread([this, running, parts = std::move(parts), path, checkLossless] {
        running->opened = openOnWorker(parts, path, checkLossless);
        emit openDone(running->id);
    });
    m_opens.push_back(std::move(job));
    emit openStarted();
    setNotice(Notice::Opening);
}

void EditSession::cancelOpen() {
    m_openId = 0;
    if (m_notice == Notice::Opening)
        setNotice(Notice::None);
}

void EditSession::close() {
    settleRefill();
    Step([&] { use(m_player).StopPlay(); });
    Step([&] { use(m_reader).CloseFile(); });
    m_path.clear();
    m_length = 0;
    m_check.reset();
    m_runStart = 0;
    setPreview(false);
    setState(PlayState::Closed);
    setSelection(0, 0);
    setPosition(0);
    setNotice(Notice::None);
    emit sourceClosed();
}

void EditSession::finishOpen(quint64 id) {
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
        setNotice(Notice::None);
    OpenedSource& opened = job->opened;
    settleRefill();
    if (opened.reader)
        m_reader = std::move(opened.reader);
    if (opened.infoText.isEmpty()) {
        emit sourceUnreadable(opened.why);
        return;
    }
    if (opened.check)
        m_check = std::make_unique<lossless::SourceCheck>(*opened.check);
    m_cutCount = 1;
    emit sourceDescribed(opened.infoText);
    try {
        if (!opened.error.isEmpty())
            throw AudioError(opened.error);
        // A file the reader cannot use leaves the session closed, with the reason.
        if (!opened.readable) {
            emit sourceUnreadable(opened.why);
            return;
        }
        IAudioFile& file = use(m_reader);
        ::AudioPlayer& player = use(m_player);
        m_runStart = 0;
        m_position = 0;
        m_length = file.LengthSamples();
        player.OpenDevice(file.SampleRate(), file.Channels());
        m_bufferFrames = player.BufferForMs(200);
        player.StartPlay();
        // Open and paused at the start; the run just started was a trial of the output.
        // Without a sound output the source stays open all the same, to be marked and
        // cut, and Play tries the output again.
        const bool sound = player.DeviceStatus() >= 0;
        setState(PlayState::Paused);
        if (sound) {
            m_readerAt = 0;
            feed();
            player.StopPlay();
        } else {
            setNotice(Notice::NoSoundOutput);
        }
        emit sourceOpened();
        // The skips are half a second and two seconds of the length in whole milliseconds.
        const auto lengthMs = static_cast<double>(player.SamplesToMs(m_length));
        m_skipFrames[0] = divide(static_cast<double>(m_length), lengthMs) * 500;
        m_skipFrames[1] = divide(static_cast<double>(m_length), lengthMs) * 2000;
    } catch (const std::exception& e) {
        emit failed(errorText(e));
    }
}

// ---------------------------------------------------------------------------------
// State and the player primitives

void EditSession::setState(PlayState state) {
    if (state == m_state)
        return;
    // What was being read for the run that ends is not wanted: the next run seeks.
    if (state != PlayState::Playing)
        settleRefill();
    m_state = state;
    emit playStateChanged(state);
}

void EditSession::setPreview(bool on) {
    if (on == m_preview)
        return;
    m_preview = on;
    emit previewChanged(on);
}

void EditSession::setPosition(Frames position) {
    m_position = position;
    emit positionChanged(position);
}

void EditSession::setNotice(Notice notice) {
    m_notice = notice;
    emit noticeChanged(notice);
}

void EditSession::clearCutNotice() {
    if (m_notice == Notice::CutCancelled)
        setNotice(Notice::None);
}

void EditSession::setCutRunning(bool running) {
    m_cutRunning = running;
    // What stands in the notice line shows again once the cut has ended.
    emit noticeChanged(m_notice);
}

Frames EditSession::seekReader(Frames frame) {
    settleRefill();
    m_readerAt = use(m_reader).SeekSamples(frame, IAudioFile::kSeekAbsolute);
    return m_readerAt;
}

Frames EditSession::nextBufferFrames() const {
    Frames count = m_bufferFrames;
    if (m_preview) {
        // A preview sounds up to the selection's end exactly: its last block is cut
        // there, and a lone last frame goes with the block before it.
        const Frames left = m_selEnd - m_readerAt;
        if (left <= 0)
            return 0;
        if (left <= count + 1)
            count = left;
    }
    return count;
}

void EditSession::queueBlock(const SampleBlock& block, Frames frames) {
    m_readerAt += frames;
    // A block of one element or none holds nothing worth playing.
    if (block.size() <= 1)
        return;
    use(m_player).QueueSamples(block);
}

void EditSession::feed() {
    if (!isOpen())
        return;
    settleRefill();
    Step([&] {
        IAudioFile& file = use(m_reader);
        const Frames count = nextBufferFrames();
        if (count <= 0)
            return;
        const SampleBlock block = file.ReadSamples(count);
        queueBlock(block, static_cast<Frames>(block.size()) / std::max(1, file.Channels()));
    });
}

void EditSession::refill() {
    if (m_state != PlayState::Playing)
        return;
    // One buffer is read at a time; a request meanwhile is served when it is done.
    if (m_refill.valid()) {
        ++m_refillsWanted;
        return;
    }
    IAudioFile* file = m_reader.get();
    const Frames count = nextBufferFrames();
    if (!file || count <= 0)
        return;
    const quint64 id = ++m_refillId;
    try {
        m_refill = std::async(std::launch::async, [this, file, count, id] {
            Refill read;
            try {
                read.block = file->ReadSamples(count);
                read.frames = static_cast<Frames>(read.block.size()) / std::max(1, file->Channels());
            } catch (...) {
                read.error = std::current_exception();
            }
            emit refillDone(id);
            return read;
        });
    } catch (const std::system_error&) {
        // No thread to be had: the buffer is read here.
        feed();
    }
}

void EditSession::finishRefill(quint64 id) {
    // A refill given up (a seek, a pause, a close) ends here.
    if (id != m_refillId || !m_refill.valid())
        return;
    Refill read = m_refill.get();
    m_refill = {};
    Step([&] {
        if (read.error)
            std::rethrow_exception(read.error);
        queueBlock(read.block, read.frames);
    });
    if (m_refillsWanted > 0) {
        --m_refillsWanted;
        refill();
    }
}

void EditSession::settleRefill() {
    m_refillsWanted = 0;
    if (!m_refill.valid())
        return;
    // The reader has moved past m_readerAt by what was read: every caller seeks next.
    m_refill.wait();
    m_refill = {};
    ++m_refillId;
}

void EditSession::takePlayed() {
    // Read before stopping: stopping may restart the count.
    Step([&] { m_runStart = addFrames(m_runStart, use(m_player).PlayedSamples()); });
}

bool EditSession::startSound() {
    bool started = false;
    Step([&] {
        ::AudioPlayer& player = use(m_player);
        player.StartPlay();
        started = player.DeviceStatus() >= 0;
    });
    if (started) {
        if (m_notice == Notice::NoSoundOutput || m_notice == Notice::SoundOutputLost)
            setNotice(Notice::None);
    } else if (m_notice != Notice::SoundOutputLost) {
        // A loss already said stays said: it tells why there is no sound.
        setNotice(Notice::NoSoundOutput);
    }
    return started;
}

// ---------------------------------------------------------------------------------
// Playing

void EditSession::playPause() {
    if (m_state == PlayState::Paused) {
        // Paused at the end, Play plays the source again from its start.
        if (m_length > 0 && m_runStart >= m_length) {
            m_runStart = 0;
            setPosition(0);
        }
        // The player starts before the seek and the first buffer. Without a sound output
        // the source stays paused where it is, and the notice says why.
        if (!startSound())
            return;
        setState(PlayState::Playing);
        Step([&] { seekReader(m_runStart); });
        feed();
    } else if (m_state == PlayState::Playing) {
        setState(PlayState::Paused);
        takePlayed();
        Step([&] { use(m_player).StopPlay(); });
    }
}

void EditSession::pause() {
    if (m_state == PlayState::Playing)
        playPause();
}

void EditSession::seek(Frames frame) {
    if (!isOpen() || m_length <= 0)
        return;
    Step([&] { use(m_player).ClearQueue(); });
    // The end of the source stands for itself; the reader waits on its last frame.
    Step([&] {
        if (frame >= m_length) {
            seekReader(m_length - 1);
            m_runStart = m_length;
        } else {
            m_runStart = seekReader(std::max<Frames>(frame, 0));
        }
    });
    setPosition(m_runStart);
    // Two buffers at once: while paused they wait in the player for the next run.
    feed();
    feed();
}

double EditSession::skipSize(Skip size) const {
    return m_skipFrames[size == Skip::Back || size == Skip::Forward ? 0 : 1];
}

void EditSession::skip(Skip size) {
    if (!isOpen())
        return;
    // While the source plays, the skip starts from what is being heard, and the sound
    // goes on from the new place at once. Moving only the start of the run would send
    // the sound to that start plus the step, behind the position shown whenever the run
    // had played longer than the step.
    bool playing = false;
    Step([&] { playing = m_state == PlayState::Playing && use(m_player).IsPlaying(); });
    if (playing) {
        takePlayed();
        Step([&] { use(m_player).ClearQueue(); });
    }
    // The first failure ends the skip quietly; what was done stays done.
    try {
        const double step = size == Skip::Back || size == Skip::FastBack ? -skipSize(size) : skipSize(size);
        m_runStart = std::clamp<Frames>(roundFrames(static_cast<double>(m_runStart) + step), 0, m_length);
        seekReader(m_runStart);
        setPosition(m_runStart);
    } catch (...) {
    }
    if (playing) {
        feed();
        feed();
    }
}

void EditSession::onTimer(std::int64_t currentSamples) {
    Frames heard = 0;
    if (!Step([&] { heard = addFrames(currentSamples, m_runStart); }))
        return;
    // The position has reached the end of the source: pause there.
    if (heard >= m_length && m_state == PlayState::Playing)
        playPause();
    setPosition(heard);
    // The end of the selection ends a preview: paused there, Play goes on from it.
    if (m_preview && m_position >= m_selEnd)
        stopPreviewWhereItIs();
}

void EditSession::onEndPlay() {
    // A run ended by a lost sound output is no end of the source.
    bool lost = false;
    Step([&] { lost = use(m_player).DeviceStatus() < 0; });
    if (lost) {
        soundLost();
        return;
    }
    // A preview that ran out of sound at its end pauses there, like one stopped by the clock.
    if (m_preview) {
        stopPreviewWhereItIs();
        return;
    }
    Step([&] { use(m_player).StopPlay(); });
    m_runStart = 0;
    setState(PlayState::Paused);
    Step([&] { seekReader(0); });
    // The position goes back to the start, so that Set Begin marks the start and not
    // where the last run ended.
    setPosition(0);
}

void EditSession::soundLost() {
    // The run ended where the sound stopped: the source stays there, paused.
    takePlayed();
    setState(PlayState::Paused);
    setPreview(false);
    setPosition(m_runStart);
    setNotice(Notice::SoundOutputLost);
}

void EditSession::stopPreviewWhereItIs() {
    // Still sounding: it pauses where it was heard, so that Play goes on from the
    // position shown.
    if (m_state == PlayState::Playing) {
        takePlayed();
        Step([&] { use(m_player).StopPlay(); });
        setState(PlayState::Paused);
        setPosition(m_runStart);
    }
    setPreview(false);
}

// ---------------------------------------------------------------------------------
// Selection and preview

void EditSession::setSelection(Frames begin, Frames end) {
    m_selBegin = begin;
    m_selEnd = end;
    emit selectionChanged(begin, end);
}

void EditSession::setBeginAtPosition() {
    setSelection(m_position, m_selEnd);
}

void EditSession::setEndAtPosition() {
    setSelection(m_selBegin, m_position);
}

void EditSession::preview() {
    try {
        if (!selectionHolds())
            return;
        ::AudioPlayer& player = use(m_player);
        if (m_preview) {
            stopPreviewWhereItIs();
            return;
        }
        if (isOpen())
            player.StopPlay();
        setPreview(true);
        IAudioFile& file = use(m_reader);
        setState(PlayState::Playing);
        seekReader(m_selBegin);
        if (file.OpenResult() < 0)
            return;
        m_runStart = m_selBegin;
        if (file.LengthSamples() == 0)
            return;
        player.OpenDevice(file.SampleRate(), file.Channels());
        m_bufferFrames = player.BufferForMs(200);
        if (!startSound()) {
            // No sound output: the source stays open, paused at the begin.
            setState(PlayState::Paused);
            setPreview(false);
            setPosition(m_runStart);
            return;
        }
        feed();
    } catch (const std::exception& e) {
        emit failed(errorText(e));
    }
}
