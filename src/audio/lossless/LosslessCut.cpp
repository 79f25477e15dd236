/*
 * Copies a selection of an MP3, Ogg Vorbis or WAV source without re-encoding it, and supplies the
 * file-reading pieces that the format copies share. SourceFile reads the source under a lock, and
 * SourceWindow keeps one buffer of it for parsing. kindOf tells the format from the first bytes
 * and picks the matching FormatCopy. LosslessSource opens and checks a source once, against the
 * program's decoder, and then serves any number of copies. Each copy turns the selection into
 * frames, writes through an OutputTarget into a temporary file, reads the result back with the
 * decoder, runs `finish` and only then renames the file over the target.
 */
#include "audio/lossless/LosslessCut.h"

#include "audio/OutputPaths.h"
#include "audio/decode/Decoder.h"
#include "audio/encode/OutputFile.h"
#include "audio/lossless/LosslessFormats.h"
#include "audio/tags/FormatProbe.h"
#include "settings/core/ClockText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

namespace lossless {

// The English locale groups the thousands, so 44100 gives "44,100 Hz".
QString rateText(int rate) {
    return QLocale(QLocale::English).toString(rate) + QStringLiteral(" Hz");
}

QString channelsText(int channels) {
    if (channels == 1)
        return QStringLiteral("Mono");
    if (channels == 2)
        return QStringLiteral("Stereo");
    return QStringLiteral("%1 channels").arg(channels);
}

namespace {
// A function-local static, so the one hook, shared by every SourceFile in the process, exists
// before its first use; it stays empty until a test sets it.
std::function<void(std::int64_t)>& readHook() {
    static std::function<void(std::int64_t)> hook;
    return hook;
}
} // namespace

void SetReadHookForTests(std::function<void(std::int64_t offset)> hook) {
    readHook() = std::move(hook);
}

// Existence and kind are checked before the open so that each case gets its own message; a
// zero-length file counts as not audio.
SourceFile::SourceFile(const QString& path) : m_path(path), m_name(QFileInfo(path).fileName()), m_file(path) {
    const QFileInfo info(path);
    if (!info.exists())
        throw AudioError(QStringLiteral("Cannot open '%1': there is no such file").arg(m_name));
    if (!info.isFile())
        throw AudioError(QStringLiteral("Cannot open '%1': not an audio file").arg(m_name));
    if (!m_file.open(QIODevice::ReadOnly))
        throw AudioError(QStringLiteral("Cannot open '%1': %2").arg(m_name, m_file.errorString()));
    m_size = m_file.size();
    if (m_size <= 0)
        throw AudioError(QStringLiteral("Cannot open '%1': not an audio file").arg(m_name));
}

// The seek and the read happen under one lock because the QFile keeps a single position for every
// thread; the loop takes short reads until the file ends (n == 0), so fewer than `size` bytes come
// back only at the end.
std::int64_t SourceFile::readAt(std::int64_t offset, void* buffer, std::int64_t size) const {
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_file.seek(offset))
        throw AudioError(QStringLiteral("Cannot read '%1': %2").arg(m_name, m_file.errorString()));
    std::int64_t got = 0;
    while (got < size) {
        const qint64 n = m_file.read(static_cast<char*>(buffer) + got, size - got);
        if (n < 0)
            throw AudioError(QStringLiteral("Cannot read '%1': %2").arg(m_name, m_file.errorString()));
        if (n == 0)
            break;
        got += n;
    }
    // The hook runs after the lock is released, so a hook may itself read the source without
    // deadlocking on the non-recursive mutex.
    lock.unlock();
    if (readHook())
        readHook()(offset);
    return got;
}

void SourceFile::readExactly(std::int64_t offset, void* buffer, std::int64_t size) const {
    if (readAt(offset, buffer, size) != size)
        throw AudioError(
            QStringLiteral("Cannot read '%1': it changed while it was copied (it ends sooner than it did)")
                .arg(m_name));
}

SourceWindow::SourceWindow(const SourceFile& file, std::int64_t window) : m_file(file), m_window(window) {}

