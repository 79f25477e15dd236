/*
 * Copies a frame range of a source into an output file through two IAudioFile instances. Every
 * failure is turned into a CopyReport with user-facing error text rather than an escaping
 * exception. CopySelection runs in a fixed order: validate the paths, open the source, learn its
 * rate, resolve the range, then create the temporary output and open the writer on its handle. It
 * then loops over one-second blocks, applying fades and reporting progress. Finally it closes both
 * files, runs the finish callback and commits the temporary output. The letGo lambda is the shared
 * cleanup for the cancel path and the error path. WriteScratchFile reuses openSource for a short
 * throwaway pass.
 */
#include "output/CopySelection.h"

#include "audio/AudioTypes.h"
#include "audio/IAudioFile.h"
#include "audio/OutputPaths.h"
#include "settings/core/ClockText.h"
#include "settings/core/Step.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

namespace {

using sondavo::paths::removeFile;
using sondavo::paths::sameFile;
using sondavo::paths::TemporaryOutput;

QString name(const QString& path) {
    return sondavo::paths::fileNameOf(path);
}

// The reader reports a failed open only through OpenResult; its next call that needs
// the file throws the reason, and failing that we say it in our own words.
void openSource(IAudioFile& reader, const QString& sourcePath) {
    // A failed open does not throw, so OpenResult is the only signal checked here.
    reader.OpenForRead(sourcePath, 0, 1);
    if (reader.OpenResult() >= 0)
        return;
    try {
        // Touching the file makes the reader throw its own reason if it has one. Any AudioError is
        // rethrown unchanged. Other exceptions are swallowed so the checks below can word the
        // message instead.
        reader.SeekSamples(0, 3);
    } catch (const AudioError&) {
        throw;
    } catch (...) {
    }
    const QFileInfo info(sourcePath);
    if (!info.exists())
        throw AudioError(QStringLiteral("Cannot open '%1': %2").arg(name(sourcePath), missingFileText()));
    if (!info.isReadable())
        throw AudioError(QStringLiteral("Cannot open '%1': Permission denied").arg(name(sourcePath)));
    throw AudioError(QStringLiteral("Cannot open '%1': not an audio file").arg(name(sourcePath)));
}

// Halves go to the even neighbour.
Frames toFrame(double position) {
    if (!std::isfinite(position))
        return 0;
    // Under the default rounding mode nearbyint sends halves to the even neighbour, so 2.5 gives 2
    // and 3.5 gives 4. The clamp keeps the double inside the range of Frames before the cast.
    // Non-finite input maps to 0, which is why an infinite SelEnd is tested before it ever reaches
    // here.
    return static_cast<Frames>(std::nearbyint(std::clamp(position, -1e15, 1e15)));
}

// "441000 frames (00:00:10)".
QString framesText(Frames frames, int rate) {
    return QStringLiteral("%1 frames (%2)")
        .arg(frames)
        .arg(SecondsText(static_cast<double>(frames) / static_cast<double>(rate)));
}

} // namespace

