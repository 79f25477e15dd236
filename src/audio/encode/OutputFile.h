#pragma once

#include <QFile>
#include <QString>
#include <cstddef>
#include <vector>

// The file an encoder writes into. Writes are gathered into a buffer of its own and
// reach the file in large pieces; every failure throws AudioError naming the file and
// the system's reason ("Cannot write 'x.mp3': No space left on device").
//
// A regular file can be patched behind the write position (headers completed at the
// end); a device or a pipe cannot, and isSeekable() says so. One thread at a time.
class OutputFile {
public:
    // Creates the file, or empties it when it exists.
    explicit OutputFile(const QString& path);
    // Writes into a file that is already open for writing (its descriptor is
    // duplicated, never closed here), from its start; `path` names it in messages.
    OutputFile(int handle, const QString& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const void* data, std::size_t size);
    // Overwrites bytes already written, at `offset` from the start of the file.
    void patch(qint64 offset, const void* data, std::size_t size);
    // Moves the write position (seekable files only); for muxers that rewrite headers.
    void seek(qint64 offset);

    bool isSeekable() const { return m_seekable; }
    qint64 position() const { return m_position; }
    qint64 size() const { return m_size; }
    const QString& path() const { return m_path; }

    // Writes what is buffered and closes the file.
    void close();

    QString writeError() const;

private:
    void flushBuffer();

    QString m_path;
    QFile m_file;
    std::vector<char> m_buffer;
    qint64 m_position = 0; // logical write position
    qint64 m_size = 0;     // bytes written in all
    bool m_seekable = false;
};