// Reloads whenever the asked range is not wholly inside the held bytes, starting the new window at
// `offset`: with a 1 MiB window, at(0, 4) loads [0, 1 MiB), and at(1 MiB - 2, 4) reloads from 1
// MiB - 2.
const std::uint8_t* SourceWindow::at(std::int64_t offset, std::int64_t need) {
    if (offset < 0 || need > m_window || offset + need > m_file.size())
        return nullptr;
    if (offset < m_start || offset + need > m_start + m_held) {
        m_bytes.resize(static_cast<std::size_t>(m_window));
        m_start = offset;
        m_held = m_file.readAt(offset, m_bytes.data(), std::min(m_window, m_file.size() - offset));
        // Fewer bytes than asked come back when the file shrank after it was opened, since the
        // bound above uses the size from the open.
        if (need > m_held)
            return nullptr;
    }
    return m_bytes.data() + (offset - m_start);
}

namespace {

using sondavo::paths::sameFile;

QString fileName(const QString& path) {
    return sondavo::paths::fileNameOf(path);
}

SourceKind kindOf(const SourceFile& source) {
    // Zero-filled, so the comparisons on a file shorter than 40 bytes see zeros; 40 bytes reach
    // Wave64's second identifier at offset 24.
    std::uint8_t d[40] = {};
    const std::int64_t n = source.readAt(0, d, sizeof d);
    if (n >= 12 && (std::memcmp(d, "RIFF", 4) == 0 || std::memcmp(d, "RF64", 4) == 0) &&
        std::memcmp(d + 8, "WAVE", 4) == 0)
        return SourceKind::Wav;
    // Sony Wave64: a GUID whose first four bytes spell "riff", then "wave"'s.
    if (n >= 40 && std::memcmp(d, "riff", 4) == 0 && std::memcmp(d + 24, "wave", 4) == 0)
        return SourceKind::Wav;
    // The Vorbis identification packet starts at byte 28 when the first Ogg page has a one-entry
    // segment table.
    if (n >= 35 && std::memcmp(d, "OggS", 4) == 0 && std::memcmp(d + 28, "\x01vorbis", 7) == 0)
        return SourceKind::OggVorbis;
    if (n >= 3 && std::memcmp(d, "ID3", 3) == 0)
        return SourceKind::Mp3;
    // The mask keeps the three low sync bits and the two layer bits; 0xE2 needs the layer field to
    // be 01, Layer III, whatever the version bits say.
    if (n >= 4 && d[0] == 0xFF && (d[1] & 0xE6) == 0xE2) // an MPEG audio Layer III header
        return SourceKind::Mp3;
    // Junk in front of the first frame.
    const auto probed = tags::ProbeFormat(source.path(), false);
    if (probed && probed->container == tags::Container::Mpeg)
        return SourceKind::Mp3;
    return SourceKind::None;
}

// What the program calls a format it cannot copy.
QString formatName(const QString& path) {
    const auto probed = tags::ProbeFormat(path, false);
    if (probed) {
        switch (probed->container) {
        case tags::Container::Asf:
            return QStringLiteral("WMA");
        case tags::Container::Flac:
        case tags::Container::OggFlac:
            return QStringLiteral("FLAC");
        case tags::Container::OggOpus:
            return QStringLiteral("Opus");
        case tags::Container::OggSpeex:
            return QStringLiteral("Speex");
        case tags::Container::Mp4:
            return QStringLiteral("M4A");
        case tags::Container::Aiff:
            return QStringLiteral("AIFF");
        default:
            break;
        }
    }
    // Falls back to the upper-cased suffix, or "These" for a file without one, so the message
    // reads "These sources cannot be copied losslessly…".
    const QString suffix = QFileInfo(path).suffix().toUpper();
    return suffix.isEmpty() ? QStringLiteral("These") : suffix;
}

QString cannotCopy(const QString& format) {
    return QStringLiteral("%1 sources cannot be copied losslessly; choose a format to re-encode").arg(format);
}

// Gives nullptr only for None, which every caller rejects before calling.
std::unique_ptr<FormatCopy> openFormat(SourceKind kind, const SourceFile& source) {
    switch (kind) {
    case SourceKind::Mp3:
        return OpenMp3(source);
    case SourceKind::OggVorbis:
        return OpenOggVorbis(source);
    case SourceKind::Wav:
        return OpenWav(source);
    case SourceKind::None:
        break;
    }
    return nullptr;
}

QString extensionOf(SourceKind kind) {
    switch (kind) {
    case SourceKind::Mp3:
        return QStringLiteral("mp3");
    case SourceKind::OggVorbis:
        return QStringLiteral("ogg");
    case SourceKind::Wav:
        return QStringLiteral("wav");
    case SourceKind::None:
        break;
    }
    return {};
}

// The output being written: a temporary file, reached through its open handle, that
// is removed unless commit() renamed it over the target.
class OutputTarget final : public CopySink {
public:
    // The callbacks are held by reference, so the caller's callbacks must outlive the target; in
    // copy() they are the caller's own arguments.
    OutputTarget(const QString& target, const ProgressCallback& progress, const KeepGoingCallback& keepGoing)
        : m_temporary(target), m_progress(progress), m_keepGoing(keepGoing) {
        m_file.emplace(m_temporary.handle(), m_temporary.path());
    }
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;

