#pragma once

#include <QString>
#include <filesystem>
#include <memory>

class QFile;

// The file-system steps every way of writing a cut shares: a path as the standard
// library takes it (UTF-16 on Windows), whether two paths name one file, the temporary
// file a cut is written to before it replaces its target, and a quiet removal.
// Any thread.
namespace sondavo::paths {

std::filesystem::path fsPath(const QString& path);

// The last part of `path`, as messages name a file.
QString fileNameOf(const QString& path);

// True when `a` and `b` are one file: the same file on disk (links included), or, for
// paths that do not exist yet, the same clean absolute path (case-blind on Windows).
bool sameFile(const QString& a, const QString& b);

// A new, empty file beside `target` whose name ends like the target's, so that it names
// the same format ("." + base + ".part-" + 8 letters + suffix). Created here with
// exclusive creation, so no one else's file is ever taken. Throws AudioError "Cannot
// create 'name': reason".
QString createTemporary(const QString& target);

// Throws AudioError "Cannot write 'name': it is no regular file" when `target` exists
// and is not a regular file (a folder, a pipe, a device, a socket): a cut is written
// beside its target and renamed over it, which such a thing cannot take.
void refuseSpecialTarget(const QString& target);

// The file a cut is written to: created beside `target` as createTemporary does, and
// held open (read and write) from then on, so that the writer and the tag writer reach
// it through handle() and never open it again by its name. commit() puts it in the
// target's place as replaceTarget does; destroyed without that, it is removed.
class TemporaryOutput {
public:
    explicit TemporaryOutput(const QString& target);
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    const QString& path() const { return m_path; }
    const QString& target() const { return m_target; }
    // The open file's descriptor; it stays open until commit() or the end.
    int handle() const;
    // Completes the file on disk and renames it over the target.
    void commit();

private:
    QString m_target, m_path;
    std::unique_ptr<QFile> m_file;
};

// Puts the finished `temporary` in the place of `target` in one rename; a file that is
// replaced keeps its permissions. Throws AudioError "Cannot write 'name': reason".
void replaceTarget(const QString& temporary, const QString& target);

// Removes `path` if it exists; a failure is ignored (the caller is already failing).
void removeFile(const QString& path);

} // namespace sondavo::paths
