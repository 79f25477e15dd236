/*
 * Gives TagLib a file stream over an already open handle, reading and writing at an explicit
 * position through its own duplicate of that handle. Inserting and removing bytes shifts the
 * file's tail in 1 MiB pieces through move(). Failures are kept as a message in m_failure, and
 * only the first one is recorded.
 */
#include "audio/tags/HandleStream.h"

#include "audio/Handles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tags {

namespace {
// 1 MiB is the largest piece that move() holds in memory at once.
constexpr qint64 kPiece = 1 << 20;
}

HandleStream::HandleStream(int handle, const QString& path) : m_name(QFile::encodeName(path)) {
    // The copy from duplicateFileHandle is closed by m_file when m_file goes (AutoCloseHandle); if
    // the open fails, the copy is closed here instead.
    const int own = duplicateFileHandle(handle);
    if (own < 0 ||
        !m_file.open(own, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        closeFileHandle(own);
        m_failure = QStringLiteral("the file is not open");
    }
}

HandleStream::~HandleStream() = default;

void HandleStream::fail() {
    // errno is read before anything else can overwrite it.
    const int error = errno;
    if (!m_failure.isEmpty())
        return;
    // QFile's own error text is used when it has an error or errno is zero; otherwise the system's
    // error text is used.
    m_failure = m_file.error() != QFileDevice::NoError || error == 0
                    ? m_file.errorString()
                    : QString::fromLocal8Bit(std::strerror(error));
}

TagLib::FileName HandleStream::name() const {
#ifdef _WIN32
    return TagLib::FileName(m_name.constData());
#else
    return m_name.constData();
#endif
}

QByteArray HandleStream::readAt(qint64 offset, qint64 size) {
    if (!m_file.isOpen() || size <= 0 || !m_file.seek(offset))
        return {};
    QByteArray bytes = m_file.read(size);
    if (m_file.error() != QFileDevice::NoError)
        fail();
    return bytes;
}

bool HandleStream::writeAt(qint64 offset, const char* data, qint64 size) {
    // Cleared so that fail() can tell a system error from a failure that QFile alone reports.
    errno = 0;
    if (!m_file.isOpen() || !m_file.seek(offset) || m_file.write(data, size) != size) {
        fail();
        return false;
    }
    return true;
}

TagLib::ByteVector HandleStream::readBlock(unsigned long length) {
    const QByteArray bytes = readAt(m_position, static_cast<qint64>(length));
    // Advances by the bytes actually read, which is fewer at the end of the file.
    m_position += bytes.size();
    return TagLib::ByteVector(bytes.constData(), static_cast<unsigned int>(bytes.size()));
}

void HandleStream::writeBlock(const TagLib::ByteVector& data) {
    if (writeAt(m_position, data.data(), data.size()))
        m_position += data.size();
}

// Shifts the bytes from `from` to the end of the file so that they start at `to`, growing or
// shrinking the file; from 10 to 15 in a 20-byte file writes [10, 20) at 15 and leaves 25 bytes.
bool HandleStream::move(qint64 from, qint64 to) {
    const qint64 end = m_file.size();
    if (to > from) {
        // Backwards from the end, so that no byte is overwritten before it has moved.
        for (qint64 stop = end; stop > from;) {
            const qint64 start = std::max(from, stop - kPiece);
            const QByteArray piece = readAt(start, stop - start);
            if (piece.size() != stop - start ||
                !writeAt(start + (to - from), piece.constData(), piece.size()))
                return false;
            stop = start;
        }
    } else if (to < from) {
        // Copies forwards when moving towards the start, then cuts off the tail that is now
        // duplicated.
        for (qint64 start = from; start < end;) {
            const QByteArray piece = readAt(start, std::min(kPiece, end - start));
            if (piece.isEmpty() || !writeAt(start - (from - to), piece.constData(), piece.size()))
                return false;
            start += piece.size();
        }
        if (!m_file.resize(end - (from - to))) {
            fail();
            return false;
        }
    }
    return true;
}

void HandleStream::insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace) {
    const auto at = static_cast<qint64>(start);
    const auto size = static_cast<qint64>(data.size());
    const auto replaced = static_cast<qint64>(replace);
    // For example, start 100, replace 10 and 4 bytes of data: the tail at 110 moves to 104,
    // shrinking the file by 6 before the data is written.
    if (size != replaced && !move(at + replaced, at + size))
        return;
    if (writeAt(at, data.data(), size))
        m_position = at + size;
}

void HandleStream::removeBlock(unsigned long start, unsigned long length) {
    const auto at = static_cast<qint64>(start);
    if (move(at + static_cast<qint64>(length), at))
        m_position = at;
}

void HandleStream::seek(long offset, Position p) {
    switch (p) {
    case Beginning:
        m_position = offset;
        break;
    case Current:
        m_position += offset;
        break;
    case End:
        m_position = m_file.size() + offset;
        break;
    }
    // A negative result is clamped to 0, while a position past the end is kept.
    m_position = std::max<qint64>(m_position, 0);
}

long HandleStream::length() {
    return static_cast<long>(m_file.size());
}

void HandleStream::truncate(long length) {
    if (!m_file.resize(length))
        fail();
}

} // namespace tags
