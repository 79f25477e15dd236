#pragma once

#include "audio/AudioTypes.h"

#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>

// The pieces shared by the lossless copies of each format. Internal to the audio
// library; one thread at a time.
namespace lossless {

// The source's bytes, read-only (a mapping of the whole file), and its path: long
// stretches are read from the file in pieces instead, so that the memory they pass
// through is not kept mapped.
struct SourceBytes {
    const std::uint8_t* data = nullptr;
    std::int64_t size = 0;
    QString path;
};

// Reads the source in pieces from a position on; throws AudioError when it cannot.
class PieceReader {
public:
    PieceReader(const QString& path, std::int64_t from);
    // Up to `size` bytes into `buffer`; 0 at the end of the file.
    std::int64_t read(void* buffer, std::int64_t size);

private:
    QFile m_file;
};

// Where a copy writes: the output file plus the progress and cancel checks. `done`
// and `total` are in any unit the copy likes (bytes of the source copied, as a rule).
class CopySink {
public:
    virtual ~CopySink() = default;
    virtual void write(const void* data, std::size_t size) = 0;
    // Reports progress; throws CopyCancelled when the caller says stop.
    virtual void advance(std::int64_t done, std::int64_t total) = 0;
};

struct CopyCancelled {};

// A source of one format, examined once. length() is in frames as the program's
// reader numbers them; copy() writes the frames [begin, end) with 0 <= begin < end <=
// length(), or throws AudioError when that selection cannot be copied exactly (before
// writing anything).
class FormatCopy {
public:
    virtual ~FormatCopy() = default;
    virtual int rate() const = 0;
    virtual std::int64_t length() const = 0;
    // "MP3 128 kbps, 44,100 Hz, Joint Stereo"
    virtual QString description() const = 0;
    virtual void check(std::int64_t begin, std::int64_t end) const = 0;
    virtual void copy(std::int64_t begin, std::int64_t end, CopySink& out) const = 0;
};

// Each throws AudioError with a user-readable reason when the bytes are not a source
// of its format that can be copied.
std::unique_ptr<FormatCopy> OpenMp3(const SourceBytes& source, const QString& name);
std::unique_ptr<FormatCopy> OpenOggVorbis(const SourceBytes& source, const QString& name);
std::unique_ptr<FormatCopy> OpenWav(const SourceBytes& source, const QString& name);

// "44,100 Hz", the way every summary writes a rate.
QString rateText(int rate);
// "Mono", "Stereo", "6 channels"
QString channelsText(int channels);

} // namespace lossless
