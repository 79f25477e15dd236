#pragma once

#include "audio/AudioTypes.h"

#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The pieces shared by the lossless copies of each format. Internal to the audio
// library; one thread at a time.
namespace lossless {

// The source, opened once, read-only, and read with reads that can fail: a file that
// shrinks or goes away while it is read gives a short read or an error, never a
// crash, and memory stays the same whatever the file's size. Reads may come from
// several threads at once.
class SourceFile {
public:
    // Throws AudioError ("Cannot open 'x': reason") when the file cannot be read.
    explicit SourceFile(const QString& path);
    const QString& path() const { return m_path; }
    // The file's name, as messages give it.
    const QString& name() const { return m_name; }
    // The size when it was opened.
    std::int64_t size() const { return m_size; }
    // Up to `size` bytes from `offset`; fewer only where the file ends. Throws
    // AudioError on a read error.
    std::int64_t readAt(std::int64_t offset, void* buffer, std::int64_t size) const;
    // Exactly `size` bytes, or AudioError saying that the file changed while it was read.
    void readExactly(std::int64_t offset, void* buffer, std::int64_t size) const;

private:
    QString m_path, m_name;
    mutable QFile m_file;
    mutable std::mutex m_lock; // a read is a seek and a read
    std::int64_t m_size = 0;
};

// A window of the source in memory, for parsing: at() gives the bytes at an offset,
// reading a new window when they are not in the one held. Cheap for reads that move
// forwards; one window (1 MiB by default) whatever the file's size.
class SourceWindow {
public:
    explicit SourceWindow(const SourceFile& file, std::int64_t window = 1 << 20);
    // `need` bytes from `offset`, valid until the next call; nullptr where the file has
    // fewer. `need` is at most the window's size.
    const std::uint8_t* at(std::int64_t offset, std::int64_t need);
    const SourceFile& file() const { return m_file; }

private:
    const SourceFile& m_file;
    std::vector<std::uint8_t> m_bytes;
    std::int64_t m_start = 0, m_held = 0, m_window;
};

// For tests: called after every read of a source with the offset that was read, so
// that a test can change the file between two reads. Empty by default.
void SetReadHookForTests(std::function<void(std::int64_t offset)> hook);

// Where a copy writes: the output file plus the progress and cancel checks. `done`
// and `total` are in any unit the copy likes (bytes of the source copied, as a rule).
class CopySink {
public:
    virtual ~CopySink() = default;
    virtual void write(const void* data, std::size_t size) = 0;
    // Overwrites bytes already written, `offset` bytes from the start of the output.
    virtual void patch(std::int64_t offset, const void* data, std::size_t size) = 0;
    // Reports progress; throws CopyCancelled when the caller says stop.
    virtual void advance(std::int64_t done, std::int64_t total) = 0;
};

struct CopyCancelled {};

// A source of one format, examined once. length() is in frames as the program's
// reader numbers them; copy() writes the frames [begin, end) with 0 <= begin < end <=
// length(), or throws AudioError when that selection cannot be copied exactly (before
// writing anything). One thread at a time; clone() gives another thread its own.
class FormatCopy {
public:
    virtual ~FormatCopy() = default;
    // The same examined source, to copy from on another thread at the same time: what
    // was learnt of the stream is shared, not learnt again; the source file must be
    // the same one.
    virtual std::unique_ptr<FormatCopy> clone() const = 0;
    virtual int rate() const = 0;
    virtual std::int64_t length() const = 0;
    // "MP3 128 kbps, 44,100 Hz, Joint Stereo"
    virtual QString description() const = 0;
    virtual void check(std::int64_t begin, std::int64_t end) const = 0;
    virtual void copy(std::int64_t begin, std::int64_t end, CopySink& out) const = 0;
};

// Each throws AudioError with a user-readable reason when the bytes are not a source
// of its format that can be copied.
// The FormatCopy keeps a reference to `source`, which must outlive it.
std::unique_ptr<FormatCopy> OpenMp3(const SourceFile& source);
std::unique_ptr<FormatCopy> OpenOggVorbis(const SourceFile& source);
std::unique_ptr<FormatCopy> OpenWav(const SourceFile& source);

// "44,100 Hz", the way every summary writes a rate.
QString rateText(int rate);
// "Mono", "Stereo", "6 channels"
QString channelsText(int channels);

} // namespace lossless
