#pragma once

#include "audio/AudioTypes.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Hands sample blocks to a thread of its own, so that converting and encoding one
// block goes on while the caller reads the next. The caller sees one thread: push()
// and drain() are called from it alone and rethrow, as AudioError, what the work
// threw; after a failure the remaining blocks are dropped. At most a few blocks wait,
// so memory does not grow with the length of the output.
class EncodeThread {
public:
    using Work = std::function<void(const SampleBlock&)>;

    explicit EncodeThread(Work work);
    // Stops without doing the blocks still waiting.
    ~EncodeThread();
    EncodeThread(const EncodeThread&) = delete;
    EncodeThread& operator=(const EncodeThread&) = delete;

    // Queues a copy of the block; waits while the queue is full.
    void push(const SampleBlock& block);
    // Waits until every queued block is done and ends the thread.
    void drain();

private:
    void run();
    void rethrow();

    static constexpr std::size_t kQueued = 3;

    Work m_work;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<SampleBlock> m_queue;
    std::vector<SampleBlock> m_spare; // emptied blocks, reused to spare allocations
    std::exception_ptr m_failure;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};
