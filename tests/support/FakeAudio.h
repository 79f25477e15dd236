#pragma once

#include "audio/IAudioInformation.h"
#include "support/NullAudioFile.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// Lets failure messages show texts as texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// Stand-ins for the audio components, for session and window tests that need exact
// control over lengths, rates and failures.

// A source file as the fakes know it. Sample i of channel c holds the value i (exact in
// float up to 2^24 frames), so a test can tell which frames were read or played.
struct FakeSource {
    int rate = 44100;
    int channels = 2;
    Frames length = 441000;
    QString infoText = QStringLiteral("MPEG 1 Layer 3, 44100 Hz, 128 kbps, Joint Stereo");
    bool opens = true; // false: OpenForRead reports a negative OpenResult
};

// The files the fakes can see, shared by every fake instance of a test.
struct FakeLibrary {
    QMap<QString, FakeSource> sources;
    // Makes an empty file at `path`, so that the file exists for the open dialog and
    // the window, and gives readers of it `source`. False when the file cannot be made.
    bool add(const QString& path, const FakeSource& source);
    // Called before each ReadSamples of any reader; may throw to fail it.
    std::function<void(Frames position)> beforeRead;
    // Called at the start of each OpenForRead of any reader, on the thread that opens;
    // may wait, as a slow disk does.
    std::function<void(const QString& path)> beforeOpen;
};

// The audio-file component over FakeLibrary. Writing puts the frames it is given into a
// real file (raw floats), so paths, renames and removals behave as with real files.
class FakeAudioFile final : public NullAudioFile {
public:
    explicit FakeAudioFile(FakeLibrary& library) : m_library(library) {}

    // What happened to this instance, for the tests.
    std::vector<Frames> seeks;
    std::vector<Frames> reads; // the position of each read
    int closes = 0;
    QString openPath;
    std::vector<QString> writePaths; // every OpenForWrite, in order

    void OpenForRead(const QString& path, int flags, int mode) override;
    int OpenResult() const override { return m_openResult; }
    Frames LengthSamples() const override { return source().length; }
    int SampleRate() const override { return source().rate; }
    int Channels() const override { return source().channels; }
    int FrameSize() const override { return source().channels; }
    Frames SeekSamples(Frames position, int origin) override;
    SampleBlock ReadSamples(Frames count) override;
    void CloseFile() override;
    Frames position() const { return m_position; }
    bool isOpen() const { return m_source != nullptr; }

    void OpenForWrite(const QString& path, int flags) override;
    void SetPcmFormat(int rate, int channels) override;
    void WriteSamples(const SampleBlock& block) override;
    int WmaProfile() const override { return m_wmaProfile; }
    void setWmaProfile(int profile) override { m_wmaProfile = profile; }
    QString FormatText() const override;

    // Frames written to the output since OpenForWrite.
    qint64 writtenFrames = 0;

private:
    const FakeSource& source() const;

    FakeLibrary& m_library;
    const FakeSource* m_source = nullptr;
    FakeSource m_copy;
    int m_openResult = -1;
    Frames m_position = 0;
    int m_wmaProfile = 0;
    int m_writeChannels = 0;
    std::unique_ptr<class QFile> m_output;
};

// The tag component over FakeLibrary: InfoText of a known source, empty otherwise.
class FakeAudioInformation final : public IAudioInformation {
public:
    explicit FakeAudioInformation(FakeLibrary& library) : m_library(library) {}

    void ReadInfo(const QString& path) override;
    QString InfoText() const override { return m_info; }
    QString Title() const override { return {}; }
    void setTitle(const QString&) override {}
    QString Artist() const override { return {}; }
    void setArtist(const QString&) override {}
    QString Album() const override { return {}; }
    void setAlbum(const QString&) override {}
    QString Comment() const override { return {}; }
    void setComment(const QString&) override {}
    std::int16_t Genre() const override { return -1; }
    void setGenre(std::int16_t) override {}
    std::int32_t Year() const override { return 0; }
    void setYear(std::int32_t) override {}
    std::int16_t Track() const override { return 0; }
    void setTrack(std::int16_t) override {}
    void WriteInfo(const QString& path) override { writes.append(path); }

    QStringList writes;

private:
    FakeLibrary& m_library;
    QString m_info;
};

// Holds every open of `path` on the opening thread until release(), as a slow disk does.
class SlowOpen {
public:
    SlowOpen(FakeLibrary& library, QString path) : m_path(std::move(path)) {
        library.beforeOpen = [this](const QString& opened) {
            if (opened != m_path)
                return;
            m_waiting = true;
            while (!m_released)
                QThread::msleep(1);
        };
    }
    ~SlowOpen() { release(); }
    SlowOpen(const SlowOpen&) = delete;
    SlowOpen& operator=(const SlowOpen&) = delete;
    void release() { m_released = true; }
    bool waiting() const { return m_waiting; }

private:
    QString m_path;
    std::atomic<bool> m_released{false};
    std::atomic<bool> m_waiting{false};
};