    void write(const void* data, std::size_t size) override { m_file->write(data, size); }
    void patch(std::int64_t offset, const void* data, std::size_t size) override {
        m_file->patch(offset, data, size);
    }
    void advance(std::int64_t done, std::int64_t total) override {
        // Rounds down, so done 1 of total 3 gives 33; a total of 0 or less counts as finished.
        const int percent =
            total <= 0
                ? 100
                : static_cast<int>(std::clamp<double>(
                      std::floor(static_cast<double>(done) * 100.0 / static_cast<double>(total)), 0, 100));
        if (percent != m_percent) {
            m_percent = percent;
            // 100 is never reported here: copy() reports it only once the file is committed.
            if (m_progress && percent < 100)
                m_progress(percent);
        }
        // Cancellation is checked on every call, even when the percentage has not changed.
        if (m_keepGoing && !m_keepGoing())
            throw CopyCancelled{};
    }

    // Completes the audio; commit() then puts the file in its place.
    void close() {
        // Resetting the optional makes a second close() do nothing, as when commit() follows an
        // explicit close().
        if (m_file) {
            m_file->close();
            m_file.reset();
        }
    }
    const QString& path() const { return m_temporary.path(); }
    int handle() const { return m_temporary.handle(); }

    void commit() {
        close();
        m_temporary.commit();
    }

private:
    sondavo::paths::TemporaryOutput m_temporary;
    // Declared after m_temporary, so it is destroyed first and the output is closed before the
    // temporary file goes.
    std::optional<OutputFile> m_file;
    const ProgressCallback& m_progress;
    const KeepGoingCallback& m_keepGoing;
    int m_percent = -1;
};

// Halves go to the even neighbour; an endless position is the source's end.
std::int64_t toFrame(double position, std::int64_t end) {
    // NaN becomes frame 0 and +infinity the end; -infinity clamps to -1e15, which callers then
    // raise to 0.
    if (std::isnan(position))
        return 0;
    if (position == std::numeric_limits<double>::infinity())
        return end;
    // The default rounding mode sends halves to the even neighbour (2.5 gives 2, 3.5 gives 4); the
    // clamp keeps the value within range for the cast.
    return static_cast<std::int64_t>(std::nearbyint(std::clamp(position, -1e15, 1e15)));
}

// "441000 frames (00:00:10)".
QString framesText(std::int64_t frames, int rate) {
    return QStringLiteral("%1 frames (%2)")
        .arg(frames)
        .arg(SecondsText(static_cast<double>(frames) / static_cast<double>(std::max(rate, 1))));
}

// The copy knows the source's frames from its own reading of the stream; it is only
// exact when that agrees with what the program's reader, and so every other view of
// the file, makes of it. A damaged, truncated or joined stream can differ.
void checkAgreesWithReader(const FormatCopy& format, const SourceFile& source) {
    const auto reader = sondavo::decode::openDecoder(source.path());
    // Only the length in frames and the rate are compared; any difference refuses the source.
    if (reader->length() != format.length() || reader->sampleRate() != format.rate())
        throw AudioError(QStringLiteral("'%1' cannot be copied losslessly: its stream is damaged or joined "
                                        "from several (%2 as it plays, %3 as its frames read); choose a "
                                        "format to re-encode")
                             .arg(source.name(), framesText(reader->length(), reader->sampleRate()),
                                  framesText(format.length(), format.rate())));
}

// The finished copy is read back by the program's reader before it replaces anything:
// a copy that would not play as exactly the selection is never saved.
void checkCopy(const QString& copyPath, std::int64_t frames, int rate, const QString& sourceName) {
    std::int64_t got = -1;
    int gotRate = 0;
    try {
        const auto reader = sondavo::decode::openDecoder(copyPath);
        got = reader->length();
        gotRate = reader->sampleRate();
    } catch (const AudioError&) {
        // A copy the decoder cannot open fails the same way as one of the wrong length; exceptions
        // other than AudioError pass through.
        got = -1;
    }
    if (got != frames || gotRate != rate)
        throw AudioError(
            QStringLiteral("The copy of '%1' did not come out exact; choose a format to re-encode")
                .arg(sourceName));
}

} // namespace

