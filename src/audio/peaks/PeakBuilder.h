#pragma once

#include "audio/peaks/PeakCache.h"
#include "audio/peaks/PeakData.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class IAudioFile;

// Makes the peaks of one source at a time on a thread of its own, with a reader of
// its own (never the one that plays), taking them from the cache when a valid entry
// is there and storing them there when the whole source has been read.
//
// start() and cancel() return at once and are called from one thread (the
// user-interface thread in the program); peaks() and the state queries may be called
// from any thread while the work goes on. The peaks grow from the start of the source
// (see PeakData::filledFrames). A new start() or cancel() does not wait: the work in
// progress stops after the block being read (a few milliseconds) and is forgotten;
// the end of the object waits for it.
class PeakBuilder {
public:
    using ReaderFactory = std::function<std::unique_ptr<IAudioFile>()>;
    // Frames read at a time: small enough to stop quickly, large enough to keep the
    // decoder busy.
    static constexpr Frames kReadFrames = 32768;

    PeakBuilder(ReaderFactory newReader, PeakCache cache);
    ~PeakBuilder();
    PeakBuilder(const PeakBuilder&) = delete;
    PeakBuilder& operator=(const PeakBuilder&) = delete;

    void start(const QString& sourcePath);
    void cancel();

    QString sourcePath() const;
    // The peaks so far; null until the worker knows the source's length.
    std::shared_ptr<const PeakData> peaks() const;
    // The work has ended, whether finished, failed or cancelled.
    bool idle() const;
    // The peaks came from the cache.
    bool fromCache() const;
    // Why the source could not be read; empty when it could.
    QString error() const;

    const PeakCache& cache() const { return m_cache; }

private:
    // What one start() shares with its thread; the thread keeps it alive after a
    // newer start() has replaced it.
    struct Job {
        QString path;
        std::atomic<bool> stop{false};
        std::atomic<bool> idle{false};
        std::atomic<bool> fromCache{false};
        mutable std::mutex mutex;
        std::shared_ptr<PeakData> peaks;
        QString error;
    };
    static void run(const std::shared_ptr<Job>& job, const ReaderFactory& newReader, const PeakCache& cache);
    void reapFinished();

    ReaderFactory m_newReader;
    PeakCache m_cache;
    std::shared_ptr<Job> m_job;
    std::thread m_thread;
    // Threads of replaced jobs, joined once they have stopped.
    std::vector<std::pair<std::shared_ptr<Job>, std::thread>> m_retired;
};
