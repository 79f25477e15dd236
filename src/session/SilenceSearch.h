#pragma once

#include "audio/AudioTypes.h"
#include "audio/peaks/PeakData.h"
#include "parts/Silence.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class IAudioFile;

// "Find silences…": the parts a recording falls into at its silences, found on a worker
// of its own (with a reader of its own) by the rule of `split --silence`, and the same
// parts split finds. Given the waveform's peaks of the source, it reads them where they
// settle the question (a stretch quiet throughout, or a stretch too short between loud
// samples to hold a silence) and decodes the exact samples only around the places a
// silence may begin or end, and past what the peaks cover; without peaks it decodes the
// source from start to end. The window reads percent() and finished() when it likes;
// nothing calls back into it but `ended`, on the worker. The destructor cancels a
// search that still runs and waits for it.
class SilenceSearch {
public:
    // The rule in the units a user gives it: dBFS and seconds. The defaults are split's.
    struct Rule {
        double db = -50;
        double minSilence = 2;
        double minPart = 10;
    };

    SilenceSearch(std::function<std::unique_ptr<IAudioFile>()> newReader, QString source, Rule rule,
                  std::shared_ptr<const PeakData> peaks = {});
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
    // Once finished: the frames decoded to find them.
    Frames framesDecoded() const { return m_decoded; }

    // The search on the calling thread (what start() runs).
    void run();

private:
    struct Found;
    // The whole source decoded; and the peaks read, with samples decoded where they
    // cannot tell (false when a read came up short, for the whole decode to say why).
    void searchDecoding(IAudioFile& reader, Found& found);
    // Feeds [begin, end) from where the reader stands; returns where it stopped (short of
    // `end` when the audio ended or the search was cancelled).
    Frames decode(IAudioFile& reader, Found& found, Frames begin, Frames end);
    bool searchWithPeaks(IAudioFile& reader, Found& found);

    std::function<std::unique_ptr<IAudioFile>()> m_newReader;
    QString m_source;
    Rule m_rule;
    std::shared_ptr<const PeakData> m_peaks;
    Frames m_decoded = 0;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_finished{false};
    std::atomic<int> m_percent{0};
    std::vector<parts::Part> m_proposals;
    QString m_error;
    std::jthread m_worker;
};
