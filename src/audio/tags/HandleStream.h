#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <taglib/tiostream.h>

namespace tags {

// TagLib's view of a file the program holds open: every read and write goes through a
// duplicate of the caller's descriptor, and each one is checked. TagLib's own file
// stream drops write errors (a full disk gives a short file that TagLib reports as
// saved); here the first failure is kept, and failed() tells it after TagLib is done.
// Used for the cut's temporary file, which is never opened again by its name.
class HandleStream final : public TagLib::IOStream {
public:
    // Duplicates `handle`, which stays the caller's; the duplicate starts at offset 0.
    HandleStream(int handle, const QString& path);
    ~HandleStream() override;
    HandleStream(const HandleStream&) = delete;
    HandleStream& operator=(const HandleStream&) = delete;

    // The first read or write that failed, as "reason"; empty when none did.
    const QString& failure() const { return m_failure; }
    bool failed() const { return !m_failure.isEmpty(); }

    TagLib::FileName name() const override;
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector& data) override;
    void insert(const TagLib::ByteVector& data, unsigned long start = 0, unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override { return false; }
    bool isOpen() const override { return m_file.isOpen(); }
    void seek(long offset, Position p = Beginning) override;
    long tell() const override { return static_cast<long>(m_position); }
    long length() override;
    void truncate(long length) override;

private:
    bool writeAt(qint64 offset, const char* data, qint64 size);
    QByteArray readAt(qint64 offset, qint64 size);
    // Moves the bytes from `from` to the end of the file so that they start at `to`.
    bool move(qint64 from, qint64 to);
    void fail();

    QFile m_file;
    QByteArray m_name;
    qint64 m_position = 0;
    QString m_failure;
};

} // namespace tags
