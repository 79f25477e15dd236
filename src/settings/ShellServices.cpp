#include "settings/ShellServices.h"

#include "settings/Shell.h"
#include "settings/core/PublicSettings.h"
#include "settings/core/Step.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef SONDAVO_DATA_FROM_BIN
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
