#pragma once

#include "settings/Shell.h"

#include <QList>
#include <QUrl>

// An IShell that answers without any window and records what the program asked of it.
// Installed for its lifetime.
class RecordingShell final : public IShell {
public:
    RecordingShell() { setShell(this); }
    ~RecordingShell() override { setShell(nullptr); }
    RecordingShell(const RecordingShell&) = delete;
    RecordingShell& operator=(const RecordingShell&) = delete;

    QString openFileName(QWidget*, const QString&, const QStringList&) override {
        ++dialogs;
        return {};
    }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override {
        ++dialogs;
        return {};
    }
    void message(QWidget*, QMessageBox::Icon, const QString&, const QString& text) override {
        messages << text;
    }
    bool openUrl(const QUrl& url) override {
        urls << url;
        return urlOpens;
    }

    QList<QUrl> urls;
    QStringList messages;
    int dialogs = 0;
    bool urlOpens = true;
};
