/*
 * Runs one cut either on the calling thread (run) or on an owned jthread (start); both go through
 * work. work builds three closures over the request. keepGoing joins the atomic cancel flag with
 * an optional external check. resolve turns CutPoints into frames once the rate is known. finish
 * writes tags or turns a late cancel into a throw. It then hands these closures to either the
 * lossless copier or CopySelection. m_report is written by whichever thread ran work, and is read
 * only after run returns or wait joins.
 */
#include "output/CutJob.h"

#include "audio/IAudioFile.h"
#include "audio/IAudioInformation.h"
#include "audio/lossless/LosslessCut.h"
#include "output/CopySelection.h"
#include "output/TagCopy.h"

#include <cmath>

namespace {

// Thrown by the job's own last step when Cancel came after the audio was complete.
struct CancelledAtTheEnd : std::exception {
    const char* what() const noexcept override { return "cancelled"; }
};

} // namespace

// Frame counts and the infinite source end pass through unchanged. Seconds are multiplied by the
// rate and rounded with halves to even, for example 1.5 s at 44100 Hz gives 66150.
double CutPoint::at(int rate) const {
    if (!inSeconds || isSourceEnd())
        return amount;
    return std::nearbyint(amount * rate);
}

CutJob::CutJob(CutRequest request, CutComponents components)
    : m_request(std::move(request)), m_components(components) {}

CutJob::~CutJob() {
    // Cancelling first makes a running worker stop after its current block, so the join does not
    // wait for the whole cut. The worker also uses this object's members, which must outlive it.
    cancel();
    wait();
}

CutReport CutJob::run(const ProgressCallback& progress, const StartedCallback& started,
                      const KeepGoingCallback& keepGoing) {
    m_report = work(progress, started, keepGoing);
    return m_report;
}

void CutJob::start(ProgressCallback progress, std::function<void()> ended) {
    // Joins any earlier worker before its thread object is replaced, so two workers never write
    // m_report at once.
    wait();
    m_worker = std::jthread([this, progress = std::move(progress), ended = std::move(ended)] {
        // The worker gets no started callback and no external check, so only cancel() can stop it.
        m_report = work(progress, {}, {});
        if (ended)
            ended();
    });
}

void CutJob::wait() {
    if (m_worker.joinable())
        m_worker.join();
}

CutReport CutJob::work(const ProgressCallback& progress, const StartedCallback& started,
                       const KeepGoingCallback& alsoKeepGoing) {
    const CutRequest& order = m_request;
    CutReport report;
    QStringList notices;
    try {
        // The combined check reads the atomic flag first, then asks the caller's own callback if
        // one was given.
        const auto keepGoing = [&] { return !m_cancel.load() && (!alsoKeepGoing || alsoKeepGoing()); };
        if (!keepGoing()) {
            report.result = CopyResult::Cancelled;
            return report;
        }
        // begin and end arrive as the 0, 0 placeholders passed below and leave in frames. started
        // sees the resolved range before anything is written.
        const auto resolve = [&](int rate, double& begin, double& end) {
            begin = order.begin.at(rate);
            end = order.end.at(rate);
            if (started)
                started(rate, begin, end);
        };
        // The tags go into the file before it takes the output's place. A lossless copy
        // is still the source's encoding, so its encoder's own fields stay.
        // A Cancel that comes after the last block still keeps nothing: this is the
        // last step before the output takes its place.
        bool cancelledAtTheEnd = false;
        const FinishCallback finish = [&](int handle, const QString& written) {
            if (!keepGoing()) {
                cancelledAtTheEnd = true;
                throw CancelledAtTheEnd();
            }
            if (!order.settings.copyTags || !m_components.tags)
                return;
            TagValues values;
            // The tag values start empty. A lossless copy marks the audio as copied as-is so the
            // source's encoder fields stay.
            WriteTagsInto(*m_components.tags, order.source, handle, written, values,
                          order.lossless ? AudioCarried::CopiedAsIs : AudioCarried::Encoded);
            notices = m_components.tags->WriteNotices();
        };
        CopyReport copied;
        if (order.lossless) {
            copied = lossless::CopyLossless(order.source, order.output, 0, 0, progress, keepGoing, resolve,
                                            finish);
        } else {
            if (!m_components.reader || !m_components.writer)
                throw AudioError(QStringLiteral("The audio component is not available."));
            IAudioFile& writer = *m_components.writer;
            // Settings are applied before the scratch pass and the copy, so both run with the
            // chosen format.
            ApplyOutputSettings(order.settings, writer);
            // A WMA encoder is started once on a scratch file beside the output.
            if (order.settings.format == OutputFormat::Wma)
                WriteScratchFile(*m_components.reader, writer, order.source,
                                 order.output + QStringLiteral("$.wav"));
            copied = CopySelection(*m_components.reader, writer, order.source, order.output, 0, 0, progress,
                                   keepGoing, order.writeFlags, resolve, order.fades, finish);
        }
        report.result = cancelledAtTheEnd ? CopyResult::Cancelled : copied.result;
        report.ErrorText = cancelledAtTheEnd ? QString() : copied.ErrorText;
        // Notices are kept only for a saved output, since a failed or cancelled cut keeps no file
        // for them to describe.
        if (report.result == CopyResult::Saved)
            report.tagNotices = notices;
    } catch (const std::exception& e) {
        report.result = CopyResult::Failed;
        report.ErrorText = errorText(e);
    } catch (...) {
        report.result = CopyResult::Failed;
        report.ErrorText = QStringLiteral("The cut failed.");
    }
    return report;
}
