#include "audio/lossless/LosslessCut.h"

#include "audio/encode/OutputFile.h"
#include "audio/lossless/LosslessFormats.h"
#include "audio/tags/FormatProbe.h"
#include "output/OutputPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

namespace lossless {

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

PieceReader::PieceReader(const QString& path, std::int64_t from) : m_file(path) {
    if (!m_file.open(QIODevice::ReadOnly) || !m_file.seek(from))
        throw AudioError(
            QStringLiteral("Cannot read '%1': %2").arg(QFileInfo(path).fileName(), m_file.errorString()));
}

std::int64_t PieceReader::read(void* buffer, std::int64_t size) {
    const qint64 n = m_file.read(static_cast<char*>(buffer), size);
    if (n < 0)
        throw AudioError(QStringLiteral("Cannot read '%1': %2")
                             .arg(QFileInfo(m_file.fileName()).fileName(), m_file.errorString()));
    return n;
}

namespace {

using sondavo::paths::createTemporary;
using sondavo::paths::sameFile;

QString fileName(const QString& path) {
    return sondavo::paths::fileNameOf(path);
}

// The whole source, mapped read-only for as long as this lives.
class MappedSource {
public:
    explicit MappedSource(const QString& path) : m_file(path) {
        const QFileInfo info(path);
        if (!info.exists())
            throw AudioError(QStringLiteral("Cannot open '%1': there is no such file").arg(fileName(path)));
        if (!m_file.open(QIODevice::ReadOnly))
            throw AudioError(
                QStringLiteral("Cannot open '%1': %2").arg(fileName(path), m_file.errorString()));
        m_bytes.size = m_file.size();
        m_bytes.path = path;
        if (m_bytes.size <= 0)
            throw AudioError(QStringLiteral("Cannot open '%1': not an audio file").arg(fileName(path)));
        m_bytes.data = m_file.map(0, m_bytes.size);
        if (!m_bytes.data)
            throw AudioError(
                QStringLiteral("Cannot read '%1': %2").arg(fileName(path), m_file.errorString()));
    }
    ~MappedSource() {
        if (m_bytes.data)
            m_file.unmap(const_cast<uchar*>(m_bytes.data));
    }
    MappedSource(const MappedSource&) = delete;
    MappedSource& operator=(const MappedSource&) = delete;

