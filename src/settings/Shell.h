#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

// What the windows ask of the desktop: file dialogs, message boxes, the browser and the
// file manager.
// The program answers through Qt; tests install their own answers with setShell.
// User-interface thread only.
class IShell {
public:
    virtual ~IShell() = default;

    // The open dialog: `filters` in order, the first selected, starting in `folder`
    // (empty lets the dialog choose). Returns the chosen path, or "" when cancelled.
    virtual QString openFileName(QWidget* owner, const QString& folder, const QStringList& filters) = 0;

    // The save dialog: starts at `proposedPath` (folder and name), offers the one
    // `filter`, appends `defaultSuffix` to a name typed without one, and asks before
    // replacing an existing file. Returns the chosen path, or "" when cancelled.
    virtual QString saveFileName(QWidget* owner, const QString& proposedPath, const QString& filter,
                                 const QString& defaultSuffix) = 0;

    // A modal message box with one OK button.
    virtual void message(QWidget* owner, QMessageBox::Icon icon, const QString& title,
                         const QString& text) = 0;

    // A modal question with two buttons, `yes` and `no`; true for `yes`. A message that
    // offers something to do next shows the information icon.
    virtual bool ask(QWidget* owner, QMessageBox::Icon icon, const QString& title, const QString& text,
                     const QString& yes, const QString& no) = 0;

    // Opens an address or a local file in the user's browser; false when nothing opened it.
    virtual bool openUrl(const QUrl& url) = 0;

    // Shows the file `path` selected in the desktop's file manager (ShowInFileManager).
    virtual void showInFileManager(const QString& path) = 0;
};

// A message's text as the rich text a message box shows: a line that holds a path
// ("Saved - /music/talk - 1.mp3") wraps only after the path's separators, never inside
// a name; everything else wraps as usual.
QString MessageHtml(const QString& text);

// The shell the windows use now: the Qt one unless a test installed its own.
IShell& Shell();
// Installs `shell` (not owned); nullptr returns to the Qt one.
void setShell(IShell* shell);
