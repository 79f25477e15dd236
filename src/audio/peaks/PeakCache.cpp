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
#include <limits>

namespace {

constexpr char kMagic[8] = {'S', 'N', 'D', 'V', 'P', 'E', 'A', 'K'};
constexpr qint32 kVersion = 1;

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

// FNV-1a over the entry's bytes: enough to tell a damaged entry from a sound one.
quint64 checksum(const char* data, qint64 size) {
    quint64 h = 14695981039346656037ULL;
    for (qint64 i = 0; i < size; ++i) {
        h ^= static_cast<unsigned char>(data[i]);
        h *= 1099511628211ULL;
    }
    return h;
}

} // namespace

PeakCache::PeakCache(QString folder) : m_folder(std::move(folder)) {
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/peaks");
}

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
    const QByteArray bytes = file.readAll();
    if (bytes.size() < static_cast<qsizetype>(sizeof(kMagic) + sizeof(quint64)))
        return nullptr;
    const qsizetype body = bytes.size() - static_cast<qsizetype>(sizeof(quint64));
    quint64 stored = 0;
    QDataStream tail(bytes.mid(body));
    tail >> stored;
    if (stored != checksum(bytes.constData(), body))
        return nullptr;

    QDataStream in(bytes.left(body));
    char magic[sizeof(kMagic)];
    if (in.readRawData(magic, sizeof(magic)) != sizeof(magic) || !std::equal(magic, magic + sizeof(magic), kMagic))
        return nullptr;
    qint32 version = 0;
    QString path;
    qint64 size = 0;
    qint64 modified = 0;
    qint32 rate = 0;
    qint32 channels = 0;
    qint64 length = 0;
    quint64 pairs = 0;
    in >> version >> path >> size >> modified >> rate >> channels >> length >> pairs;
    if (in.status() != QDataStream::Ok || version != kVersion)
        return nullptr;
    if (path != stamp.path || size != stamp.size || modified != stamp.modified)
        return nullptr;
    if (channels < 1 || channels > 64 || rate <= 0 || length < 0 || length > std::numeric_limits<Frames>::max())
        return nullptr;
    auto peaks = std::make_shared<PeakData>(channels, rate, static_cast<Frames>(length));
    if (pairs != peaks->level(0).size())
        return nullptr;
    std::vector<PeakPair> level0(pairs);
    for (PeakPair& pair : level0)
        in >> pair.lo >> pair.hi;
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return nullptr;
    if (!peaks->assignLevel0(level0))
        return nullptr;
    return peaks;
}

bool PeakCache::save(const QString& sourcePath, const PeakData& peaks) const {
    if (!peaks.complete())
        return false;
    const SourceStamp stamp = stampOf(sourcePath);
    if (stamp.size < 0 || !QDir().mkpath(m_folder))
        return false;
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.writeRawData(kMagic, sizeof(kMagic));
        const std::vector<PeakPair>& level0 = peaks.level(0);
        out << kVersion << stamp.path << stamp.size << stamp.modified << qint32(peaks.rate())
            << qint32(peaks.channels()) << qint64(peaks.length()) << quint64(level0.size());
        for (const PeakPair& pair : level0)
            out << pair.lo << pair.hi;
    }
    QByteArray sum;
    {
        QDataStream out(&sum, QIODevice::WriteOnly);
        out << checksum(bytes.constData(), bytes.size());
    }
    QSaveFile file(entryPath(sourcePath));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    file.write(sum);
    return file.commit();
}
