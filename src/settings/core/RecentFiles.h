#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QSettings;

// The files opened last, most recent first: at most ten, each once. Kept under
// "RecentFiles" in a file of their own in the user's data folder (recent-files.ini),
// apart from the settings store, which the program only reads. A plain value: any
// thread, one at a time.
class RecentFiles {
public:
    static constexpr int kMost = 10;

    // One entry of the list as the menu shows it.
    struct Entry {
        QString path;
        bool missing = false; // the file no longer exists
    };

    RecentFiles() = default;
    // The list `paths` with empty names and repeats left out, cut to kMost.
    explicit RecentFiles(const QStringList& paths);

    const QStringList& paths() const { return m_paths; }
    bool isEmpty() const { return m_paths.isEmpty(); }

    // Puts `path` first; an earlier entry of the same file goes, and the oldest past
    // kMost.
    void add(const QString& path);
    // Takes `path` off the list; false when it was not on it.
    bool remove(const QString& path);
    void clear() { m_paths.clear(); }

    // The entries, each marked missing when `exists` (by default: is a file) says so.
    std::vector<Entry> entries(const std::function<bool(const QString&)>& exists = {}) const;

    // The list in `store`: a value that is not a list of texts (or one text) reads as
    // an empty list.
    static RecentFiles load(const QSettings& store);
    void save(QSettings& store) const;
    // The program's own list file (file()).
    static RecentFiles load();
    void save() const;
    static QString file();

    // Whether two paths name the same file as the list counts them: the same absolute,
    // cleaned path (without regard to case on Windows).
    static bool samePath(const QString& a, const QString& b);

private:
    QStringList m_paths;
};
