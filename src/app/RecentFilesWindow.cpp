// The window's recent files: the menu on "Open", the list kept as sources open, and the
// last saved file shown in the file manager.

#include "app/FormMain.h"
#include "app/RecentMenu.h"
#include "settings/Shell.h"
#include "settings/core/RecentFiles.h"
#include "settings/core/Step.h"

#include <QFileInfo>
#include <QPushButton>

// Creates the menu on CmdOpen and connects its signals to this window. Each time the session opens
// a source, the stored list is loaded, the source path is added to it, and the list is saved
// again, inside a Step.
void FormMain::setUpRecentFiles() {
    m_recent = new RecentMenu(CmdOpen);
    connect(m_recent, &RecentMenu::chosen, this, &FormMain::openRecent);
    connect(m_recent, &RecentMenu::showSaved, this,
            [this](const QString& path) { Step([&] { Shell().showInFileManager(path); }); });
    connect(m_session.get(), &EditSession::sourceOpened, this, [this] {
        Step([&] {
            RecentFiles recent = RecentFiles::load();
            recent.add(m_session->sourcePath());
            recent.save();
        });
    });
}

// The `missing` flag comes from when the menu was filled. A missing entry is therefore removed
// from the list even if the file exists again by now. Choosing an entry does nothing while a cut
// is running.
void FormMain::openRecent(const QString& path, bool missing) {
    if (m_session->cutRunning())
        return;
    if (!missing && QFileInfo(path).isFile()) {
        openSource(path);
        return;
    }
    Step([&] {
        RecentFiles recent = RecentFiles::load();
        recent.remove(path);
        recent.save();
    });
    Shell().message(this, QMessageBox::Information, QStringLiteral("Sondavo"),
                    QStringLiteral("The file no longer exists and is taken off the recent files:\n") + path);
}
