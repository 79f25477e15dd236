#include "settings/Shell.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>

namespace {

class QtShell final : public IShell {
public:
    QString openFileName(QWidget* owner, const QString& folder, const QStringList& filters) override {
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
        QMessageBox box(icon, title, text, QMessageBox::Ok, owner);
        box.exec();
    }

    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

IShell* g_installed = nullptr;

} // namespace

IShell& Shell() {
    static QtShell qtShell;
    return g_installed ? *g_installed : qtShell;
}

void setShell(IShell* shell) {
    g_installed = shell;
}
