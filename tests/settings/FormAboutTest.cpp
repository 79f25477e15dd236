/*
 * Widget tests for FormAbout: its texts, picture sizes, the link picture that opens the home page,
 * its fixed size, font and centring, and how OK, Enter and Escape close it. URLs the dialog opens
 * go to a ScriptedShell, which records them, so the tests can count them.
 */
#include "settings/FormAbout.h"

#include "settings/ShellServices.h"
#include "support/ScriptedShell.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Members are built in the order declared: shell, then installed around it, then the dialog. They
// are destroyed in reverse order, so the dialog goes first.
class About : public ::testing::Test {
protected:
    ScriptedShell shell;
    InstalledShell installed{shell};
    std::unique_ptr<FormAbout> about = std::make_unique<FormAbout>();
};

} // namespace

TEST_F(About, ShowsTheProgramsTexts) {
    EXPECT_EQ(about->windowTitle(), QStringLiteral(" About"));
    EXPECT_EQ(about->SkinLabel1->text(), QStringLiteral("Sondavo"));
    EXPECT_EQ(about->SkinLabel2->text(), QStringLiteral("Version 2.0"));
    const QString notice = about->SkinLabel4->text();
    EXPECT_TRUE(notice.contains(QStringLiteral("Quorvel Software"))) << notice.toStdString();
    // The notice must sit on a single line.
    EXPECT_FALSE(notice.contains(QLatin1Char('\n')));
    EXPECT_EQ(about->CmdOK->text(), QStringLiteral("OK"));
}

TEST_F(About, PicturesHaveTheirSizes) {
    ASSERT_FALSE(about->Picture3->pixmap().isNull());
    EXPECT_EQ(about->Picture3->size(), QSize(32, 32));
    // The pixmap's logical size matches its widget, whatever the screen's device pixel ratio.
    EXPECT_EQ(about->Picture3->pixmap().deviceIndependentSize().toSize(), QSize(32, 32));
    ASSERT_FALSE(about->Picture1->pixmap().isNull());
    EXPECT_EQ(about->Picture1->size(), QSize(148, 16));
    EXPECT_EQ(about->Picture1->pixmap().deviceIndependentSize().toSize(), QSize(148, 16));
    EXPECT_EQ(about->Picture1->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(About, ClickingTheLinkOpensTheHomePage) {
    about->show();
    // A left click inside the 148×16 picture opens exactly one URL and leaves the dialog open.
    QTest::mouseClick(about->Picture1, Qt::LeftButton, {}, QPoint(40, 8));
    ASSERT_EQ(shell.urls.size(), 1u);
    EXPECT_EQ(shell.urls.front(), HomePageUrl());
    EXPECT_TRUE(about->isVisible());

    // A right click on the picture, or a click on a label, opens nothing, so the count stays at
    // one.
    QTest::mouseClick(about->Picture1, Qt::RightButton, {}, QPoint(40, 8));
    QTest::mouseClick(about->SkinLabel1, Qt::LeftButton);
    EXPECT_EQ(shell.urls.size(), 1u);
}

TEST_F(About, FixedSizeTahomaSkinnedAndCentred) {
    about->show();
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(about->minimumSize(), about->maximumSize());
    EXPECT_EQ(about->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(about->font().pointSize(), 9);
    EXPECT_FALSE(about->styleSheet().isEmpty());
    EXPECT_FALSE(about->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(about->windowFlags() & Qt::WindowMaximizeButtonHint);
    // Every text fits on its line.
    for (QLabel* label : {about->SkinLabel1, about->SkinLabel2, about->SkinLabel4})
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    // Centred as the window system allows: the frame it adds is known only once shown.
    const QPoint centre = about->frameGeometry().center();
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    const QSize frame = about->frameGeometry().size() - about->size();
    // The allowed offset is the window frame's size plus one pixel, to absorb the frame added
    // around the window and rounding.
    EXPECT_LE(std::abs(centre.x() - screenCentre.x()), frame.width() + 1);
    EXPECT_LE(std::abs(centre.y() - screenCentre.y()), frame.height() + 1);
}

// Enter reaches OK because OK is the default button; Escape rejects, as a QDialog does.
TEST_F(About, OkIsDefaultAndCancel) {
    struct Case {
        const char* name;
        std::function<void(FormAbout&)> act;
        QDialog::DialogCode result;
    };
    const Case cases[] = {
        {"click OK", [](FormAbout& a) { QTest::mouseClick(a.CmdOK, Qt::LeftButton); }, QDialog::Accepted},
        {"Enter", [](FormAbout& a) { QTest::keyClick(&a, Qt::Key_Return); }, QDialog::Accepted},
        {"Escape", [](FormAbout& a) { QTest::keyClick(&a, Qt::Key_Escape); }, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, because the previous case has already closed its own.
        FormAbout box;
        EXPECT_TRUE(box.CmdOK->isDefault()) << c.name;
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box)) << c.name;
        c.act(box);
        EXPECT_FALSE(box.isVisible()) << c.name;
        EXPECT_EQ(box.result(), c.result) << c.name;
    }
    // Closing the dialog in any of these ways opens no URL.
    EXPECT_TRUE(shell.urls.empty());
}
