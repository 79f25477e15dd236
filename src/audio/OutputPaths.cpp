/*
 * Collects the file-system steps of writing a cut: converting paths for std::filesystem, comparing
 * two files, and making the hidden temporary file that is filled and then renamed over the target.
 * TemporaryOutput owns that file as an open QFile from construction until commit(). commit()
 * flushes the file, closes it and calls replaceTarget. If commit() is never reached, or throws
 * before the rename succeeds, the destructor removes the temporary. Failures are reported as
 * AudioError naming the target's file.
 */
#include "audio/OutputPaths.h"

#include "audio/AudioTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <system_error>

namespace sondavo::paths {

std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

QString fileNameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

bool sameFile(const QString& a, const QString& b) {
    std::error_code ec;
    // With the error_code overload, a path that does not exist sets ec instead of throwing; the
    // comparison then falls back to the cleaned absolute paths.
    if (std::filesystem::equivalent(fsPath(a), fsPath(b), ec))
        return true;
    const QString ca = QDir::cleanPath(QFileInfo(a).absoluteFilePath());
    const QString cb = QDir::cleanPath(QFileInfo(b).absoluteFilePath());
#ifdef Q_OS_WIN
    return ca.compare(cb, Qt::CaseInsensitive) == 0;
#else
    return ca == cb;
#endif
}

namespace {
// A new file beside `target`, created exclusively and left open for reading and writing.
std::unique_ptr<QFile> createExclusive(const QString& target) {
    const QFileInfo info(target);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString reason;
    // Up to 20 names are tried, each with 8 random characters out of 36. For example,
    // "/music/song.flac" gives a name such as "/music/.song.part-k3x9a0qz.flac". NewOnly makes
    // open fail whenever the name already exists.
    for (int attempt = 0; attempt < 20; ++attempt) {
        QString tag;
        for (int i = 0; i < 8; ++i)
            tag += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(36)]);
        auto f = std::make_unique<QFile>(info.dir().filePath(QLatin1Char('.') + info.completeBaseName() +
                                                             QStringLiteral(".part-") + tag + suffix));
        if (f->open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered))
            return f;
        // Any failure other than a name that now exists ends the loop at once, and its reason goes
        // into the thrown message.
        reason = f->errorString();
        // Only a name taken by someone else is worth another try.
        if (f->error() != QFileDevice::OpenError || !QFileInfo::exists(f->fileName()))
            break;
    }
    throw AudioError(QStringLiteral("Cannot create '%1': %2").arg(fileNameOf(target), reason));
}
} // namespace

QString createTemporary(const QString& target) {
    // The QFile is destroyed at the end of this statement, which closes it; the empty file stays
    // on disk for the caller.
    return createExclusive(target)->fileName();
}

void refuseSpecialTarget(const QString& target) {
    const QFileInfo info(target);
    if (info.exists() && info.isDir())
        throw AudioError(QStringLiteral("Cannot write '%1': it is a folder").arg(fileNameOf(target)));
    if (info.exists() && !info.isFile())
        throw AudioError(QStringLiteral("Cannot write '%1': it is no regular file").arg(fileNameOf(target)));
}

TemporaryOutput::TemporaryOutput(const QString& target) : m_target(target), m_file(createExclusive(target)) {
    // The path is kept apart from m_file so the destructor can still remove the file by name after
    // closing it.
    m_path = m_file->fileName();
}

TemporaryOutput::~TemporaryOutput() {
    if (m_file) {
        m_file->close();
        removeFile(m_path);
    }
}

int TemporaryOutput::handle() const {
    return m_file ? m_file->handle() : -1;
}

void TemporaryOutput::commit() {
    if (!m_file)
        return;
    // Some file systems report a full disk only when the data reaches them.
    const bool flushed = m_file->flush();
    // The reason is read before close(), so the message describes the failed flush.
    const QString reason = m_file->errorString();
    m_file->close();
    if (!flushed || m_file->error() != QFileDevice::NoError)
        throw AudioError(QStringLiteral("Cannot write '%1': %2").arg(fileNameOf(m_target), reason));
    // If the rename throws, m_file is still set and the destructor removes the temporary.
    // Resetting it only after success means the destructor does nothing, and a second commit()
    // returns at once.
    replaceTarget(m_path, m_target);
    m_file.reset();
}

void replaceTarget(const QString& temporary, const QString& target) {
    // Copying the target's permissions to the temporary before the rename lets the replaced file
    // keep them; a target that does not exist yet keeps the temporary's own permissions.
    if (QFileInfo::exists(target))
        QFile::setPermissions(temporary, QFile::permissions(target));
    std::error_code ec;
    std::filesystem::rename(fsPath(temporary), fsPath(target), ec);
    if (ec)
        throw AudioError(QStringLiteral("Cannot write '%1': %2")
                             .arg(fileNameOf(target), QString::fromLocal8Bit(ec.message().c_str())));
}

void removeFile(const QString& path) {
    std::error_code ec;
    std::filesystem::remove(fsPath(path), ec);
}

} // namespace sondavo::paths
