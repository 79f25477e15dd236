/*
 * Keeps finished level-0 peaks on disk, one entry per source, in a file named after a SHA-1 of the
 * source's absolute path. An entry holds a header with the version, a stamp of the source (path,
 * size and modification time), rate, channels, length and pair count, then padding and a
 * byte-order mark that bring it to whole 8-byte words, then the raw pairs and a checksum over
 * everything before it. load() rejects an entry when any part of it fails to match and returns
 * null, which callers treat as no entry. save() writes only complete peaks and replaces the entry
 * through QSaveFile, so a failed write does not leave a partial file.
 */
#include "audio/peaks/PeakCache.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr char kMagic[8] = {'S', 'N', 'D', 'V', 'P', 'E', 'A', 'K'};
constexpr qint32 kVersion = 2;
// Written as it lies in memory: an entry made on a machine of the other byte order
// reads back as another value and counts as missing.
constexpr quint16 kByteOrderMark = 0x0102;

// A size of -1 marks a missing source; load and save then do nothing.
struct SourceStamp {
    QString path;
    qint64 size = -1;
    qint64 modified = 0;
};

SourceStamp stampOf(const QString& sourcePath) {
    const QFileInfo info(sourcePath);
    SourceStamp stamp;
    stamp.path = info.absoluteFilePath();
    if (info.exists()) {
        stamp.size = info.size();
        stamp.modified = info.lastModified().toMSecsSinceEpoch();
    }
    return stamp;
}

// FNV-1a over the entry's 64-bit words: enough to tell a damaged entry from a sound
// one, and quick over megabytes. The header is padded to whole words, so that the sum
// runs on from it over the pairs, which are read straight into place.
constexpr quint64 kSumStart = 14695981039346656037ULL;
// Whole words are copied in native byte order and mixed one at a time, and the remaining bytes are
// mixed singly: 13 bytes give one word and then 5 bytes.
quint64 checksum(quint64 h, const char* data, qint64 size) {
    qint64 i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word = 0;
        std::memcpy(&word, data + i, sizeof(word));
        h = (h ^ word) * 1099511628211ULL;
    }
    for (; i < size; ++i)
        h = (h ^ static_cast<unsigned char>(data[i])) * 1099511628211ULL;
    return h;
}

// Zero bytes that bring the header, with its byte-order mark, to whole words.
qint64 paddingAfter(qint64 position) {
    // For example, at position 61: (61 + 2) % 8 = 7, so 1 pad byte makes the mark end at 64; at
    // position 62 the result is (8 - 0) % 8 = 0.
    return (8 - (position + static_cast<qint64>(sizeof(kByteOrderMark))) % 8) % 8;
}

} // namespace

PeakCache::PeakCache(QString folder) : m_folder(std::move(folder)) {
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/peaks");
}

// The key is the absolute path, so two spellings of the same file share one entry; the name is the
// 40 hex digits of its SHA-1.
QString PeakCache::entryPath(const QString& sourcePath) const {
    const QByteArray key = QFileInfo(sourcePath).absoluteFilePath().toUtf8();
    return m_folder + QLatin1Char('/') +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex()) +
           QStringLiteral(".peaks");
}

