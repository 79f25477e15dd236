#pragma once

#include "audio/AudioTypes.h"
#include "audio/CopyReport.h"
#include "options/core/OutputSettings.h"
#include "output/EdgeFade.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <limits>
#include <thread>

class IAudioFile;
class IAudioInformation;

// One end of a cut's range: frames, or seconds counted at the source's rate, or the
// source's own end, whatever its length.
struct CutPoint {
    double amount = 0;
    bool inSeconds = false;

    static CutPoint frames(double count) { return {count, false}; }
    static CutPoint seconds(double s) { return {s, true}; }
    static CutPoint sourceEnd() { return {std::numeric_limits<double>::infinity(), false}; }
    bool isSourceEnd() const { return amount == std::numeric_limits<double>::infinity(); }
    // The frame at `rate`: seconds rounded with halves to even; the source's end stays
    // infinite (the copy reads it as the source's length).
    double at(int rate) const;
};

// Everything one cut needs, fixed when it starts: a plain value.
struct CutRequest {
    QString source;
    QString output;
    // The frames [begin, end) of the source.
    CutPoint begin = CutPoint::frames(0);
    CutPoint end = CutPoint::sourceEnd();
    // A copy of the source's own data (MP3, OGG Vorbis or WAV) instead of encoding it:
    // no settings, no fades, and the source's tags carried as they are.
    bool lossless = false;
    // The settings of the output's format (settings.format), and whether the source's
    // tags are carried over (settings.copyTags).
    OutputSettings settings;
    // OpenForWrite's flags: kWriteByName takes the format from the output's extension.
    int writeFlags = 0;
    FadeRequest fades;
};

// How a cut ended: Saved, Cancelled (nothing kept) or Failed (ErrorText says why, in
// words for the user; nothing kept), and what of the source's tags the output could not
// take.
struct CutReport : CopyReport {
    QStringList tagNotices;
};

// The components a cut works with, owned by the caller and used only by the cut while it
// runs. The reader and the writer are needed unless the cut is lossless; without `tags`
// no tags are written.
struct CutComponents {
    IAudioFile* reader = nullptr;
    IAudioFile* writer = nullptr;
    IAudioInformation* tags = nullptr;
};

// One cut, the same for the window and the command line. It gives the writer the
// request's settings, makes the scratch pass a WMA output needs first, copies the range
// (encoding it, or copying the source's own data), writes the tags into the finished
// file before it takes the output's place, and reports. The output is written to a
// temporary file beside it and renamed over it only when complete: a cut that fails or
// is cancelled leaves nothing of its output behind. A range that ends past the source
// is refused, naming the source's length, for every kind of cut.
//
// Threads: run() works on the calling thread, start() on a worker of the job's own;
// the progress and the end are reported on the thread that works. cancel() may come
// from any thread; the cut stops after the block it is copying. The destructor cancels
// a cut that still runs and waits for it.
class CutJob {
public:
    // Called once the source is open, with its rate and the range in frames (the end
    // infinite for the source's end), before anything is written.
    using StartedCallback = std::function<void(int rate, double begin, double end)>;

    CutJob(CutRequest request, CutComponents components);
    ~CutJob();
    CutJob(const CutJob&) = delete;
    CutJob& operator=(const CutJob&) = delete;

    const CutRequest& request() const { return m_request; }

    // `keepGoing`, when given, is asked along with the job's own flag after every block
    // (a command line's signals).
    CutReport run(const ProgressCallback& progress = {}, const StartedCallback& started = {},
                  const KeepGoingCallback& keepGoing = {});

    // Runs the cut on a worker; `ended` is called there once the report is ready.
    void start(ProgressCallback progress, std::function<void()> ended);
    // Waits for the worker of start(); the report is then ready.
    void wait();
    // The report of the last run, once it has ended.
    const CutReport& report() const { return m_report; }

    void cancel() { m_cancel = true; }
    bool cancelRequested() const { return m_cancel.load(); }

private:
    CutReport work(const ProgressCallback& progress, const StartedCallback& started,
                   const KeepGoingCallback& alsoKeepGoing);

    CutRequest m_request;
    CutComponents m_components;
    std::atomic<bool> m_cancel{false};
    CutReport m_report;
    std::jthread m_worker;
};