SourceCheck CheckSource(const QString& path, bool describe) {
    SourceCheck check;
    try {
        const SourceFile source(path);
        const SourceKind kind = kindOf(source);
        if (kind == SourceKind::None) {
            check.summary = cannotCopy(formatName(path));
            return check;
        }
        check.kind = kind;
        check.extension = extensionOf(kind);
        // Without `describe` no FormatCopy is opened, so the summary stays empty and a later copy
        // may still refuse the source.
        if (!describe)
            return check;
        const auto format = openFormat(kind, source);
        check.summary = format->description() + QStringLiteral(": copied, no re-encoding");
    } catch (const AudioError& e) {
        // Any failure leaves kind None (canCopy() false), with the error's text as the summary.
        check = SourceCheck{};
        check.summary = e.description();
    }
    return check;
}

struct LosslessSource::State {
    // Shared by the handles of share(); the format's copies refer to it.
    std::shared_ptr<const SourceFile> file;
    std::unique_ptr<FormatCopy> format;
};

LosslessSource::LosslessSource(const QString& path) : m_state(std::make_unique<State>()) {
    // The file is created before the format, which keeps a reference to it; State declares
    // `format` after `file`, so the format is destroyed first.
    m_state->file = std::make_shared<const SourceFile>(path);
    const SourceKind kind = kindOf(*m_state->file);
    if (kind == SourceKind::None)
        throw AudioError(cannotCopy(formatName(path)));
    m_state->format = openFormat(kind, *m_state->file);
    checkAgreesWithReader(*m_state->format, *m_state->file);
}

LosslessSource::LosslessSource(std::unique_ptr<State> state) : m_state(std::move(state)) {}

LosslessSource::~LosslessSource() = default;
LosslessSource::LosslessSource(LosslessSource&&) noexcept = default;
LosslessSource& LosslessSource::operator=(LosslessSource&&) noexcept = default;

LosslessSource LosslessSource::share() const {
    // The new handle shares the open file and clones the format's examination instead of repeating
    // it.
    auto state = std::make_unique<State>();
    state->file = m_state->file;
    state->format = m_state->format->clone();
    return LosslessSource(std::move(state));
}

int LosslessSource::rate() const {
    return m_state->format->rate();
}

std::int64_t LosslessSource::length() const {
    return m_state->format->length();
}

