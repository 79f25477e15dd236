#pragma once

#include "audio/AudioTypes.h"
#include "audio/CopyReport.h"
#include "output/EdgeFade.h"

#include <QString>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

class AudioFile;
class AudioInformation;

// Many parts of one source written in one go, all or nothing: the core that
// `sondavo-cli split` and the window's "Save parts…" share.
//
// Every part's name is held by a file of ours before any part is written
// (ReserveSplitTargets); each part is written beside its name (WriteSplitParts, on
// worker threads that each take the next part, seek their own reader there and decode
// only that part), and only when every part is complete do they all take their names
// (PlaceSplitParts). A failure or a stop at any point leaves none of them
// (RemoveSplitStaging). Any thread.

// A part being written: its final name and the file that holds its place until all
// parts are done.
struct SplitTarget {
    QString path;
    QString staging;
};

// What the workers write.
struct SplitWork {
    QString source;
    std::vector<std::pair<Frames, Frames>> ranges; // [begin, end) of each part
    std::vector<SplitTarget>* targets = nullptr;   // one a range, reserved
    // A copy of the source's own data (cut --lossless) instead of encoding.
    bool lossless = false;
    // OpenForWrite's flags of the encoded parts.
    int writeFlags = 0;
    FadeRequest fades;
    // Gives a worker's writer the format and its settings (encoded parts).
    std::function<void(AudioFile& writer)> configureWriter;
    // Writes part `index`'s tags into the finished part (empty: no tags); on a worker.
    std::function<void(AudioInformation& info, int handle, const QString& written, std::size_t index)>
        writeTags;
    std::size_t jobs = 1;
};

// How far the parts are: each part's percent, read as the share of all the frames.
class SplitProgress {
public:
    void reset(const std::vector<std::pair<Frames, Frames>>& ranges);
    void set(std::size_t index, int percent) { m_percents[index].store(percent); }
    // 0 to 100 over all parts, weighted by their lengths (any thread).
    int percent() const;

private:
    std::vector<Frames> m_lengths;
    std::vector<std::atomic<int>> m_percents;
    Frames m_total = 0;
};

// Creates every target's placeholder; throws, having removed those it made, when one
// cannot be made.
void ReserveSplitTargets(std::vector<SplitTarget>& targets);

// Writes every part into its placeholder. Saved when all are complete; Failed with the
// first part's error ("Part 3 ('x.mp3'): ..."); Cancelled when `keepGoing` said stop.
// The files stay where they are either way: place or remove them after.
CopyReport WriteSplitParts(const SplitWork& work, SplitProgress& progress,
                           const KeepGoingCallback& keepGoing);

// Every part takes its name; when one cannot, the parts placed are removed again and
// it throws.
void PlaceSplitParts(std::vector<SplitTarget>& targets);

// Removes every part's placeholder (and so every finished part).
void RemoveSplitStaging(const std::vector<SplitTarget>& targets);

// The whole of a split on a worker of its own, for a window: reserve every name, write
// every part, place them all; a failure or cancel() removes everything it made. The
// window reads percent() and finished() when it likes (no calls back into it but
// `ended`, on the worker). The destructor cancels a split that still runs and waits.
class SplitJob {
public:
    // `work.targets` is the job's own list, made from `targets`.
    SplitJob(SplitWork work, std::vector<SplitTarget> targets);
    ~SplitJob();
    SplitJob(const SplitJob&) = delete;
    SplitJob& operator=(const SplitJob&) = delete;

    void start(std::function<void()> ended = {});
    void wait();
    void cancel() { m_cancel = true; }
    bool cancelRequested() const { return m_cancel.load(); }
    bool finished() const { return m_finished.load(); }
    int percent() const { return m_progress.percent(); }
    // Once finished: Saved (every part in place), Cancelled or Failed (nothing left).
    const CopyReport& report() const { return m_report; }
    const std::vector<SplitTarget>& targets() const { return m_targets; }

private:
    void work();

    SplitWork m_work;
    std::vector<SplitTarget> m_targets;
    SplitProgress m_progress;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_finished{false};
    CopyReport m_report;
    std::jthread m_worker;
};
