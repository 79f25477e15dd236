#pragma once

#include <QDialog>

class QHBoxLayout;
class QPushButton;

// What the four option dialogs have in common: a modal window with a fixed border and
// no minimise or maximise box, the font Tahoma 9 (the platform's sans-serif face where
// Tahoma is missing), `CmdOK` "OK" as the default button (Enter) and `CmdCancel`
// "Cancel" as the cancel button (Escape, or the close box: the dialog closes and
// nothing is applied). A dialog is created for one opening, does its load in its
// constructor and ends it with finishLoad. User-interface thread only.
class OptionDialog : public QDialog {
    Q_OBJECT

protected:
    OptionDialog(const QString& caption, QWidget* owner);

    // The end of every load: applies the skin, fixes the client area at `clientSize`
    // (pixels; by default the size the skinned layout asks for) and centres the window
    // on the screen.
    void finishLoad(const QSize& clientSize = QSize());

    // OK and Cancel at their design size, side by side at the right, for a layout.
    QHBoxLayout* buttonRow();

    // The OK handler of the dialog; it decides whether the dialog closes.
    virtual void CmdOK_Click() = 0;

    QPushButton* CmdOK;
    QPushButton* CmdCancel;
};

// Lengths of the window designs are in twips; 15 twips make a pixel at 96 dots per inch.
constexpr int twips(int t) {
    return t / 15;
}
