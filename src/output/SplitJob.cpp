/*
 * Runs one split in three passes that must come in this order: ReserveSplitTargets,
 * WriteSplitParts, PlaceSplitParts. Each SplitTarget's staging path carries a part from one pass
 * to the next; an empty staging path means the part has no file of its own to clean up.
 * SplitProgress is written by the workers and read from any thread through atomics. SplitJob runs
 * the three passes on its own thread and uses the m_cancel flag as their keepGoing.
 */
#include "output/SplitJob.h"

#include "audio/OutputPaths.h"
#include "audio/components/AudioFile.h"
#include "audio/components/AudioInformation.h"
#include "audio/lossless/LosslessCut.h"
#include "output/CopySelection.h"

#include <QFileInfo>
#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>

// The lengths are kept so percent() can weigh each part by its frames. The atomics are built anew,
// at 0, because they cannot be copied.
void SplitProgress::reset(const std::vector<std::pair<Frames, Frames>>& ranges) {
    m_lengths.clear();
    m_total = 0;
    for (const auto& [begin, end] : ranges) {
        m_lengths.push_back(end - begin);
        m_total += end - begin;
    }
    m_percents = std::vector<std::atomic<int>>(ranges.size());
}

int SplitProgress::percent() const {
    double done = 0;
    for (std::size_t i = 0; i < m_lengths.size(); ++i)
        done += static_cast<double>(m_lengths[i]) * m_percents[i].load() / 100.0;
    // Example: parts of 100 and 300 frames at 50% and 100% give (50 + 300) * 100 / 400 = 87.5,
    // returned as 87. Taking max(total, 1) keeps an empty list from dividing by zero.
    return static_cast<int>(done * 100.0 / static_cast<double>(std::max<Frames>(m_total, 1)));
}

void ReserveSplitTargets(std::vector<SplitTarget>& targets) {
    // A throw partway through removes the placeholders already made and clears every staging path,
    // so none of them points at a file.
    try {
        for (SplitTarget& t : targets)
            t.staging = sondavo::paths::createTemporary(t.path);
    } catch (...) {
        RemoveSplitStaging(targets);
        for (SplitTarget& t : targets)
            t.staging.clear();
        throw;
    }
}

void RemoveSplitStaging(const std::vector<SplitTarget>& targets) {
    for (const SplitTarget& t : targets)
        if (!t.staging.isEmpty())
            sondavo::paths::removeFile(t.staging);
}

