#pragma once

#include "settings/Shell.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <functional>
#include <vector>

// The test double of the shell: answers the file dialogs from queues (an empty queue
// answers "cancelled"), keeps every message box it was asked to show and every address
// it was asked to open, and answers those with `urlOpens`. No window ever opens.
// Installed with setShell by the fixture, or for a scope with InstalledShell.
class ScriptedShell final : public IShell {
public:
    struct Message {
        QMessageBox::Icon icon;
        QString title;
        QString text;
    };
    struct SaveRequest {
        QString proposedPath;
        QString filter;
        QString defaultSuffix;
    };

    std::deque<QString> openAnswers;
    std::deque<QString> saveAnswers;
    std::vector<QStringList> openFilters;
    std::vector<QString> openFolders;
    std::vector<SaveRequest> saveRequests;
    std::vector<Message> messages;
    std::vector<QUrl> urls;
    // The questions asked, and their answers in turn (none left: the second button).
    std::vector<Message> questions;
    std::deque<bool> askAnswers;
    bool urlOpens = true;
    // The files asked to be shown in the file manager.
    std::vector<QString> shownFiles;
    // Runs while a message box would be open (the window is then in its reporting state).
    std::function<void(const Message&)> onMessage;

    QString openFileName(QWidget*, const QString& folder, const QStringList& filters) override;
    QString saveFileName(QWidget*, const QString& proposedPath, const QString& filter,
                         const QString& defaultSuffix) override;
    void message(QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text) override;
    bool ask(QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text, const QString& yes,
             const QString& no) override;
    bool openUrl(const QUrl& url) override;
    void showInFileManager(const QString& path) override;
};

// Installs a shell for its own lifetime.
class InstalledShell {
public:
    explicit InstalledShell(IShell& shell) { setShell(&shell); }
    ~InstalledShell() { setShell(nullptr); }
    InstalledShell(const InstalledShell&) = delete;
    InstalledShell& operator=(const InstalledShell&) = delete;
};
