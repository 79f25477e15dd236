#pragma once

#include <QString>
#include <QUrl>

// The help page and the home page, opened in the user's browser through Shell(), so
// that tests answer them. Neither keeps state; user-interface thread only. A page that
// cannot be found or opened shows nothing: both report through their result only.

// The help page's file name, beside the program or in its installed data folder.
inline constexpr char kHelpPageName[] = "help.html";

// The home page of the program's maker.
QUrl HomePageUrl();

// The help page of a program living in `programFolder`: beside the program first, then
// in the data folder of an installed program (../share/sondavo/ on Linux). Empty when
// neither exists.
QString FindHelpPage(const QString& programFolder);

// The main window's Help command: opens the help page of the program in AppFolder (the
// program's own folder before AppFolder is set). Returns whether a page was handed to
// the browser.
bool OpenHelp();

// Opens the maker's home page in the user's default browser. Returns whether it opened.
bool OpenHomePage();

// Shows the file `path` in the desktop's file manager, selected where the platform
// allows: on Windows through Explorer's /select, on other systems through the
// freedesktop call org.freedesktop.FileManager1.ShowItems on the session bus (where the
// program was built with Qt D-Bus). When neither is there or the call fails, the file's
// folder is opened instead. Returns at once; what the file manager does is not awaited.
void ShowInFileManager(const QString& path);
