#pragma once

#include "audio/AudioTypes.h"

#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class IAudioFile;

// Reads short stretches of a source exactly (seek, then read) on a thread of its own,
// with a reader of its own, for views that show single samples.
//
// setSource() and request() return at once and may be called from any thread; only
// the newest request is served, and requests longer than kMaxFrames are cut to it.
// window() gives the last stretch read (any thread). The object's end waits for the
// read in progress.
class SampleWindowReader {
public:
    using ReaderFactory = std::function<std::unique_ptr<IAudioFile>()>;
    static constexpr Frames kMaxFrames = 1 << 20;

    struct Window {
        QString path;
        Frames begin = 0;
        int channels = 0;
        // Interleaved; may be shorter than asked for at the end of the source.
        SampleBlock samples;
        Frames frames() const {
            return channels > 0 ? static_cast<Frames>(samples.size() / static_cast<std::size_t>(channels))
                                : 0;
        }
        bool covers(const QString& source, Frames from, Frames to) const {
            return path == source && begin <= from && begin + frames() >= to;
        }
    };

    explicit SampleWindowReader(ReaderFactory newReader);
    ~SampleWindowReader();
    SampleWindowReader(const SampleWindowReader&) = delete;
    SampleWindowReader& operator=(const SampleWindowReader&) = delete;

    // An empty path closes the source and forgets the window.
    void setSource(const QString& path);
    void request(Frames begin, Frames end);
    std::shared_ptr<const Window> window() const;
    // No request is waiting or being read.
    bool idle() const;

private:
    void run();

    ReaderFactory m_newReader;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    QString m_path;
    bool m_pending = false;
    bool m_busy = false;
    bool m_quit = false;
    Frames m_begin = 0;
    Frames m_end = 0;
    std::shared_ptr<const Window> m_window;
    std::thread m_thread;
};
