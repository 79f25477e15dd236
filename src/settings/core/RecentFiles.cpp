/*
 * Keeps the recent-file list as cleaned absolute paths, newest first, and reads and writes it as
 * one value in its own INI file. Every insertion goes through add, which drops any entry samePath
 * matches before prepending. The list therefore holds each file once and never more than kMost.
 */
#include "settings/core/RecentFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

constexpr char kKey[] = "RecentFiles";

QString cleaned(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

RecentFiles::RecentFiles(const QStringList& paths) {
    // Adding from the back leaves the first of `paths` first, and a repeat keeps its earliest
    // place: {a, b, a} gives [a, b].
    for (auto it = paths.crbegin(); it != paths.crend(); ++it)
        add(*it);
}

bool RecentFiles::samePath(const QString& a, const QString& b) {
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity kCase = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity kCase = Qt::CaseSensitive;
#endif
    return cleaned(a).compare(cleaned(b), kCase) == 0;
}

void RecentFiles::add(const QString& path) {
    if (path.isEmpty())
        return;
    // Removing first keeps the file once, and lets a different spelling of the same path replace
    // the old entry.
    remove(path);
    m_paths.prepend(cleaned(path));
    while (m_paths.size() > kMost)
        m_paths.removeLast();
}

bool RecentFiles::remove(const QString& path) {
    const auto before = m_paths.size();
    m_paths.removeIf([&](const QString& entry) { return samePath(entry, path); });
    return m_paths.size() != before;
}

std::vector<RecentFiles::Entry>
RecentFiles::entries(const std::function<bool(const QString&)>& exists) const {
    std::vector<Entry> list;
    list.reserve(static_cast<size_t>(m_paths.size()));
    for (const QString& path : m_paths)
        list.push_back({path, !(exists ? exists(path) : QFileInfo(path).isFile())});
    return list;
}

RecentFiles RecentFiles::load(const QSettings& store) {
    const QVariant value = store.value(QString::fromLatin1(kKey));
    // An INI file gives a list of one back as plain text.
    if (value.typeId() == QMetaType::QString)
        return RecentFiles(QStringList{value.toString()});
    if (value.typeId() == QMetaType::QStringList)
        return RecentFiles(value.toStringList());
    return {};
}

void RecentFiles::save(QSettings& store) const {
    store.setValue(QString::fromLatin1(kKey), m_paths);
}

QString RecentFiles::file() {
    // In the per-user application data folder, so each user has a separate list.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("recent-files.ini"));
}

RecentFiles RecentFiles::load() {
    const QSettings store(file(), QSettings::IniFormat);
    return load(store);
}

void RecentFiles::save() const {
    QSettings store(file(), QSettings::IniFormat);
    save(store);
}