CopyReport WriteSplitParts(const SplitWork& work, SplitProgress& progress,
                           const KeepGoingCallback& keepGoing) {
    std::vector<SplitTarget>& targets = *work.targets;
    const std::size_t count = work.ranges.size();
    // There are never more threads than parts, and never fewer than one. Example: 8 jobs for 3
    // parts gives 3 threads.
    const std::size_t jobs = std::clamp<std::size_t>(work.jobs, 1, std::max<std::size_t>(count, 1));
    // next is the shared queue: each worker takes the next unclaimed index. stop is set by the
    // first failure so the other workers end their copies early.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex errorLock;
    QString firstError;

    // A lossless split opens and examines the source once; each worker copies through a
    // handle of its own on it.
    std::optional<lossless::LosslessSource> examined;
    QString openError;
    // If the source cannot be examined, no worker can copy it, and every part then fails with
    // openError.
    if (work.lossless) {
        try {
            examined.emplace(work.source);
        } catch (const std::exception& e) {
            openError = errorText(e);
        }
    }
    // Each worker has its own reader, writer, tag reader and lossless handle. No decoder state is
    // shared between threads.
    const auto worker = [&] {
        AudioFile reader;
        AudioFile writer;
        AudioInformation info;
        if (!work.lossless && work.configureWriter)
            work.configureWriter(writer);
        std::optional<lossless::LosslessSource> copier;
        const auto goOn = [&] { return (!keepGoing || keepGoing()) && !stop.load(); };
        while (goOn()) {
            const std::size_t i = next.fetch_add(1);
            if (i >= count)
                break;
            FinishCallback writeTags;
            if (work.writeTags)
                writeTags = [&, i](int handle, const QString& written) {
                    work.writeTags(info, handle, written, i);
                };
            const auto partProgress = [&, i](int percent) { progress.set(i, percent); };
            const auto begin = static_cast<double>(work.ranges[i].first);
            const auto end = static_cast<double>(work.ranges[i].second);
            CopyReport report;
            if (work.lossless) {
                // The shared handle is made once per worker, on its first part, and reused for its
                // later parts.
                if (!copier && examined)
                    copier.emplace(examined->share());
                report = copier
                             ? copier->copy(targets[i].staging, begin, end, partProgress, goOn, {}, writeTags)
                             : CopyReport{CopyResult::Failed, openError};
            } else {
                report = CopySelection(reader, writer, work.source, targets[i].staging, begin, end,
                                       partProgress, goOn, work.writeFlags, {}, work.fades, writeTags);
            }
            if (report.result == CopyResult::Failed) {
                // Only the first failure is kept. Its text names the part by its final file name
                // instead of the staging name the copy saw.
                const std::lock_guard<std::mutex> lock(errorLock);
                if (firstError.isEmpty())
                    firstError = QStringLiteral("Part %1 ('%2'): %3")
                                     .arg(i + 1)
                                     .arg(QFileInfo(targets[i].path).fileName(),
                                          report.ErrorText.replace(QFileInfo(targets[i].staging).fileName(),
                                                                   QFileInfo(targets[i].path).fileName()));
                stop = true;
            }
            // A Cancelled or Failed report ends this worker. The other workers see stop or
            // keepGoing through goOn.
            if (report.result != CopyResult::Saved)
                break;
            progress.set(i, 100);
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(jobs);
    for (std::size_t j = 0; j < jobs; ++j)
        threads.emplace_back(worker);
    for (std::thread& t : threads)
        t.join();

    if (!firstError.isEmpty())
        return CopyReport{CopyResult::Failed, firstError};
    // next reaches count only once every index has been taken. next below count, or keepGoing now
    // false, means the loop was stopped before the end.
    if ((keepGoing && !keepGoing()) || next.load() < count)
        return CopyReport{CopyResult::Cancelled, {}};
    return CopyReport{CopyResult::Saved, {}};
}

void PlaceSplitParts(std::vector<SplitTarget>& targets) {
    std::size_t placed = 0;
    try {
        // Each part's staging path is cleared as soon as that part is placed. The cleanup below
        // can then tell placed parts, removed by their final names, from unplaced ones, removed by
        // their staging names.
        for (; placed < targets.size(); ++placed) {
            sondavo::paths::replaceTarget(targets[placed].staging, targets[placed].path);
            targets[placed].staging.clear();
        }
    } catch (...) {
        // What was placed goes again, so that no half of the split is left.
        for (std::size_t i = 0; i < placed; ++i)
            sondavo::paths::removeFile(targets[i].path);
        RemoveSplitStaging(targets);
        throw;
    }
}

// m_targets must hold at least one target for each range, because the workers index targets by
// range.
SplitJob::SplitJob(SplitWork work, std::vector<SplitTarget> targets)
    : m_work(std::move(work)), m_targets(std::move(targets)) {
    // The work points at the job's own list, which the three passes then fill with staging paths.
    m_work.targets = &m_targets;
    m_progress.reset(m_work.ranges);
}

SplitJob::~SplitJob() {
    // Cancelling first makes the worker stop soon, so the wait ends and no member is destroyed
    // while the thread still uses it.
    cancel();
    wait();
}

void SplitJob::start(std::function<void()> ended) {
    // A run still going is joined before a new one starts, so two threads never share the targets.
    wait();
    m_finished = false;
    m_worker = std::jthread([this, ended = std::move(ended)] {
        work();
        m_finished = true;
        if (ended)
            ended();
    });
}

void SplitJob::wait() {
    if (m_worker.joinable())
        m_worker.join();
}

void SplitJob::work() {
    try {
        // Every name is held before any part is written, so a name that cannot be taken fails the
        // split before any decoding.
        ReserveSplitTargets(m_targets);
        m_report = WriteSplitParts(m_work, m_progress, [this] { return !m_cancel.load(); });
        if (m_report.result != CopyResult::Saved) {
            RemoveSplitStaging(m_targets);
            return;
        }
        // A Cancel that came after the last part still keeps nothing.
        if (m_cancel.load()) {
            RemoveSplitStaging(m_targets);
            m_report = CopyReport{CopyResult::Cancelled, {}};
            return;
        }
        // Placing runs only when every part is saved and no cancel came; a failure while placing
        // throws into the catch below.
        PlaceSplitParts(m_targets);
    } catch (const std::exception& e) {
        RemoveSplitStaging(m_targets);
        m_report = CopyReport{CopyResult::Failed, errorText(e)};
    }
}
