/*
 * Carries out IShell's requests with Qt's file dialogs, message boxes and desktop services.
 * Shell() returns the object installed by setShell, or else a QtShell made on first use. Message
 * text goes through MessageHtml so that paths wrap only after separators. A filter that lives as
 * long as the box answers the copy shortcut with the unmarked text.
 */
#include "settings/Shell.h"

#include "settings/ShellServices.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <algorithm>

namespace {

// Copying from a message box gives its text as it was given, without the marks that
// place its line breaks.
class CopiesPlainText final : public QObject {
public:
    explicit CopiesPlainText(QString text) : m_text(std::move(text)) {}

protected:
    // Returning true for the copy shortcut keeps the box from copying its own marked-up text;
    // every other event goes on as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(m_text);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QString m_text;
};

class QtShell final : public IShell {
public:
    QString openFileName(QWidget* owner, const QString& folder, const QStringList& filters) override {
        // The first filter starts selected; for an empty list, value(0) gives an empty text
        // instead of failing.
        QString selected = filters.value(0);
        return QFileDialog::getOpenFileName(owner, QString(), folder, filters.join(QStringLiteral(";;")),
                                            &selected);
    }

    QString saveFileName(QWidget* owner, const QString& proposedPath, const QString& filter,
                         const QString& defaultSuffix) override {
        QFileDialog dialog(owner, QString(), proposedPath, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(defaultSuffix);
        dialog.selectFile(proposedPath);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().constFirst();
    }

    void message(QWidget* owner, QMessageBox::Icon icon, const QString& title, const QString& text) override {
        QMessageBox box(icon, title, QString(), QMessageBox::Ok, owner);
        box.setTextFormat(Qt::RichText);
        box.setText(MessageHtml(text));
        // The filter is a local that outlives exec(), so it stays valid while the box can send it
        // keys.
        CopiesPlainText copies(text);
        box.installEventFilter(&copies);
        box.exec();
    }

    bool ask(QWidget* owner, QMessageBox::Icon icon, const QString& title, const QString& text,
             const QString& yes, const QString& no) override {
        QMessageBox box(icon, title, QString(), QMessageBox::NoButton, owner);
        box.setTextFormat(Qt::RichText);
        box.setText(MessageHtml(text));
        QPushButton* yesButton = box.addButton(yes, QMessageBox::AcceptRole);
        box.addButton(no, QMessageBox::RejectRole);
        box.exec();
        // Any other way of closing, such as the no button or Escape, leaves clickedButton
        // different from yesButton and gives false.
        return box.clickedButton() == yesButton;
    }

    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }

    void showInFileManager(const QString& path) override { ShowInFileManager(path); }
};

// Set only by setShell and not owned, so an installed shell must be uninstalled before it is
// destroyed.
IShell* g_installed = nullptr;

} // namespace

QString MessageHtml(const QString& text) {
    // A zero-width space after each separator is where a path may break; word joiners
    // between the characters of each name keep it on one line (a hyphen or a blank in
    // a name would otherwise allow a break).
    static const QChar kBreak(0x200B);
    static const QChar kJoin(0x2060);
    const auto isSeparator = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const auto first = std::find_if(line.begin(), line.end(), isSeparator);
        // Characters before the first separator stay as they are. For "to /a b" the result is "to
        // /", a zero-width space, "a", joiner, blank, joiner, "b": each character from the first
        // separator on is followed by a mark, except the last.
        QString shown = QString(line.begin(), first - line.begin());
        for (auto c = first; c != line.end(); ++c) {
            shown += *c;
            if (c + 1 == line.end())
                break;
            shown += isSeparator(*c) ? kBreak : kJoin;
        }
        // Escaping comes after the marks are placed, so a "<" or "&" in a name shows as itself.
        lines.append(shown.toHtmlEscaped());
    }
    return lines.join(QStringLiteral("<br>"));
}

IShell& Shell() {
    static QtShell qtShell;
    return g_installed ? *g_installed : qtShell;
}

void setShell(IShell* shell) {
    g_installed = shell;
}
