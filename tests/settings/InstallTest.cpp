/*
 * Runs cmake --install from the build tree into a fresh temporary prefix before every Install
 * test, then checks the result. It checks that each expected file is present, that the help page
 * is found from the bin folder, and that the desktop entry and metainfo list the right keys and
 * media types. It runs external validators, groff and the command line's own help on the installed
 * files. A package test builds the Debian package with cpack and checks its file list and Depends
 * field. Tests skip on Windows, when the program is not built, or when a needed tool is missing.
 * The build and install locations come from compile-time macros and are joined to the prefix as
 * relative paths.
 */
#include "settings/ShellServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// These tests install the built program into a temporary prefix, so they need the whole
// build, not only this test executable.

namespace {

const QString kBuildDir = QStringLiteral(SONDAVO_BINARY_DIR);
const QString kBinDir = QStringLiteral(SONDAVO_INSTALL_BINDIR);
const QString kDataDir = QStringLiteral(SONDAVO_INSTALL_DATADIR);
const QString kLibDir = QStringLiteral(SONDAVO_INSTALL_LIBDIR);
const QString kManDir = QStringLiteral(SONDAVO_INSTALL_MANDIR);
const QString kMetainfo = QStringLiteral("com.quorvel.sondavo.metainfo.xml");

// Both executables must exist in src/ of the build tree.
bool programIsBuilt() {
    return QFileInfo(QDir(kBuildDir).filePath(QStringLiteral("src/sondavo"))).isExecutable() &&
           QFileInfo(QDir(kBuildDir).filePath(QStringLiteral("src/sondavo-cli"))).isExecutable();
}

// Runs a program; returns its exit code and fills `output` with what it printed.
int run(const QString& program, const QStringList& arguments, QString* output) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    *output = QString::fromLocal8Bit(process.readAll());
    return process.exitCode();
}

// Runs an installed tool such as a validator; false when it is not installed.
bool runTool(const char* tool, const QStringList& arguments, int* status, QString* output) {
    // Looks the tool up on PATH.
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(tool));
    if (found.isEmpty())
        return false;
    *status = run(found, arguments, output);
    return true;
}

