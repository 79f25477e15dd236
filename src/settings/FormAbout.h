#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The About box (" About"): the program's icon, name, version and legal notice, and a
// picture that links to the maker's home page. Created when opened and discarded when
// closed; it keeps no state. User-interface thread only.
class FormAbout : public QDialog {
    Q_OBJECT

public:
    explicit FormAbout(QWidget* owner = nullptr);

    QLabel* Picture3 = nullptr;   // the program's icon, 32 x 32
    QLabel* SkinLabel1 = nullptr; // "Sondavo"
    QLabel* SkinLabel2 = nullptr; // "Version 2.0"
    QLabel* SkinLabel4 = nullptr; // the legal notice
    QLabel* Picture1 = nullptr;   // the home-page link, 148 x 16
    QPushButton* CmdOK = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The main window's About command: shows the About box modally, owned by `owner`.
void ShowAbout(QWidget* owner);