CopyReport LosslessSource::copy(const QString& outputPath, double SelBegin, double SelEnd,
                                const ProgressCallback& progress, const KeepGoingCallback& keepGoing,
                                const SelectionResolver& resolve, const FinishCallback& finish) const {
    CopyReport report;
    QString temporary;
    const SourceFile& source = *m_state->file;
    const FormatCopy& format = *m_state->format;
    try {
        if (outputPath.isEmpty())
            throw AudioError("No output file was chosen");
        if (sameFile(source.path(), outputPath))
            throw AudioError(
                QStringLiteral("Cannot write '%1': it is the source file itself").arg(fileName(outputPath)));
        if (resolve)
            resolve(format.rate(), SelBegin, SelEnd);
        const std::int64_t length = format.length();
        // For a source of 441000 frames, SelBegin 0 and an infinite SelEnd give frames [0,
        // 441000); SelEnd 441001 is refused below.
        const std::int64_t begin = std::max<std::int64_t>(toFrame(SelBegin, length), 0);
        const std::int64_t end = toFrame(SelEnd, length);
        // A shorter file than asked for is not what the user chose to cut.
        if (end > length)
            throw AudioError(QStringLiteral("Cannot cut '%1' up to frame %2: it ends after %3")
                                 .arg(source.name())
                                 .arg(end)
                                 .arg(framesText(length, format.rate())));
        if (end <= begin)
            throw AudioError("The selection is empty");
        // The target is vetted and format.check() plans the cut before OutputTarget creates
        // anything, so a refusal leaves no file.
        sondavo::paths::refuseSpecialTarget(outputPath);
        format.check(begin, end);

        OutputTarget target(outputPath, progress, keepGoing);
        // Kept so that an error raised from here on, which names the temporary file, can be
        // reworded to name the chosen output.
        temporary = target.path();
        try {
            format.copy(begin, end, target);
        } catch (const CopyCancelled&) {
            // Returning here destroys the target without commit(), so the temporary file is not
            // kept.
            report.result = CopyResult::Cancelled;
            return report;
        }
        // Closed first so that the read-back sees the complete audio; `finish` (the tags) runs
        // after the check and before the rename.
        target.close();
        checkCopy(target.path(), end - begin, format.rate(), source.name());
        if (finish)
            finish(target.handle(), target.path());
        target.commit();
        if (progress)
            progress(100);
        report.result = CopyResult::Saved;
        return report;
    } catch (const std::exception& e) {
        report.ErrorText = errorText(e);
    } catch (...) {
        report.ErrorText = QStringLiteral("The copy failed for an unknown reason");
    }
    if (!temporary.isEmpty())
        report.ErrorText.replace(fileName(temporary), fileName(outputPath));
    report.result = CopyResult::Failed;
    return report;
}

CopyReport CopyLossless(const QString& sourcePath, const QString& outputPath, double SelBegin, double SelEnd,
                        const ProgressCallback& progress, const KeepGoingCallback& keepGoing,
                        const SelectionResolver& resolve, const FinishCallback& finish) {
    try {
        if (outputPath.isEmpty())
            throw AudioError("No output file was chosen");
        if (sameFile(sourcePath, outputPath))
            throw AudioError(
                QStringLiteral("Cannot write '%1': it is the source file itself").arg(fileName(outputPath)));
        // Only +infinity means the source's end here; any other SelEnd is a frame count.
        const bool toTheEnd = SelEnd == std::numeric_limits<double>::infinity();
        // A cheap check before the source is opened and examined: 10.5 to 10.5 rounds to 10 and 10
        // and is refused, 10.4 to 10.6 gives [10, 11). It is skipped when a resolver may still
        // place the selection.
        if (!resolve && !toTheEnd && toFrame(SelEnd, 0) <= std::max<std::int64_t>(toFrame(SelBegin, 0), 0))
            throw AudioError("The selection is empty");
        const LosslessSource source(sourcePath);
        return source.copy(outputPath, SelBegin, SelEnd, progress, keepGoing, resolve, finish);
    } catch (const std::exception& e) {
        // Every failure, the source's open and examination included, comes back as a Failed report
        // rather than an exception.
        return {CopyResult::Failed, errorText(e)};
    } catch (...) {
        return {CopyResult::Failed, QStringLiteral("The copy failed for an unknown reason")};
    }
}

} // namespace lossless
