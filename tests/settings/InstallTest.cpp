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
    void SetUp() override {
#ifdef Q_OS_WIN
        GTEST_SKIP() << "the Windows layout keeps everything in the program's folder";
#endif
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
    QString installed(const QString& relative) const {
        return QDir(prefix.path()).filePath(relative);
    }

    QTemporaryDir prefix;
};

} // namespace

TEST_F(Install, PutsEveryFileInItsPlace) {
    QStringList expected = {
        kBinDir + QStringLiteral("/sondavo"),
        kBinDir + QStringLiteral("/sondavo-cli"),
        kDataDir + QStringLiteral("/sondavo/help.html"),
        kDataDir + QStringLiteral("/applications/sondavo.desktop"),
        kDataDir + QStringLiteral("/icons/hicolor/scalable/apps/sondavo.svg"),
    };
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        expected << kDataDir + QStringLiteral("/icons/hicolor/%1x%1/apps/sondavo.png").arg(size);

    for (const QString& file : expected)
        EXPECT_TRUE(QFileInfo(installed(file)).isFile()) << file.toStdString();
    EXPECT_TRUE(QFileInfo(installed(kBinDir + QStringLiteral("/sondavo"))).isExecutable());
}

TEST_F(Install, InstalledProgramFindsItsHelpPage) {
    EXPECT_EQ(FindHelpPage(installed(kBinDir)),
              QDir::cleanPath(installed(kDataDir + QStringLiteral("/sondavo/help.html"))));
}

TEST_F(Install, DesktopEntryStartsTheProgramWithItsIconForAudioFiles) {
    const QString entry = installed(kDataDir + QStringLiteral("/applications/sondavo.desktop"));
    const QMap<QString, QString> keys = desktopEntry(entry);
    EXPECT_EQ(keys.value(QStringLiteral("Icon")), QStringLiteral("sondavo"));
    EXPECT_EQ(keys.value(QStringLiteral("Exec")), QStringLiteral("sondavo %f"));
    const QStringList types = keys.value(QStringLiteral("MimeType")).split(QLatin1Char(';'));
    for (const char* type :
         {"audio/mpeg", "audio/x-ms-wma", "audio/ogg", "audio/x-vorbis+ogg", "audio/wav", "audio/x-wav"})
        EXPECT_TRUE(types.contains(QLatin1String(type))) << type;

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
    QString output;
    EXPECT_EQ(run(validator, {entry}, &output), 0) << output.toStdString();
    EXPECT_TRUE(output.trimmed().isEmpty()) << output.toStdString();
}

TEST(BuildTree, HelpPageSitsBesideTheProgram) {
    if (!programIsBuilt())
        GTEST_SKIP() << "build every target before running this test";
    EXPECT_EQ(FindHelpPage(QDir(kBuildDir).filePath(QStringLiteral("src"))),
              QDir(kBuildDir).filePath(QStringLiteral("src/help.html")));
}
