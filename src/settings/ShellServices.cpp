/*
 * Finds and opens the help page and the home page through Shell(), and shows a file in the
 * platform's file manager. The opening work runs inside Step, so an exception gives false or opens
 * nothing instead of reaching the caller. ShowInFileManager picks its route when built: Explorer,
 * the session bus, or the file's folder, which is also what the first two fall back to.
 */
#include "settings/ShellServices.h"

#include "settings/Shell.h"
#include "settings/core/PublicSettings.h"
#include "settings/core/Step.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#if defined(SONDAVO_HAVE_DBUS) && !defined(Q_OS_WIN)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

#ifndef SONDAVO_DATA_FROM_BIN
// Relative to the program's folder; a build can define its own.
#define SONDAVO_DATA_FROM_BIN "../share/sondavo"
#endif

namespace {

constexpr char kHomePageAddress[] = "https://www.quorvel.com/sondavo";

} // namespace

QUrl HomePageUrl() {
    return QUrl(QString::fromLatin1(kHomePageAddress));
}

QString FindHelpPage(const QString& programFolder) {
    if (programFolder.isEmpty())
        return {};
    const QDir folder(programFolder);
    const QString name = QString::fromLatin1(kHelpPageName);
    for (const QString& candidate :
         {folder.filePath(name), folder.filePath(QStringLiteral(SONDAVO_DATA_FROM_BIN "/") + name)}) {
        const QFileInfo page(candidate);
        if (page.isFile())
            return QDir::cleanPath(page.absoluteFilePath());
    }
    return {};
}

bool OpenHelp() {
    bool opened = false;
    Step([&] {
        // While AppFolder is still empty, the executable's folder stands in.
        QString folder = M_PublicDim().AppFolder;
        if (folder.isEmpty())
            folder = QCoreApplication::applicationDirPath();
        const QString page = FindHelpPage(folder);
        if (!page.isEmpty())
            opened = Shell().openUrl(QUrl::fromLocalFile(page));
    });
    return opened;
}

bool OpenHomePage() {
    bool opened = false;
    Step([&] { opened = Shell().openUrl(HomePageUrl()); });
    return opened;
}

namespace {

void openFolderOf(const QString& path) {
    Step([&] { QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath())); });
}

} // namespace

void ShowInFileManager(const QString& path) {
#if defined(Q_OS_WIN)
    // Explorer reads its own command line: /select,"C:\path\name.mp3" as one argument.
    QProcess explorer;
    explorer.setProgram(QStringLiteral("explorer.exe"));
    // Native arguments reach Explorer exactly as written; QProcess's own quoting would wrap the
    // whole /select argument.
    explorer.setNativeArguments(QStringLiteral("/select,\"%1\"").arg(QDir::toNativeSeparators(path)));
    if (!explorer.startDetached())
        openFolderOf(path);
#elif defined(SONDAVO_HAVE_DBUS)
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolderOf(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id, left empty here.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Without a file manager that answers, the folder opens instead.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp,
                     [path](QDBusPendingCallWatcher* done) {
                         if (done->isError())
                             openFolderOf(path);
                         done->deleteLater();
                     });
#else
    openFolderOf(path);
#endif
}