std::shared_ptr<PeakData> PeakCache::load(const QString& sourcePath) const {
    const SourceStamp stamp = stampOf(sourcePath);
    if (stamp.size < 0)
        return nullptr;
    QFile file(entryPath(sourcePath));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    QDataStream in(&file);
    char magic[sizeof(kMagic)];
    if (in.readRawData(magic, sizeof(magic)) != sizeof(magic) ||
        !std::equal(magic, magic + sizeof(magic), kMagic))
        return nullptr;
    qint32 version = 0;
    QString path;
    qint64 size = 0;
    qint64 modified = 0;
    qint32 rate = 0;
    qint32 channels = 0;
    qint64 length = 0;
    quint64 pairs = 0;
    in >> version;
    if (in.status() != QDataStream::Ok || version != kVersion)
        return nullptr;
    in >> path >> size >> modified >> rate >> channels >> length >> pairs;
    if (in.status() != QDataStream::Ok || path != stamp.path || size != stamp.size ||
        modified != stamp.modified)
        return nullptr;
    // These bounds are checked before a PeakData is allocated from untrusted counts.
    if (channels < 1 || channels > 64 || rate <= 0 || length < 0 ||
        length > std::numeric_limits<Frames>::max())
        return nullptr;
    char padding[8] = {};
    quint16 mark = 0;
    // The position here matches the bytes.size() that save() used, since the same fields precede
    // it, so both sides compute the same padding.
    const qint64 pad = paddingAfter(file.pos());
    if (in.readRawData(padding, static_cast<int>(pad)) != pad ||
        in.readRawData(reinterpret_cast<char*>(&mark), sizeof(mark)) != sizeof(mark) ||
        mark != kByteOrderMark)
        return nullptr;
    const qint64 headerSize = file.pos();
    const auto dataSize = static_cast<qint64>(pairs * sizeof(PeakPair));
    // The file must be exactly the header, the pairs and the 8-byte checksum; any trailing or
    // missing bytes reject it.
    if (file.size() != headerSize + dataSize + static_cast<qint64>(sizeof(quint64)))
        return nullptr;
    auto peaks = std::make_shared<PeakData>(channels, rate, static_cast<Frames>(length));
    // The stored pair count must be what PeakData expects for this length.
    if (pairs != peaks->level(0).size())
        return nullptr;
    // The stream has already consumed the header, so it is read again as raw bytes to begin the
    // checksum; the callback then reads the pairs straight into level 0 and compares the stored
    // sum, and a false return leaves nothing loaded.
    file.seek(0);
    const QByteArray header = file.read(headerSize);
    quint64 sum = checksum(kSumStart, header.constData(), header.size());
    const bool filled = peaks->fillLevel0([&](PeakPair* level0, std::size_t count) {
        auto* bytes = reinterpret_cast<char*>(level0);
        const auto wanted = static_cast<qint64>(count) * static_cast<qint64>(sizeof(PeakPair));
        if (header.size() != headerSize || file.read(bytes, wanted) != wanted)
            return false;
        sum = checksum(sum, bytes, wanted);
        quint64 stored = 0;
        return file.read(reinterpret_cast<char*>(&stored), sizeof(stored)) == sizeof(stored) && stored == sum;
    });
    return filled ? peaks : nullptr;
}

bool PeakCache::save(const QString& sourcePath, const PeakData& peaks) const {
    // Only complete peaks are saved, so a cancelled or partial build never writes an entry.
    if (!peaks.complete())
        return false;
    const SourceStamp stamp = stampOf(sourcePath);
    if (stamp.size < 0 || !QDir().mkpath(m_folder))
        return false;
    QByteArray bytes;
    {
        // The stream's scope ends before the bytes are summed and the checksum is appended.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.writeRawData(kMagic, sizeof(kMagic));
        const std::vector<PeakPair>& level0 = peaks.level(0);
        out << kVersion << stamp.path << stamp.size << stamp.modified << qint32(peaks.rate())
            << qint32(peaks.channels()) << qint64(peaks.length()) << quint64(level0.size());
        const char padding[8] = {};
        out.writeRawData(padding, static_cast<int>(paddingAfter(bytes.size())));
        out.writeRawData(reinterpret_cast<const char*>(&kByteOrderMark), sizeof(kByteOrderMark));
        out.writeRawData(reinterpret_cast<const char*>(level0.data()),
                         static_cast<int>(level0.size() * sizeof(PeakPair)));
    }
    // The checksum covers the header, padding, mark and pairs, and it is appended in native byte
    // order just as load reads it.
    const quint64 sum = checksum(kSumStart, bytes.constData(), bytes.size());
    bytes.append(reinterpret_cast<const char*>(&sum), sizeof(sum));
    QSaveFile file(entryPath(sourcePath));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    // commit() replaces the entry only when every write succeeded; otherwise the previous entry
    // stays and false is returned.
    return file.commit();
}
