/*
 * A worker thread started by the constructor sleeps until a request is pending or the object is
 * ending; setSource() and request() only store the newest path and range under the mutex and wake
 * it. The worker copies that request, marks itself busy and reads without the lock, keeping one
 * reader open while the path stays the same. It then publishes the result as a shared, immutable
 * Window, but only if the path has not changed meanwhile, so window() callers keep an old window
 * alive while a newer one replaces it. The destructor waits for the read in progress.
 */
#include "audio/peaks/SampleWindowReader.h"

#include "audio/IAudioFile.h"

#include <algorithm>

SampleWindowReader::SampleWindowReader(ReaderFactory newReader) : m_newReader(std::move(newReader)) {
    // Started in the body, once every member exists, because run() takes m_mutex at once.
    m_thread = std::thread(&SampleWindowReader::run, this);
}

SampleWindowReader::~SampleWindowReader() {
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock so the worker cannot check the flag and then sleep past the notify.
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void SampleWindowReader::setSource(const QString& path) {
    std::lock_guard lock(m_mutex);
    if (path == m_path)
        return;
    m_path = path;
    // A read already under way for the old path is still dropped on its return, since it no longer
    // matches m_path.
    m_pending = false;
    m_window.reset();
}

void SampleWindowReader::request(Frames begin, Frames end) {
    {
        std::lock_guard lock(m_mutex);
        begin = std::max<Frames>(begin, 0);
        // Widened to 64 bits so begin + kMaxFrames cannot wrap; begin -5, end 10 gives [0, 10),
        // and an end before begin gives an empty range.
        end = static_cast<Frames>(
            std::min<std::int64_t>(std::max(end, begin), std::int64_t{begin} + kMaxFrames));
        // Only a request still waiting is skipped; once the worker has taken it, the same range is
        // read again.
        if (m_pending && m_begin == begin && m_end == end)
            return;
        m_begin = begin;
        m_end = end;
        m_pending = true;
    }
    m_wake.notify_all();
}

std::shared_ptr<const SampleWindowReader::Window> SampleWindowReader::window() const {
    std::lock_guard lock(m_mutex);
    return m_window;
}

bool SampleWindowReader::idle() const {
    std::lock_guard lock(m_mutex);
    return !m_pending && !m_busy;
}

void SampleWindowReader::run() {
    std::unique_ptr<IAudioFile> reader;
    QString openPath;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_quit || m_pending; });
        if (m_quit)
            return;
        const QString path = m_path;
        const Frames begin = m_begin;
        const Frames end = m_end;
        // Cleared before unlocking, so a request made during this read sets it again and is served
        // on the next pass.
        m_pending = false;
        m_busy = true;
        lock.unlock();

        auto window = std::make_shared<Window>();
        window->path = path;
        window->begin = begin;
        try {
            if (!reader || openPath != path) {
                if (reader)
                    reader->CloseFile();
                openPath.clear();
                reader = m_newReader ? m_newReader() : nullptr;
                if (!reader)
                    throw AudioError("No reader is available for the waveform.");
                reader->OpenForRead(path, 0, 1);
                if (reader->OpenResult() < 0)
                    throw AudioError("The source cannot be read.");
                openPath = path;
            }
            window->channels = reader->Channels();
            reader->SeekSamples(begin, 3);
            Frames left = end - begin;
            while (left > 0) {
                const SampleBlock block = reader->ReadSamples(left);
                if (block.empty())
                    break;
                window->samples.insert(window->samples.end(), block.begin(), block.end());
                left -= static_cast<Frames>(block.size() / static_cast<std::size_t>(window->channels));
            }
        } catch (...) {
            // An unreadable stretch shows as no samples; the peaks still stand.
            reader.reset();
            openPath.clear();
            window->samples.clear();
        }

        lock.lock();
        m_busy = false;
        // An empty window for the current path still replaces the last one.
        if (m_path == path)
            m_window = std::move(window);
    }
}
