/*
 * Checks help and home-page opening and MessageHtml. The fixture installs a ScriptedShell, so URL
 * requests and messages are recorded instead of shown, and gives each test a temporary folder that
 * stands in for the program folder. The help page is looked for beside the program first, then in
 * share/<name>/help.html under the program folder's parent. A missing page returns false and shows
 * nothing. MessageHtml turns message text into HTML that keeps its characters and lets paths break
 * only after separators.
 */
#include "settings/ShellServices.h"

#include "settings/Shell.h"
#include "settings/core/PublicSettings.h"
#include "support/ScriptedShell.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

// The parent folders are made first, so nested page paths can be written.
void writePage(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile page(path);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html></html>");
}

// Runs OpenHelp with AppFolder set to `folder`, restoring it afterwards.
bool openHelpFrom(const QString& folder) {
    // AppFolder is global state, so the old value is put back for the tests that follow.
    const QString saved = M_PublicDim().AppFolder;
    M_PublicDim().AppFolder = folder;
    const bool opened = OpenHelp();
    M_PublicDim().AppFolder = saved;
    return opened;
}

class ShellServices : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& relative) const { return QDir::cleanPath(dir.filePath(relative)); }

    QTemporaryDir dir;
    ScriptedShell shell;
    // Declared after shell, so it is built from a shell that already exists and is destroyed
    // before it.
    InstalledShell installed{shell};
};

} // namespace

TEST_F(ShellServices, HelpOpensThePageBesideTheProgram) {
    writePage(path(QStringLiteral("bin/help.html")));
    // AppFolder ends in a slash here, while FindHelpPage below is given the folder without one.
    EXPECT_TRUE(openHelpFrom(path(QStringLiteral("bin")) + QLatin1Char('/')));
    ASSERT_EQ(shell.urls.size(), 1u);
    EXPECT_EQ(shell.urls.front(), QUrl::fromLocalFile(path(QStringLiteral("bin/help.html"))));
}

TEST_F(ShellServices, HelpOfAnInstalledProgramIsInItsDataFolder) {
    writePage(path(QStringLiteral("share/sondavo/help.html")));
    QDir().mkpath(path(QStringLiteral("bin")));
    // bin holds no page, so the data folder next to bin is used.
    EXPECT_TRUE(openHelpFrom(path(QStringLiteral("bin")) + QLatin1Char('/')));
    ASSERT_EQ(shell.urls.size(), 1u);
    EXPECT_EQ(shell.urls.front(), QUrl::fromLocalFile(path(QStringLiteral("share/sondavo/help.html"))));
}

TEST_F(ShellServices, PageBesideTheProgramWinsOverTheDataFolder) {
    writePage(path(QStringLiteral("bin/help.html")));
    writePage(path(QStringLiteral("share/sondavo/help.html")));
    EXPECT_EQ(FindHelpPage(path(QStringLiteral("bin"))), path(QStringLiteral("bin/help.html")));
}

TEST_F(ShellServices, MissingHelpShowsNothing) {
    QDir().mkpath(path(QStringLiteral("bin")));
    // A folder of the page's name is no page either.
    QDir().mkpath(path(QStringLiteral("share/sondavo/help.html")));
    // Counts the top-level windows, so a dialog opened by OpenHelp would show up as a difference.
    const auto windowsBefore = QApplication::topLevelWidgets().size();

    EXPECT_FALSE(openHelpFrom(path(QStringLiteral("bin")) + QLatin1Char('/')));

    EXPECT_TRUE(shell.urls.empty());
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
}

TEST_F(ShellServices, HelpBeforeAppFolderIsSetLooksBesideThisExecutable) {
    // The test executable's own folder holds no help page.
    EXPECT_FALSE(openHelpFrom(QString()));
    EXPECT_TRUE(shell.urls.empty());
}

TEST_F(ShellServices, HomePageOpensTheOneAddress) {
    EXPECT_TRUE(OpenHomePage());
    ASSERT_EQ(shell.urls.size(), 1u);
    EXPECT_EQ(shell.urls.front(), HomePageUrl());
    EXPECT_EQ(HomePageUrl().scheme(), QStringLiteral("https"));
    EXPECT_TRUE(HomePageUrl().isValid());
}

TEST_F(ShellServices, BrowserThatFailsShowsNothing) {
    // The shell reports that the URL did not open, and OpenHomePage passes that on as false
    // without a message.
    shell.urlOpens = false;
    EXPECT_FALSE(OpenHomePage());
    EXPECT_TRUE(shell.messages.empty());
}

namespace {

// The lines a message's text falls into at `width` pixels, as a message box lays it out.
QStringList laidOutLines(const QString& text, int width) {
    QTextDocument document;
    document.setHtml(MessageHtml(text));
    document.setTextWidth(width);
    // Asking for the size forces layout, without which the blocks would have no lines to read.
    document.size(); // lays the text out
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines.append(block.text().mid(line.textStart(), line.textLength()));
        }
    }
    return lines;
}

TEST(MessageText, APathWrapsOnlyAfterItsSeparators) {
    const QString path =
        "/tmp/a-rather-long-folder-name-for-the-recordings/and-another-long-folder-name-below-it/"
        "the-afternoon-session recorded in the hall - 1.mp3";
    // Narrower than the path, wide enough for its longest name.
    const QStringList lines = laidOutLines("Saved - " + path, 360);
    // More than two lines proves the path wrapped at least once.
    ASSERT_GT(lines.size(), 2);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        // U+200B and U+2060 are removed before checking, so only visible text decides where each
        // line ends.
        const QString line = QString(lines[i]).remove(QChar(0x200B)).remove(QChar(0x2060)).trimmed();
        EXPECT_TRUE(line.endsWith('/') || line == "Saved -") << lines[i].toStdString();
    }
    // With those characters removed, the joined lines give back the exact text, so MessageHtml
    // adds nothing else.
    EXPECT_EQ(lines.join("").remove(QChar(0x200B)).remove(QChar(0x2060)), "Saved - " + path);
}

// '<', '>' and '&' show as themselves, so the text is escaped. A newline may become a new block or
// a line separator; both are mapped to '|' for comparison.
TEST(MessageText, OtherTextIsShownAsItIsAndKeepsItsLines) {
    const struct {
        const char* text;
        const char* plain; // as laid out, lines joined with '|'
    } cases[] = {
        {"Error - \nCannot open 'a<b>&c.mp3': not an audio file",
         "Error - |Cannot open 'a<b>&c.mp3': not an audio file"},
        {"Saved - C:\\Music\\talk - 1.mp3", "Saved - C:\\Music\\talk - 1.mp3"},
        {"", ""},
    };
    for (const auto& c : cases) {
        QTextDocument document;
        document.setHtml(MessageHtml(c.text));
        QStringList blocks;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            blocks.append(block.text());
        EXPECT_EQ(
            blocks.join("|").remove(QChar(0x200B)).remove(QChar(0x2060)).replace(QChar::LineSeparator, "|"),
            c.plain)
            << c.text;
    }
}

} // namespace