    SourceBytes bytes() const { return m_bytes; }

private:
    QFile m_file;
    SourceBytes m_bytes;
};

SourceKind kindOf(const SourceBytes& s, const QString& path) {
    const std::uint8_t* d = s.data;
    if (s.size >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WAVE", 4) == 0)
        return SourceKind::Wav;
    if (s.size >= 35 && std::memcmp(d, "OggS", 4) == 0 && std::memcmp(d + 28, "\x01vorbis", 7) == 0)
        return SourceKind::OggVorbis;
    if (s.size >= 3 && std::memcmp(d, "ID3", 3) == 0)
        return SourceKind::Mp3;
    if (s.size >= 4 && d[0] == 0xFF && (d[1] & 0xE6) == 0xE2) // an MPEG audio Layer III header
        return SourceKind::Mp3;
    // Junk in front of the first frame.
    const auto probed = tags::ProbeFormat(path, false);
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
    const QString suffix = QFileInfo(path).suffix().toUpper();
    return suffix.isEmpty() ? QStringLiteral("These") : suffix;
}

QString cannotCopy(const QString& format) {
    return QStringLiteral("%1 sources cannot be copied losslessly; choose a format to re-encode").arg(format);
}

std::unique_ptr<FormatCopy> openFormat(SourceKind kind, const SourceBytes& bytes, const QString& name) {
    switch (kind) {
    case SourceKind::Mp3:
        return OpenMp3(bytes, name);
    case SourceKind::OggVorbis:
        return OpenOggVorbis(bytes, name);
    case SourceKind::Wav:
        return OpenWav(bytes, name);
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

// The output being written: a temporary file (or the target itself when it is a
// device) that is removed unless commit() renamed it over the target.
class OutputTarget final : public CopySink {
public:
    OutputTarget(const QString& target, const ProgressCallback& progress, const KeepGoingCallback& keepGoing)
        : m_target(target), m_progress(progress), m_keepGoing(keepGoing) {
        const QFileInfo info(target);
        m_direct = info.exists() && !info.isFile();
        if (!m_direct)
            m_temporary = createTemporary(target);
        m_file.emplace(m_direct ? target : m_temporary);
    }
    ~OutputTarget() override {
        m_file.reset();
        if (!m_temporary.isEmpty()) {
            sondavo::paths::removeFile(m_temporary);
        }
    }
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;

    void write(const void* data, std::size_t size) override { m_file->write(data, size); }
    void advance(std::int64_t done, std::int64_t total) override {
        const int percent =
            total <= 0
                ? 100
                : static_cast<int>(std::clamp<double>(
                      std::floor(static_cast<double>(done) * 100.0 / static_cast<double>(total)), 0, 100));
        if (percent != m_percent) {
            m_percent = percent;
            if (m_progress && percent < 100)
                m_progress(percent);
        }
        if (m_keepGoing && !m_keepGoing())
            throw CopyCancelled{};
    }

    void commit() {
        m_file->close();
        m_file.reset();
        if (m_direct)
            return;
        sondavo::paths::replaceTarget(m_temporary, m_target);
        m_temporary.clear();
    }

    const QString& temporary() const { return m_temporary; }

private:
    QString m_target, m_temporary;
    bool m_direct = false;
    std::optional<OutputFile> m_file;
    const ProgressCallback& m_progress;
    const KeepGoingCallback& m_keepGoing;
    int m_percent = -1;
};

std::int64_t toFrame(double position) {
    if (!std::isfinite(position))
        return 0;
    return static_cast<std::int64_t>(std::nearbyint(std::clamp(position, -1e15, 1e15)));
}

} // namespace

SourceCheck CheckSource(const QString& path, bool describe) {
    SourceCheck check;
    try {
        const MappedSource source(path);
        const SourceKind kind = kindOf(source.bytes(), path);
        if (kind == SourceKind::None) {
            check.summary = cannotCopy(formatName(path));
            return check;
        }
        check.kind = kind;
        check.extension = extensionOf(kind);
        if (!describe)
            return check;
        const auto format = openFormat(kind, source.bytes(), fileName(path));
        check.summary = format->description() + QStringLiteral(": copied, no re-encoding");
    } catch (const AudioError& e) {
        check = SourceCheck{};
        check.summary = e.description();
    }
    return check;
}

CopyReport CopyLossless(const QString& sourcePath, const QString& outputPath, double SelBegin, double SelEnd,
                        const ProgressCallback& progress, const KeepGoingCallback& keepGoing,
                        const SelectionResolver& resolve) {
    CopyReport report;
    QString temporary;
    try {
        if (outputPath.isEmpty())
            throw AudioError("No output file was chosen");
        if (sameFile(sourcePath, outputPath))
            throw AudioError(
                QStringLiteral("Cannot write '%1': it is the source file itself").arg(fileName(outputPath)));
        if (!resolve && toFrame(SelEnd) <= std::max<std::int64_t>(toFrame(SelBegin), 0))
            throw AudioError("The selection is empty");

        const MappedSource source(sourcePath);
        const SourceKind kind = kindOf(source.bytes(), sourcePath);
        if (kind == SourceKind::None)
            throw AudioError(cannotCopy(formatName(sourcePath)));
        const auto format = openFormat(kind, source.bytes(), fileName(sourcePath));
        if (resolve)
            resolve(format->rate(), SelBegin, SelEnd);
        const std::int64_t begin = std::max<std::int64_t>(toFrame(SelBegin), 0);
        const std::int64_t end = std::min<std::int64_t>(toFrame(SelEnd), format->length());
        if (end <= begin)
            throw AudioError("The selection is empty");
        if (QFileInfo(outputPath).isDir())
            throw AudioError(QStringLiteral("Cannot write '%1': it is a folder").arg(fileName(outputPath)));
        format->check(begin, end);

        OutputTarget target(outputPath, progress, keepGoing);
        temporary = target.temporary();
        try {
            format->copy(begin, end, target);
        } catch (const CopyCancelled&) {
            report.result = CopyResult::Cancelled;
            return report;
        }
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

} // namespace lossless
