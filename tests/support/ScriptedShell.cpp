/*
 * Each scripted dialog call first records its arguments in the matching vector, then takes its
 * answer from the front of a queue, so queued answers are used in the order the calls arrive.
 */
#include "support/ScriptedShell.h"

namespace {

// An empty queue gives an empty string, which the file dialogs return as their cancelled result.
QString takeFront(std::deque<QString>& answers) {
    if (answers.empty())
        return {};
    QString answer = answers.front();
    answers.pop_front();
    return answer;
}

} // namespace

QString ScriptedShell::openFileName(QWidget*, const QString& folder, const QStringList& filters) {
    openFolders.push_back(folder);
    openFilters.push_back(filters);
    return takeFront(openAnswers);
}

QString ScriptedShell::saveFileName(QWidget*, const QString& proposedPath, const QString& filter,
                                    const QString& defaultSuffix) {
    saveRequests.push_back({proposedPath, filter, defaultSuffix});
    return takeFront(saveAnswers);
}

void ScriptedShell::message(QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text) {
    // The message is stored before onMessage runs, so the callback can read it as messages.back().
    messages.push_back({icon, title, text});
    if (onMessage)
        onMessage(messages.back());
}

// The two button labels are not recorded; only icon, title and text are.
bool ScriptedShell::ask(QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text,
                        const QString&, const QString&) {
    questions.push_back({icon, title, text});
    if (askAnswers.empty())
        return false;
    const bool answer = askAnswers.front();
    askAnswers.pop_front();
    return answer;
}

bool ScriptedShell::openUrl(const QUrl& url) {
    urls.push_back(url);
    // Every call gets the same urlOpens value, and the address is recorded either way.
    return urlOpens;
}

void ScriptedShell::showInFileManager(const QString& path) {
    shownFiles.push_back(path);
}
