/*
 * Sets up what every option dialog shares: the fixed-border modal window, its font and the OK and
 * Cancel buttons. Each subclass constructor calls finishLoad last to skin, size and centre the
 * window. buttonRow lays out the two buttons, and OK reaches the subclass through the pure virtual
 * CmdOK_Click.
 */
#include "options/OptionDialog.h"

#include "settings/Skin.h"
#include "settings/core/Step.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

OptionDialog::OptionDialog(const QString& caption, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(caption);
    setModal(true);

    QFont face(QStringLiteral("Tahoma"), 9);
    face.setStyleHint(QFont::SansSerif);
    setFont(face);

    CmdOK = new QPushButton(QStringLiteral("OK"), this);
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    CmdOK->setDefault(true);
    CmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));

    // OK goes to the subclass handler, which decides about closing; Cancel rejects at once with
    // nothing applied.
    connect(CmdOK, &QPushButton::clicked, this, [this] { Step([this] { CmdOK_Click(); }); });
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void OptionDialog::finishLoad(const QSize& clientSize) {
    Step([this] { ApplySkin(this); });
    // Polished now rather than when first shown, so that sizes below are the skinned ones.
    ensurePolished();
    // A frame's layout asks for the width of its controls only; its caption needs room too.
    for (QGroupBox* frame : findChildren<QGroupBox*>()) {
        // The extra 24 pixels beyond the caption's text width keep a caption from being cut off by
        // a frame whose controls are narrow.
        const int captionWidth = frame->fontMetrics().horizontalAdvance(frame->title()) + 24;
        frame->setMinimumWidth(std::max(frame->minimumWidth(), captionWidth));
    }
    if (layout())
        layout()->invalidate();
    // The default, invalid QSize means the layout's own size hint is used.
    setFixedSize(clientSize.isValid() ? clientSize : sizeHint());
    Step([this] {
        // The owner's screen is used, else the primary one; with no screen at all the window stays
        // where it is.
        QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            QRect area(QPoint(0, 0), size());
            area.moveCenter(screen->availableGeometry().center());
            move(area.topLeft());
        }
    });
}

QHBoxLayout* OptionDialog::buttonRow() {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton* b : {CmdOK, CmdCancel}) {
        // 1005 by 345 twips gives 67 by 23 pixels, by integer division.
        b->setFixedSize(twips(1005), twips(345));
        row->addWidget(b);
    }
    return row;
}
