#include "settings/FormAbout.h"

#include "settings/ShellServices.h"
#include "settings/Skin.h"
#include "settings/core/Step.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr QSize kIconSize(32, 32);
constexpr QSize kLinkSize(148, 16);

// Gives QIcon a 1x and a 2x file at the same logical size, so pixmap() picks the sharper one for
// the given device pixel ratio while the picture stays kLinkSize on screen.
QPixmap linkPicture(qreal devicePixelRatio) {
    QIcon picture;
    picture.addFile(QStringLiteral(":/sondavo/about/homepage-link.png"), kLinkSize);
    picture.addFile(QStringLiteral(":/sondavo/about/homepage-link@2x.png"), kLinkSize * 2);
    return picture.pixmap(kLinkSize, devicePixelRatio);
}

// Centres on the available area of the owner's screen, or of the primary screen without an owner;
// without any screen the window stays where it is.
void centreOnScreen(QWidget* window, QWidget* owner) {
    QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    QRect frame(QPoint(), window->size());
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

} // namespace

FormAbout::FormAbout(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral(" About"));
    setFont(QFont(QStringLiteral("Tahoma"), 9));

    Picture3 = new QLabel(this);
    Picture3->setFixedSize(kIconSize);
    Picture3->setPixmap(ProgramIcon().pixmap(kIconSize, devicePixelRatioF()));

    SkinLabel1 = new QLabel(QStringLiteral("Sondavo"), this);
    QFont nameFont = font();
    nameFont.setBold(true);
    SkinLabel1->setFont(nameFont);
    SkinLabel2 = new QLabel(QStringLiteral("Version 2.0"), this);
    SkinLabel4 =
        new QLabel(QStringLiteral("Copyright \u00A9 2026 Quorvel Software. All rights reserved."), this);

    Picture1 = new QLabel(this);
    Picture1->setFixedSize(kLinkSize);
    Picture1->setPixmap(linkPicture(devicePixelRatioF()));
    Picture1->setCursor(Qt::PointingHandCursor);
    Picture1->setToolTip(HomePageUrl().toString());
    Picture1->setAccessibleName(QStringLiteral("Home page"));
    // The dialog watches the picture's mouse events here; eventFilter opens the home page on a
    // click.
    Picture1->installEventFilter(this);

    CmdOK = new QPushButton(QStringLiteral("OK"), this);
    CmdOK->setDefault(true);
    CmdOK->setFixedSize(75, 23);
    connect(CmdOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(SkinLabel1);
    texts->addWidget(SkinLabel2);
    texts->addWidget(SkinLabel4);
    texts->addSpacing(8);
    texts->addWidget(Picture1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdOK);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setHorizontalSpacing(14);
    layout->setVerticalSpacing(12);
    layout->addWidget(Picture3, 0, 0, Qt::AlignTop);
    layout->addLayout(texts, 0, 1);
    layout->addLayout(buttons, 1, 0, 1, 2);
    // The layout fixes the size: the box cannot be resized, yet still fits a fallback
    // font wider than Tahoma.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Skinned before it is measured: the skin's borders and paddings take part in its size.
    ApplySkin(this);
    // Fixes the size now, so centreOnScreen places the box by its final size.
    layout->activate();
    centreOnScreen(this, owner);
}

bool FormAbout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Picture1 && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Opens only when the left button is released still over the picture, so pressing and
        // dragging off cancels; the event is then consumed, and every other event goes on to
        // QDialog.
        if (mouse->button() == Qt::LeftButton && Picture1->rect().contains(mouse->position().toPoint())) {
            OpenHomePage();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ShowAbout(QWidget* owner) {
    Step([&] {
        FormAbout about(owner);
        about.exec();
    });
}
