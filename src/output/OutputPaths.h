#pragma once

#include <QString>
#include <filesystem>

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

// Puts the finished `temporary` in the place of `target` in one rename; a file that is
// replaced keeps its permissions. Throws AudioError "Cannot write 'name': reason".
void replaceTarget(const QString& temporary, const QString& target);

// Removes `path` if it exists; a failure is ignored (the caller is already failing).
void removeFile(const QString& path);

} // namespace sondavo::paths