CopyReport CopySelection(IAudioFile& reader, IAudioFile& writer, const QString& sourcePath,
                         const QString& outputPath, double SelBegin, double SelEnd,
                         const ProgressCallback& progress, const KeepGoingCallback& keepGoing,
                         int outputFormat, const SelectionResolver& resolve, const FadeRequest& fades,
                         const FinishCallback& finish) {
    CopyReport report;
    std::optional<TemporaryOutput> temporary; // the file being written
    QString temporaryName;
    bool readerOpen = false, writerOpen = false;
    // Closes only what is still marked open, then drops the uncommitted temporary output. Clearing
    // the flags makes a second call do nothing.
    const auto letGo = [&] {
        if (writerOpen)
            Step([&] { writer.CloseFile(); });
        if (readerOpen)
            Step([&] { reader.CloseFile(); });
        writerOpen = readerOpen = false;
        temporary.reset();
    };
    try {
        if (outputPath.isEmpty())
            throw AudioError("No output file was chosen");
        if (sameFile(sourcePath, outputPath))
            throw AudioError(
                QStringLiteral("Cannot write '%1': it is the source file itself").arg(name(outputPath)));
        // An infinite end means the source's length, which is not known until the source is open.
        const bool toTheEnd = SelEnd == std::numeric_limits<double>::infinity();
        if (!resolve && !toTheEnd && toFrame(SelEnd) <= std::max<Frames>(toFrame(SelBegin), 0))
            throw AudioError("The selection is empty");

        openSource(reader, sourcePath);
        readerOpen = true;
        const int rate = reader.SampleRate();
        const int channels = reader.Channels();
        const int frameSize = reader.FrameSize();
        if (rate <= 0 || channels <= 0 || frameSize <= 0)
            throw AudioError(QStringLiteral("Cannot open '%1': not an audio file").arg(name(sourcePath)));
        // The resolver overwrites SelBegin and SelEnd in frames once the rate is known, so callers
        // can pass placeholders such as 0 and 0.
        if (resolve)
            resolve(rate, SelBegin, SelEnd);
        const Frames length = reader.LengthSamples();
        // A negative begin is clamped to frame 0, while an end past the length is refused just
        // below.
        const Frames begin = std::max<Frames>(toFrame(SelBegin), 0);
        const Frames end = SelEnd == std::numeric_limits<double>::infinity() ? length : toFrame(SelEnd);
        // A shorter file than asked for is not what the user chose to cut.
        if (end > length)
            throw AudioError(QStringLiteral("Cannot cut '%1' up to frame %2: it ends after %3")
                                 .arg(name(sourcePath))
                                 .arg(end)
                                 .arg(framesText(length, rate)));
        if (end <= begin)
            throw AudioError("The selection is empty");
        // Built before the output exists, so a fade longer than end - begin fails without leaving
        // a file. frameSize is passed as the per-frame element count that EdgeFade divides block
        // sizes by.
        EdgeFade fade = EdgeFade::ForSelection(fades, end - begin, rate, frameSize);

        // Refused before the temporary file is created, so a folder or device at the output name
        // causes no writing at all.
        sondavo::paths::refuseSpecialTarget(outputPath);
        temporary.emplace(outputPath);
        temporaryName = name(temporary->path());

        // The writer reaches the temporary file only through its open handle. The path is passed
        // as well, for the format flags to read.
        writer.OpenForWriteTo(temporary->handle(), temporary->path(), outputFormat);
        writerOpen = true;
        writer.SetPcmFormat(rate, channels);

        // Mode 3 is the same seek mode openSource uses. A seek that lands anywhere but begin would
        // shift the whole cut, so it fails.
        const Frames reached = reader.SeekSamples(begin, 3);
        if (reached != begin)
            throw AudioError(
                QStringLiteral("Cannot read '%1' from frame %2").arg(name(sourcePath)).arg(begin));

        Frames position = begin;
        while (position < end) {
            // At most one second of frames per read. For example, at 44100 Hz with 100000 frames
            // left this asks for 44100, and with 30000 left it asks for 30000.
            const Frames want = std::min<Frames>(rate, end - position);
            SampleBlock block = reader.ReadSamples(want);
            auto frames = static_cast<Frames>(block.size()) / frameSize;
            // The file was damaged or cut short after it was opened, or a decoder gave
            // up inside it: what was copied is not the selection.
            if (frames == 0)
                throw AudioError(
                    QStringLiteral("Cannot read '%1': its audio ends after %2, not %3 as it said")
                        .arg(name(sourcePath), framesText(position, rate), framesText(length, rate)));
            // A reader that returns more frames than asked is truncated so the copy never runs
            // past end. This also keeps the fade's position count exact.
            if (frames > want) {
                block.resize(static_cast<std::size_t>(want) * static_cast<std::size_t>(frameSize));
                frames = want;
            }
            fade.Apply(block);
            writer.WriteSamples(block);
            position += frames;
            // The percent is measured against the selection, not the file. For example, begin 0
            // and end 88200 give 50 after the first 44100-frame block and exactly 100 after the
            // last block.
            const int percent = static_cast<int>(std::nearbyint(static_cast<double>(position - begin) *
                                                                100.0 / static_cast<double>(end - begin)));
            if (progress)
                progress(percent);
            // Checked after each block has been written, so a cancel loses at most one block of
            // work. letGo then discards the partial output.
            if (keepGoing && !keepGoing()) {
                letGo();
                report.result = CopyResult::Cancelled;
                return report;
            }
        }

        // Each flag is cleared before its close, so a close that throws is not repeated by letGo
        // in the error path.
        writerOpen = false;
        writer.CloseFile();
        readerOpen = false;
        reader.CloseFile();
        // The tags are written while the file still has its temporary name. If finish throws,
        // control falls to the catch and the copy fails with nothing committed.
        if (finish)
            finish(temporary->handle(), temporary->path());
        // Renames the finished file over the output name. Before this point an existing file at
        // that name is untouched.
        temporary->commit();
        temporary.reset();
        report.result = CopyResult::Saved;
        return report;
    } catch (const std::exception& e) {
        report.ErrorText = errorText(e);
    } catch (...) {
        report.ErrorText = QStringLiteral("The copy failed for an unknown reason");
    }
    // Errors about the temporary file are about the output as far as the user knows.
    if (!temporaryName.isEmpty())
        report.ErrorText.replace(temporaryName, name(outputPath));
    letGo();
    report.result = CopyResult::Failed;
    return report;
}

bool WriteScratchFile(IAudioFile& reader, IAudioFile& writer, const QString& sourcePath,
                      const QString& scratchPath) {
    const QFileInfo info(scratchPath);
    // A dangling symlink reports exists() as false, hence the separate isSymLink test. In either
    // case the path is left untouched.
    if (info.exists() || info.isSymLink())
        return false;
    {
        QFile f(scratchPath);
        // NewOnly creates the file exclusively, failing if something appeared since the check. The
        // QFile closes at the end of the scope, leaving an empty file for the writer to open.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return false;
    }
    bool readerOpen = false, writerOpen = false;
    // Step's result becomes the return value. The flags record how far the lambda got before any
    // throw, so the cleanup below closes only what was opened.
    const bool ran = Step([&] {
        openSource(reader, sourcePath);
        readerOpen = true;
        writer.OpenForWrite(scratchPath, 0);
        writerOpen = true;
        writer.SetPcmFormat(reader.SampleRate(), reader.Channels());
        const SampleBlock block =
            reader.ReadSamples(static_cast<Frames>(reader.SampleRate()) * reader.Channels());
        if (!block.empty())
            writer.WriteSamples(block);
        writerOpen = false;
        writer.CloseFile();
        readerOpen = false;
        reader.CloseFile();
    });
    if (writerOpen)
        Step([&] { writer.CloseFile(); });
    if (readerOpen)
        Step([&] { reader.CloseFile(); });
    // The scratch file is deleted whether or not the pass succeeded.
    removeFile(scratchPath);
    return ran;
}
