#pragma once

#include <QObject>
#include <QString>

class QMenu;
class QPushButton;
class QToolButton;

// The menu of the files opened last, offered from an arrow at the right edge of
// "Open" and on a right-click of "Open". It reads the list (RecentFiles) each time it
// opens, most recent first; a file that no longer exists is marked "(missing)".
// Choosing an entry reports it; the window opens it or, when it is missing, takes it
// off the list. Once a cut has been saved, the menu also offers to show that file in
// the file manager. User-interface thread only.
class RecentMenu : public QObject {
    Q_OBJECT
public:
    explicit RecentMenu(QPushButton* open);

    QToolButton* arrow() const { return m_arrow; }
    QMenu* menu() const { return m_menu; }
    // Fills the menu from the list, as it is filled before it shows.
    void fill();
    // The file the last cut saved, which "Show Saved File in Folder" shows.
    void setLastSaved(const QString& path) { m_lastSaved = path; }

signals:
    void chosen(const QString& path, bool missing);
    void showSaved(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeArrow();

    QPushButton* m_open;
    QToolButton* m_arrow;
    QMenu* m_menu;
    QString m_lastSaved;
};
