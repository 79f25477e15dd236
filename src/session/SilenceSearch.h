#pragma once

#include "audio/AudioTypes.h"
#include "parts/Silence.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class IAudioFile;

// "Find silences…": the parts a recording falls into at its silences, found on a worker
// of its own that reads the source once from start to end (a reader of its own) with
// the rule of `split --silence`. The window reads percent() and finished() when it
// likes; nothing calls back into it but `ended`, on the worker. The destructor cancels a
// search that still runs and waits for it.
class SilenceSearch {
public:
    // The rule in the units a user gives it: dBFS and seconds. The defaults are split's.
    struct Rule {
        double db = -50;
        double minSilence = 2;
        double minPart = 10;
    };

    SilenceSearch(std::function<std::unique_ptr<IAudioFile>()> newReader, QString source, Rule rule);
    ~SilenceSearch();
    SilenceSearch(const SilenceSearch&) = delete;
    SilenceSearch& operator=(const SilenceSearch&) = delete;

    void start(std::function<void()> ended = {});
    void wait();
    void cancel() { m_cancel = true; }
    bool finished() const { return m_finished.load(); }
    int percent() const { return m_percent.load(); }
    // Once finished: the parts proposed (empty when cancelled or failed), and why it failed.
    const std::vector<parts::Part>& proposals() const { return m_proposals; }
    const QString& error() const { return m_error; }
    bool cancelled() const { return m_cancel.load(); }

    // The search on the calling thread (what start() runs).
    void run();

private:
    std::function<std::unique_ptr<IAudioFile>()> m_newReader;
    QString m_source;
    Rule m_rule;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_finished{false};
    std::atomic<int> m_percent{0};
    std::vector<parts::Part> m_proposals;
    QString m_error;
    std::jthread m_worker;
};
