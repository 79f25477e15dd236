#pragma once

#include "audio/peaks/PeakData.h"

#include <QString>
#include <memory>

// Peaks kept between runs, one file per source in a folder of the user's cache
// (QStandardPaths::CacheLocation, "peaks" under it, unless another folder is given).
//
// An entry belongs to a source path and holds the size and modification time the
// source had when its peaks were made; an entry whose source has changed since, or
// that is truncated or fails its checksum, counts as missing and is written anew by
// the next save. Entries are written whole or not at all. Any thread may use an
// instance; two threads saving the same source at once leave one of the two entries.
class PeakCache {
public:
    // An empty folder means the user's cache folder.
    explicit PeakCache(QString folder = {});

    QString folder() const { return m_folder; }
    // The entry file that stands for `sourcePath`.
    QString entryPath(const QString& sourcePath) const;

    // The finished peaks of `sourcePath`, or null when no valid entry is there.
    std::shared_ptr<PeakData> load(const QString& sourcePath) const;
    // Stores finished peaks; false when the entry could not be written.
    bool save(const QString& sourcePath, const PeakData& peaks) const;

private:
    QString m_folder;
};
