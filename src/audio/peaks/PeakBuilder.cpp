/*
 * Builds the peaks of one source on a worker thread that reads it block by block. Each start()
 * makes a Job that the caller and the worker share: the worker publishes its PeakData under the
 * job's mutex before reading, appends to it as blocks arrive, and sets idle last. A cancelled
 * worker is not joined at once but parked in m_retired until its idle flag shows it has returned.
 * The cache is tried first and is only written when the read was not stopped.
 */
#include "audio/peaks/PeakBuilder.h"

#include "audio/IAudioFile.h"

PeakBuilder::PeakBuilder(ReaderFactory newReader, PeakCache cache)
    : m_newReader(std::move(newReader)), m_cache(std::move(cache)) {}

PeakBuilder::~PeakBuilder() {
    cancel();
    for (auto& [job, thread] : m_retired)
        thread.join();
}

// The thread is moved to m_retired rather than joined, so cancel returns at once; only workers
// that are already idle get joined here, and those joins return quickly.
void PeakBuilder::cancel() {
    if (m_job)
        m_job->stop.store(true, std::memory_order_release);
    if (m_thread.joinable())
        m_retired.emplace_back(m_job, std::move(m_thread));
    m_job.reset();
    reapFinished();
}

void PeakBuilder::reapFinished() {
    for (auto it = m_retired.begin(); it != m_retired.end();) {
        if (it->first->idle.load(std::memory_order_acquire)) {
            it->second.join();
            it = m_retired.erase(it);
        } else {
            ++it;
        }
    }
}

void PeakBuilder::start(const QString& sourcePath) {
    cancel();
    m_job = std::make_shared<Job>();
    m_job->path = sourcePath;
    // The worker gets its own copies of the job pointer, the factory and the cache, so it never
    // touches this object's members after a newer start() or the destructor.
    m_thread = std::thread(&PeakBuilder::run, m_job, m_newReader, m_cache);
}

QString PeakBuilder::sourcePath() const {
    return m_job ? m_job->path : QString();
}

std::shared_ptr<const PeakData> PeakBuilder::peaks() const {
    if (!m_job)
        return nullptr;
    std::lock_guard lock(m_job->mutex);
    return m_job->peaks;
}

bool PeakBuilder::idle() const {
    return !m_job || m_job->idle.load(std::memory_order_acquire);
}

bool PeakBuilder::fromCache() const {
    return m_job && m_job->fromCache.load(std::memory_order_acquire);
}

QString PeakBuilder::error() const {
    if (!m_job)
        return {};
    std::lock_guard lock(m_job->mutex);
    return m_job->error;
}

void PeakBuilder::run(const std::shared_ptr<Job>& job, const ReaderFactory& newReader,
                      const PeakCache& cache) {
    auto stopped = [&] { return job->stop.load(std::memory_order_acquire); };
    auto publish = [&](std::shared_ptr<PeakData> peaks) {
        std::lock_guard lock(job->mutex);
        job->peaks = std::move(peaks);
    };
    try {
        if (auto cached = cache.load(job->path)) {
            job->fromCache.store(true, std::memory_order_release);
            publish(std::move(cached));
        } else if (!stopped()) {
            std::unique_ptr<IAudioFile> reader = newReader ? newReader() : nullptr;
            if (!reader)
                throw AudioError("No reader is available for the waveform.");
            reader->OpenForRead(job->path, 0, 1);
            if (reader->OpenResult() < 0)
                throw AudioError(QStringLiteral("Cannot read '%1' for the waveform.").arg(job->path));
            auto peaks =
                std::make_shared<PeakData>(reader->Channels(), reader->SampleRate(), reader->LengthSamples());
            // Publishing before the read lets peaks() return the growing data as soon as the
            // length is known.
            publish(peaks);
            const auto channels = static_cast<std::size_t>(peaks->channels());
            while (!stopped()) {
                const SampleBlock block = reader->ReadSamples(kReadFrames);
                if (block.empty())
                    break;
                peaks->append(block.data(), static_cast<Frames>(block.size() / channels));
            }
            reader->CloseFile();
            // A stopped job neither finishes nor saves, so a partly read source never reaches the
            // cache.
            if (!stopped()) {
                peaks->finish();
                cache.save(job->path, *peaks);
            }
        }
    } catch (const std::exception& e) {
        std::lock_guard lock(job->mutex);
        job->error = errorText(e);
    }
    // Storing idle with release after the peaks or error are set pairs with the acquire loads in
    // idle() and reapFinished(), so a caller that sees idle also sees the final result.
    job->idle.store(true, std::memory_order_release);
}