// The keys of a desktop entry's main group. (QSettings will not do: ';' starts an INI comment.)
QMap<QString, QString> desktopEntry(const QString& path) {
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QStringLiteral("[Desktop Entry]");
        else if (inEntry && line.contains(QLatin1Char('=')) && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

class Install : public ::testing::Test {
protected:
    // Each test installs into its own prefix, so no test sees files another test left behind.
    void SetUp() override {
#ifdef Q_OS_WIN
        GTEST_SKIP() << "the Windows layout keeps everything in the program's folder";
#endif
        // Installing needs the targets already built.
        if (!programIsBuilt())
            GTEST_SKIP() << "build every target before running these tests";
        ASSERT_TRUE(prefix.isValid());
        QString output;
        ASSERT_EQ(run(QStringLiteral(SONDAVO_CMAKE_COMMAND),
                      {QStringLiteral("--install"), kBuildDir, QStringLiteral("--prefix"), prefix.path()},
                      &output),
                  0)
            << output.toStdString();
    }
    // Joins a path relative to the install root under the temporary prefix.
    QString installed(const QString& relative) const {
        return QDir(prefix.path()).filePath(relative);
    }

    QTemporaryDir prefix;
};

} // namespace

// The PNG icon comes in seven sizes, next to the scalable SVG.
TEST_F(Install, PutsEveryFileInItsPlace) {
    QStringList expected = {
        kBinDir + QStringLiteral("/sondavo"),
        kBinDir + QStringLiteral("/sondavo-cli"),
        kLibDir + QStringLiteral("/sondavo/sondavo-cli-commands.so"),
        kDataDir + QStringLiteral("/sondavo/help.html"),
        kDataDir + QStringLiteral("/applications/sondavo.desktop"),
        kDataDir + QStringLiteral("/icons/hicolor/scalable/apps/sondavo.svg"),
        kDataDir + QStringLiteral("/metainfo/") + kMetainfo,
        kManDir + QStringLiteral("/man1/sondavo.1"),
        kManDir + QStringLiteral("/man1/sondavo-cli.1"),
    };
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        expected << kDataDir + QStringLiteral("/icons/hicolor/%1x%1/apps/sondavo.png").arg(size);

    for (const QString& file : expected)
        EXPECT_TRUE(QFileInfo(installed(file)).isFile()) << file.toStdString();
    EXPECT_TRUE(QFileInfo(installed(kBinDir + QStringLiteral("/sondavo"))).isExecutable());
}

TEST_F(Install, InstalledProgramFindsItsHelpPage) {
    // The expected path goes through cleanPath, so a result that reaches the data folder through
    // ".." still compares equal.
    EXPECT_EQ(FindHelpPage(installed(kBinDir)),
              QDir::cleanPath(installed(kDataDir + QStringLiteral("/sondavo/help.html"))));
}

TEST_F(Install, DesktopEntryStartsTheProgramWithItsIconForAudioFiles) {
    const QString entry = installed(kDataDir + QStringLiteral("/applications/sondavo.desktop"));
    const QMap<QString, QString> keys = desktopEntry(entry);
    EXPECT_EQ(keys.value(QStringLiteral("Icon")), QStringLiteral("sondavo"));
    EXPECT_EQ(keys.value(QStringLiteral("Exec")), QStringLiteral("sondavo %f"));
    // The trailing ';' leaves an empty last item, which does not affect contains().
    const QStringList types = keys.value(QStringLiteral("MimeType")).split(QLatin1Char(';'));
    // The formats the reader opens, by the names shared-mime-info gives them.
    for (const char* type :
         {"audio/mpeg",       "audio/x-ms-wma", "audio/ogg",   "audio/x-vorbis+ogg", "audio/x-opus+ogg",
          "audio/x-flac+ogg", "audio/wav",      "audio/x-wav", "audio/flac",         "audio/x-flac",
          "audio/mp4",        "audio/x-m4a",    "audio/aac",   "audio/x-aac",        "audio/x-aiff",
          "audio/x-caf",      "audio/basic",    "audio/x-ape", "audio/x-wavpack",    "audio/x-matroska"})
        EXPECT_TRUE(types.contains(QLatin1String(type))) << type;

    int status = 0;
    QString output;
    // The skip comes after the checks above, so a missing validator does not stop those checks
    // from running.
    if (!runTool("desktop-file-validate", {entry}, &status, &output))
        GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
    EXPECT_EQ(status, 0) << output.toStdString();
    // Any printed line is a warning, so the validator must print nothing at all.
    EXPECT_TRUE(output.trimmed().isEmpty()) << output.toStdString();
}

TEST_F(Install, MetainfoDescribesTheProgramAndItsTypes) {
    const QString metainfo = installed(kDataDir + QStringLiteral("/metainfo/") + kMetainfo);
    QFile file(metainfo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(file.readAll());
    for (const char* binary : {"sondavo", "sondavo-cli"})
        EXPECT_TRUE(text.contains(QStringLiteral("<binary>%1</binary>").arg(QLatin1String(binary))))
            << binary;
    EXPECT_TRUE(
        text.contains(QStringLiteral("<launchable type=\"desktop-id\">sondavo.desktop</launchable>")));
    // Software centres offer the program for the same files the desktop entry opens.
    const QString entry = installed(kDataDir + QStringLiteral("/applications/sondavo.desktop"));
    // SkipEmptyParts drops the empty item after the final ';', so the count matches the number of
    // mediatype tags: "audio/mpeg;audio/ogg;" gives 2.
    const QStringList types =
        desktopEntry(entry).value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    EXPECT_EQ(text.count(QStringLiteral("<mediatype>")), types.size());
    for (const QString& type : types)
        EXPECT_TRUE(text.contains(QStringLiteral("<mediatype>%1</mediatype>").arg(type)))
            << type.toStdString();

    int status = 0;
    QString output;
    if (!runTool("appstreamcli", {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo}, &status,
                 &output))
        GTEST_SKIP() << "appstreamcli (appstream) is not installed";
    EXPECT_EQ(status, 0) << output.toStdString();
}

TEST_F(Install, ManualPagesFormatWithoutWarnings) {
    for (const char* page : {"sondavo.1", "sondavo-cli.1"}) {
        const QString path = installed(kManDir + QStringLiteral("/man1/") + QLatin1String(page));
        int status = 0;
        QString output;
        // -ww turns on all warnings and -z discards the formatted output, so anything printed is a
        // warning.
        if (!runTool("groff",
                     {QStringLiteral("-man"), QStringLiteral("-Tutf8"), QStringLiteral("-ww"),
                      QStringLiteral("-z"), path},
                     &status, &output))
            GTEST_SKIP() << "groff is not installed";
        EXPECT_EQ(status, 0) << page;
        EXPECT_TRUE(output.trimmed().isEmpty()) << page << ": " << output.toStdString();
    }
}

// Every help text of the command line fits a terminal of 80 columns: the overview and
// each command's, the commands taken from the overview so that a new one is checked too.
TEST_F(Install, CommandLineHelpFitsEightyColumns) {
    // The command names are read from this overview rather than listed here.
    const QString cli = installed(kBinDir + QStringLiteral("/sondavo-cli"));
    QString overview;
    ASSERT_EQ(run(cli, {QStringLiteral("--help")}, &overview), 0);
    QList<QStringList> runs = {{QStringLiteral("--help")}};
    bool inCommands = false;
    // The "Commands:" heading starts the list and the next empty line ends it. A command's line
    // starts with exactly two spaces, which leaves out more deeply indented continuation lines.
    // Its first word is the command name.
    for (const QString& line : overview.split(QLatin1Char('\n'))) {
        if (line == QStringLiteral("Commands:"))
            inCommands = true;
        else if (line.isEmpty())
            inCommands = false;
        else if (inCommands && line.startsWith(QStringLiteral("  ")) && line.at(2) != QLatin1Char(' '))
            runs.append({line.trimmed().section(QLatin1Char(' '), 0, 0), QStringLiteral("--help")});
    }
    // The overview itself plus at least three commands.
    EXPECT_GE(runs.size(), 4) << overview.toStdString();
    for (const QStringList& arguments : runs) {
        QString output;
        EXPECT_EQ(run(cli, arguments, &output), 0) << arguments.join(QLatin1Char(' ')).toStdString();
        // The width is counted in QString characters (UTF-16 units).
        for (const QString& line : output.split(QLatin1Char('\n')))
            EXPECT_LE(line.size(), 80)
                << arguments.join(QLatin1Char(' ')).toStdString() << ": " << line.toStdString();
    }
}

// The Debian package holds what an install puts under /usr, and its dependencies come
// from the libraries the programs link.
TEST(Package, HoldsEveryInstalledFileAndItsLibrariesDependencies) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Debian packages only";
#endif
    if (!programIsBuilt())
        GTEST_SKIP() << "build every target before running this test";
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg-shlibdeps")).isEmpty())
        GTEST_SKIP() << "dpkg-shlibdeps (dpkg-dev) is not installed";
    // cpack writes the package into this folder.
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QString output;
    ASSERT_EQ(
        run(QStringLiteral(SONDAVO_CPACK_COMMAND),
            {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
             QDir(kBuildDir).filePath(QStringLiteral("CPackConfig.cmake")), QStringLiteral("-B"), out.path()},
            &output),
        0)
        << output.toStdString();
    const QStringList debs = QDir(out.path()).entryList({QStringLiteral("sondavo_*.deb")}, QDir::Files);
    // Exactly one package matches the pattern; otherwise the cpack output is shown.
    ASSERT_EQ(debs.size(), 1) << output.toStdString();
    const QString deb = QDir(out.path()).filePath(debs.first());

    QString contents;
    ASSERT_EQ(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb}, &contents), 0)
        << contents.toStdString();
    QStringList expected = {
        QStringLiteral("./usr/bin/sondavo"),
        QStringLiteral("./usr/bin/sondavo-cli"),
        QStringLiteral("./usr/") + kLibDir + QStringLiteral("/sondavo/sondavo-cli-commands.so"),
        QStringLiteral("./usr/share/sondavo/help.html"),
        QStringLiteral("./usr/share/applications/sondavo.desktop"),
        QStringLiteral("./usr/share/metainfo/") + kMetainfo,
        QStringLiteral("./usr/share/icons/hicolor/scalable/apps/sondavo.svg"),
        QStringLiteral("./usr/share/man/man1/sondavo.1"),
        QStringLiteral("./usr/share/man/man1/sondavo-cli.1"),
    };
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        expected << QStringLiteral("./usr/share/icons/hicolor/%1x%1/apps/sondavo.png").arg(size);
    for (const QString& file : expected)
        EXPECT_TRUE(contents.contains(QLatin1Char(' ') + file + QLatin1Char('\n'))) << file.toStdString();

    QString depends;
    ASSERT_EQ(
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")}, &depends), 0);
    // These names must appear in the Depends field.
    for (const char* library : {"libqt6widgets6", "libqt6multimedia6", "libavcodec", "libmp3lame0",
                                "libtag1v5", "libvorbisenc2", "libqt6svg6"})
        EXPECT_TRUE(depends.contains(QLatin1String(library))) << library << " in " << depends.toStdString();
}

// In the build tree the help page sits in the same src folder as the program.
TEST(BuildTree, HelpPageSitsBesideTheProgram) {
    if (!programIsBuilt())
        GTEST_SKIP() << "build every target before running this test";
    EXPECT_EQ(FindHelpPage(QDir(kBuildDir).filePath(QStringLiteral("src"))),
              QDir(kBuildDir).filePath(QStringLiteral("src/help.html")));
}
