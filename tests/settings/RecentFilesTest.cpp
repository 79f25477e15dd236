/*
 * Checks RecentFiles. add keeps paths newest first, once each by cleaned spelling, skips empty
 * names, and holds at most ten. entries marks paths that are not existing files when it is called,
 * and remove reports whether it took a path off. load and save go through QSettings under the
 * RecentFiles key, and the RecentFilesStore fixture gives each test its own ini file in a
 * temporary folder. Unreadable stored values load as an empty list, and stored lists are trimmed
 * to ten and freed of repeats.
 */
#include "settings/core/RecentFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

// Every test works on files of its own in a temporary folder: the user's list is never
// read or written.
namespace {

// Both ends are included: numbered(1, 3) gives /music/1.mp3, /music/2.mp3 and /music/3.mp3. When
// first is greater than last the list is empty.
QStringList numbered(int first, int last) {
    QStringList paths;
    for (int n = first; n <= last; ++n)
        paths << QStringLiteral("/music/%1.mp3").arg(n);
    return paths;
}

class RecentFilesStore : public testing::Test {
protected:
    // Without a valid folder, path() would name a file in no usable place, so the test stops here.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path() const { return m_dir.filePath(QStringLiteral("recent-files.ini")); }

private:
    QTemporaryDir m_dir;
};

} // namespace

// Each case uses a fresh RecentFiles so no case sees another's paths. In the spelling case,
// /music/x/../a.mp3 and /music//a.mp3 both clean to /music/a.mp3, which leaves a single entry.
TEST(RecentFiles, MostRecentFirstEachOnceAtMostTen) {
    const struct {
        const char* name;
        QStringList added; // in the order opened
        QStringList expected;
    } cases[] = {
        {"one", {QStringLiteral("/music/a.mp3")}, {QStringLiteral("/music/a.mp3")}},
        {"newest first",
         {QStringLiteral("/music/a.mp3"), QStringLiteral("/music/b.mp3")},
         {QStringLiteral("/music/b.mp3"), QStringLiteral("/music/a.mp3")}},
        {"opened again moves to the front",
         {QStringLiteral("/music/a.mp3"), QStringLiteral("/music/b.mp3"), QStringLiteral("/music/a.mp3")},
         {QStringLiteral("/music/a.mp3"), QStringLiteral("/music/b.mp3")}},
        {"the same file by another spelling",
         {QStringLiteral("/music/a.mp3"), QStringLiteral("/music/x/../a.mp3"),
          QStringLiteral("/music//a.mp3")},
         {QStringLiteral("/music/a.mp3")}},
        {"empty names are not files",
         {QString(), QStringLiteral("/music/a.mp3"), QString()},
         {QStringLiteral("/music/a.mp3")}},
        {"ten kept", numbered(1, 10),
         [] {
             // The paths are added 1 to 10, so the list reads 10 down to 1.
             QStringList l = numbered(1, 10);
             std::reverse(l.begin(), l.end());
             return l;
         }()},
        {"the oldest goes past ten", numbered(1, 12),
         [] {
             // Twelve are added; 1 and 2 are the oldest and fall off, which leaves 12 down to 3.
             QStringList l = numbered(3, 12);
             std::reverse(l.begin(), l.end());
             return l;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecentFiles recent;
        for (const QString& path : c.added)
            recent.add(path);
        EXPECT_EQ(recent.paths(), c.expected);
    }
}

TEST(RecentFiles, MissingFilesAreMarkedAndTakenOff) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString kept = dir.filePath(QStringLiteral("kept.mp3"));
    const QString gone = dir.filePath(QStringLiteral("gone.mp3"));
    for (const QString& path : {kept, gone}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    RecentFiles recent;
    recent.add(kept);
    recent.add(gone);
    // The folder is kept in the list but reported missing, and it is expected back in cleaned
    // form.
    recent.add(dir.path()); // a folder is no file to open
    // gone is deleted after it was added and is still reported missing, so the mark is worked out
    // when entries() is called, not when add() is.
    ASSERT_TRUE(QFile::remove(gone));

    const std::vector<RecentFiles::Entry> entries = recent.entries();
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[0].path, QDir::cleanPath(dir.path()));
    EXPECT_TRUE(entries[0].missing);
    EXPECT_EQ(entries[1].path, gone);
    EXPECT_TRUE(entries[1].missing);
    EXPECT_EQ(entries[2].path, kept);
    EXPECT_FALSE(entries[2].missing);

    EXPECT_TRUE(recent.remove(gone));
    // The path is already off the list, so a second remove finds nothing and returns false.
    EXPECT_FALSE(recent.remove(gone));
    EXPECT_EQ(recent.paths(), (QStringList{QDir::cleanPath(dir.path()), kept}));
}

// For each case the raw value is written, then loaded, saved and loaded again, so what load
// accepts also survives save. A path holding a comma must stay one entry. Too many entries come
// back as the first ten, repeats come back once, and an int or raw bytes come back as an empty
// list.
TEST_F(RecentFilesStore, RoundTripsAndReadsWhatItCan) {
    const struct {
        const char* name;
        QVariant stored;
        QStringList expected;
    } cases[] = {
        {"nothing stored", QVariant(), {}},
        {"one", QStringList{QStringLiteral("/m/a, b.mp3")}, {QStringLiteral("/m/a, b.mp3")}},
        {"many", numbered(1, 10), numbered(1, 10)},
        {"too many, by hand", numbered(1, 15), numbered(1, 10)},
        {"repeats, by hand",
         QStringList{QStringLiteral("/m/a.mp3"), QStringLiteral("/m/a.mp3")},
         {QStringLiteral("/m/a.mp3")}},
        {"a number", 7, {}},
        {"bytes", QByteArray("/m/a.mp3"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QSettings settings(path(), QSettings::IniFormat);
            // Clears the value of the previous case, which would otherwise remain when this case
            // stores nothing.
            settings.clear();
            if (c.stored.isValid())
                settings.setValue(QStringLiteral("RecentFiles"), c.stored);
        }
        const QSettings settings(path(), QSettings::IniFormat);
        const RecentFiles recent = RecentFiles::load(settings);
        EXPECT_EQ(recent.paths(), c.expected);
        {
            // Scoped so this QSettings is destroyed, writing the file, before reread opens it.
            QSettings again(path(), QSettings::IniFormat);
            recent.save(again);
        }
        const QSettings reread(path(), QSettings::IniFormat);
        EXPECT_EQ(RecentFiles::load(reread).paths(), c.expected);
    }
}
