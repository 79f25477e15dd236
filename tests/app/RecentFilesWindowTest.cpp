#include "WindowFixture.h"
#include "app/RecentMenu.h"
#include "settings/core/RecentFiles.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QToolButton>

// The recent files on "Open" and the saved file shown in the file manager. The list
// lives in the tests' private data folder (WindowTestMain); each test starts without.
namespace {

class RecentFilesWindowTest : public WindowTest {
public:
    void SetUp() override {
        WindowTest::SetUp();
        QFile::remove(RecentFiles::file());
    }

    // The texts of the menu as it shows now.
    QStringList menuTexts() {
        form->recentMenu()->fill();
        QStringList texts;
        for (QAction* action : form->recentMenu()->menu()->actions())
            if (!action->isSeparator())
                texts << action->text();
        return texts;
    }

    QAction* menuEntry(const QString& endingWith) {
        form->recentMenu()->fill();
        for (QAction* action : form->recentMenu()->menu()->actions())
            if (action->text().endsWith(endingWith))
                return action;
        return nullptr;
    }
};

TEST_F(RecentFilesWindowTest, TheMenuShowsOpensAndForgets) {
    makeWindow();
    EXPECT_EQ(menuTexts(), QStringList{QStringLiteral("No recent files")});
    EXPECT_TRUE(form->recentMenu()->arrow()->isVisible());
    EXPECT_EQ(form->recentMenu()->arrow()->parentWidget(), form->CmdOpen);
    // The same menu on a right-click of "Open".
    EXPECT_EQ(form->CmdOpen->contextMenuPolicy(), Qt::CustomContextMenu);

    const QString first = addSource(QStringLiteral("first.mp3"));
    const QString second = addSource(QStringLiteral("second & more.mp3"));
    openWithDialog(first);
    openWithDialog(second);
    openWithDialog(first);
    EXPECT_EQ(RecentFiles::load().paths(), (QStringList{first, second}));

    const QString gone = addSource(QStringLiteral("gone.mp3"));
    openWithDialog(gone);
    ASSERT_TRUE(QFile::remove(gone));
    const QStringList texts = menuTexts();
    ASSERT_EQ(texts.size(), 4); // three files and "Clear List"
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("&1  "))) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].endsWith(QStringLiteral("gone.mp3 (missing)"))) << texts[0].toStdString();
    EXPECT_TRUE(texts[1].endsWith(QStringLiteral("first.mp3"))) << texts[1].toStdString();
    EXPECT_TRUE(texts[2].endsWith(QStringLiteral("second && more.mp3"))) << texts[2].toStdString();
    EXPECT_EQ(texts[3], QStringLiteral("Clear List"));

    // A file on the list opens as if chosen in the dialog, and comes first again.
    menuEntry(QStringLiteral("second && more.mp3"))->trigger();
    waitForOpen();
    EXPECT_EQ(form->session().sourcePath(), second);
    EXPECT_EQ(RecentFiles::load().paths(), (QStringList{second, gone, first}));

    // A missing one is taken off the list, with a word why nothing opened.
    shell.messages.clear();
    menuEntry(QStringLiteral("(missing)"))->trigger();
    EXPECT_EQ(RecentFiles::load().paths(), (QStringList{second, first}));
    ASSERT_EQ(shell.messages.size(), 1U);
    EXPECT_TRUE(shell.messages[0].text.endsWith(gone));
    EXPECT_EQ(form->session().sourcePath(), second);

    menuEntry(QStringLiteral("Clear List"))->trigger();
    EXPECT_TRUE(RecentFiles::load().isEmpty());
    // The list is the program's own file: the settings store stays as it was, unwritten.
    EXPECT_TRUE(QSettings(QStringLiteral("Quorvel Software"), QStringLiteral("Sondavo")).allKeys().isEmpty());
}

TEST_F(RecentFilesWindowTest, TheSavedFileCanBeShownInTheFileManager) {
    makeWindow();
    openSeconds(10);
    EXPECT_EQ(menuEntry(QStringLiteral("Show Saved File in Folder")), nullptr);
    form->SetSelectionFrames(44100, 88200);
    QDir(dir.path()).mkdir(QStringLiteral("parts"));
    const QString output = dir.filePath(QStringLiteral("parts/part.mp3"));
    shell.saveAnswers.push_back(output);
    click(form->CmdCut);
    waitForCut();
    // "Saved - " stays the one message with its one button.
    ASSERT_EQ(shell.messages.size(), 1U);
    EXPECT_EQ(shell.messages[0].text, QStringLiteral("Saved - ") + output);
    EXPECT_TRUE(shell.shownFiles.empty());

    QAction* show = menuEntry(QStringLiteral("Show Saved File in Folder"));
    ASSERT_NE(show, nullptr);
    show->trigger();
    EXPECT_EQ(shell.shownFiles, std::vector<QString>{output});
}

} // namespace
