/*
 * Runs the work for each block on one worker thread. A mutex-guarded deque of at most kQueued
 * blocks is shared with the caller, and one condition variable wakes both sides. push() waits for
 * room, run() pops a block and does the work with the lock released, and the first exception is
 * kept for the caller. drain() waits until the queue is empty and the worker idle, then stops and
 * joins. Emptied blocks go to m_spare for reuse.
 */
#include "audio/encode/EncodeThread.h"

// m_thread is the last member, so everything run() touches exists before the thread starts.
EncodeThread::EncodeThread(Work work) : m_work(std::move(work)), m_thread([this] { run(); }) {}

EncodeThread::~EncodeThread() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_queue.clear();
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

// Called with the mutex held. Exceptions other than AudioError are rethrown as AudioError with
// their text.
void EncodeThread::rethrow() {
    if (!m_failure)
        return;
    try {
        std::rethrow_exception(m_failure);
    } catch (const AudioError&) {
        throw;
    } catch (const std::exception& e) {
        throw AudioError(errorText(e));
    }
}

void EncodeThread::push(const SampleBlock& block) {
    std::unique_lock lock(m_mutex);
    // A failure also ends the wait, so push() cannot block forever on a queue the worker no longer
    // empties.
    m_changed.wait(lock, [this] { return m_failure || m_queue.size() < kQueued; });
    rethrow();
    SampleBlock copy;
    if (!m_spare.empty()) {
        copy = std::move(m_spare.back());
        m_spare.pop_back();
    }
    copy.assign(block.begin(), block.end());
    m_queue.push_back(std::move(copy));
    lock.unlock();
    m_changed.notify_all();
}

void EncodeThread::drain() {
    {
        std::unique_lock lock(m_mutex);
        // m_busy covers the block the worker has already popped but not finished; an empty queue
        // alone does not mean the work is done.
        m_changed.wait(lock, [this] { return m_failure || (m_queue.empty() && !m_busy); });
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    rethrow();
}

void EncodeThread::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        // An empty queue here means m_stop is set, so the thread ends.
        if (m_queue.empty())
            return;
        SampleBlock block = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        // The lock is released during the work, so push() can queue the next block meanwhile.
        lock.unlock();
        m_changed.notify_all();
        std::exception_ptr failure;
        try {
            m_work(block);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        m_busy = false;
        m_spare.push_back(std::move(block));
        if (failure) {
            m_failure = failure;
            // The waiting blocks are dropped, and the notify wakes a push() or drain() that is
            // waiting so it can rethrow.
            m_queue.clear();
            m_changed.notify_all();
            return;
        }
        m_changed.notify_all();
    }
}
