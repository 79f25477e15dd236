/*
 * Gathers writes in a 256 KiB vector in front of an unbuffered QFile, and keeps its own logical
 * position and size so that they count bytes not yet on disk. write() appends to the buffer, or
 * writes a block of at least the buffer size straight through after flushing. seek() and patch()
 * flush first, so bytes reach the file in order. close() flushes both the buffer and the device
 * and turns any failure into AudioError.
 */
#include "audio/encode/OutputFile.h"

#include "audio/AudioTypes.h"
#include "audio/Handles.h"

#include <QFileInfo>
#include <cstring>

namespace {
constexpr std::size_t kBufferSize = 1 << 18;

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}
} // namespace

OutputFile::OutputFile(const QString& path) : m_path(path), m_file(path) {
    // Unbuffered, because m_buffer does all the gathering.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw AudioError(QStringLiteral("Cannot create '%1': %2").arg(fileName(path), m_file.errorString()));
    // Only a regular file counts as seekable; a device opened by path does not, even when QFile
    // does not call it sequential.
    m_seekable = !m_file.isSequential() && QFileInfo(path).isFile();
    m_buffer.reserve(kBufferSize);
}

OutputFile::OutputFile(int handle, const QString& path) : m_path(path) {
    // The descriptor is duplicated so that AutoCloseHandle closes only the copy; when the open
    // fails, the copy is closed here instead.
    const int own = handle < 0 ? -1 : duplicateFileHandle(handle);
    if (own < 0 ||
        !m_file.open(own, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        if (own >= 0)
            closeFileHandle(own);
        throw AudioError(QStringLiteral("Cannot write '%1': the file is not open").arg(fileName(path)));
    }
    m_seekable = !m_file.isSequential();
    // Rewinding makes the real file position match m_position, which starts at 0.
    if (m_seekable && !m_file.seek(0))
        throw AudioError(writeError());
    m_buffer.reserve(kBufferSize);
}

OutputFile::~OutputFile() = default;

QString OutputFile::writeError() const {
    return QStringLiteral("Cannot write '%1': %2").arg(fileName(m_path), m_file.errorString());
}

void OutputFile::flushBuffer() {
    if (m_buffer.empty())
        return;
    const qint64 n = static_cast<qint64>(m_buffer.size());
    const qint64 written = m_file.write(m_buffer.data(), n);
    // The buffer is cleared even after a short write, so close() does not try the same bytes
    // again.
    m_buffer.clear();
    if (written != n)
        throw AudioError(writeError());
}

void OutputFile::write(const void* data, std::size_t size) {
    if (!m_file.isOpen())
        throw AudioError(QStringLiteral("Cannot write '%1': the file is closed").arg(fileName(m_path)));
    const char* p = static_cast<const char*>(data);
    // With 200 KiB buffered, a 100 KiB write first flushes the 200 KiB and is then buffered; a 300
    // KiB write also flushes, then goes straight to the file.
    if (m_buffer.size() + size > kBufferSize)
        flushBuffer();
    if (size >= kBufferSize) {
        const qint64 written = m_file.write(p, static_cast<qint64>(size));
        if (written != static_cast<qint64>(size))
            throw AudioError(writeError());
    } else {
        m_buffer.insert(m_buffer.end(), p, p + size);
    }
    m_position += static_cast<qint64>(size);
    // m_size is the high-water mark, so a patch behind the end leaves it unchanged.
    m_size = std::max(m_size, m_position);
}

void OutputFile::seek(qint64 offset) {
    if (!m_seekable)
        throw AudioError(QStringLiteral("Cannot write '%1': it cannot be rewound").arg(fileName(m_path)));
    flushBuffer();
    if (!m_file.seek(offset))
        throw AudioError(writeError());
    m_position = offset;
}

void OutputFile::patch(qint64 offset, const void* data, std::size_t size) {
    // The end position is restored afterwards so later writes continue after the patched bytes.
    const qint64 end = m_position;
    seek(offset);
    write(data, size);
    seek(end);
}

void OutputFile::close() {
    if (!m_file.isOpen())
        return;
    try {
        // If the flush throws, the file is still closed before the error passes on.
        flushBuffer();
    } catch (...) {
        m_file.close();
        throw;
    }
    // Some file systems report a full disk only when the data reaches them.
    const bool flushed = m_file.flush();
    // The message is taken before closing, so it describes the failed flush.
    const QString error = flushed ? QString() : writeError();
    m_file.close();
    if (!flushed)
        throw AudioError(error);
    // Closing can fail on its own, which QFile reports through error().
    if (m_file.error() != QFileDevice::NoError)
        throw AudioError(writeError());
}
