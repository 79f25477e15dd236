/*
 * Implements the file steps shared by every cut on top of std::filesystem and Qt. A cut is written
 * into the file createTemporary makes, then replaceTarget moves it over its target, or removeFile
 * drops it when anything fails. fsPath hands every QString to the standard library through UTF-16,
 * and sameFile first asks the disk and only then compares the paths as text.
 */
#include "output/OutputPaths.h"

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
    // equivalent returns false and sets ec when it cannot compare the two, as for a path not yet
    // on disk; the text comparison below covers that case.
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

QString createTemporary(const QString& target) {
    const QFileInfo info(target);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString reason;
    // Up to 20 random names are tried. NewOnly makes open fail instead of opening a file that is
    // already there, so a name in use is never overwritten.
    for (int attempt = 0; attempt < 20; ++attempt) {
        QString tag;
        for (int i = 0; i < 8; ++i)
            tag += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(36)]);
        QString path = info.dir().filePath(QLatin1Char('.') + info.completeBaseName() +
                                           QStringLiteral(".part-") + tag + suffix);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        reason = f.errorString();
        // Only a name taken by someone else is worth another try.
        if (f.error() != QFileDevice::OpenError || !QFileInfo::exists(path))
            break;
    }
    throw AudioError(QStringLiteral("Cannot create '%1': %2").arg(fileNameOf(target), reason));
}

void replaceTarget(const QString& temporary, const QString& target) {
    // The permissions are copied before the rename, while the old target still exists to read them
    // from.
    if (QFileInfo::exists(target))
        QFile::setPermissions(temporary, QFile::permissions(target));
    std::error_code ec;
    // std::filesystem::rename replaces an existing target in the same step, so no moment is left
    // without a file at that path.
    std::filesystem::rename(fsPath(temporary), fsPath(target), ec);
    if (ec)
        throw AudioError(QStringLiteral("Cannot write '%1': %2")
                             .arg(fileNameOf(target), QString::fromLocal8Bit(ec.message().c_str())));
}

void removeFile(const QString& path) {
    std::error_code ec;
    // The error code swallows any failure, and a path that does not exist is not an error for
    // remove.
    std::filesystem::remove(fsPath(path), ec);
}

} // namespace sondavo::paths
