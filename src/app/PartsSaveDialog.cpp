/*
 * Asks for the folder and the name pattern for saving the parts, and shows a live preview of the
 * first names. The preview callback gets the trimmed folder and pattern and either returns names
 * or throws; its message then replaces the preview in red and disables Save. Each edit of the
 * folder or the pattern runs the preview again.
 */
#include "app/PartsSaveDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PartsSaveDialog::PartsSaveDialog(QWidget* parent, const QString& folder, const QStringList& templates,
                                 Preview preview)
    : QDialog(parent), m_preview(std::move(preview)) {
    setObjectName(QStringLiteral("PartsSaveDialog"));
    setWindowTitle(QStringLiteral("Save parts"));
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    column->addLayout(form);

    TextFolder = new QLineEdit(folder, this);
    TextFolder->setObjectName(QStringLiteral("TextFolder"));
    CmdBrowse = new QPushButton(QStringLiteral("Browse…"), this);
    CmdBrowse->setObjectName(QStringLiteral("CmdBrowse"));
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(TextFolder, 1);
    folderRow->addWidget(CmdBrowse);
    form->addRow(QStringLiteral("Folder:"), folderRow);

    ComboTemplate = new QComboBox(this);
    ComboTemplate->setObjectName(QStringLiteral("ComboTemplate"));
    // Editable, so a pattern can be typed as well as picked from the given list.
    ComboTemplate->setEditable(true);
    ComboTemplate->addItems(templates);
    ComboTemplate->setToolTip(
        QStringLiteral("{n} the number ({n:02} two digits), {N} how many, {title} {artist} {album}, "
                       "{source} the file's name, {begin} {end} the times, {ext} the extension"));
    form->addRow(QStringLiteral("Names:"), ComboTemplate);

    LabelPreview = new QLabel(this);
    LabelPreview->setObjectName(QStringLiteral("LabelPreview"));
    // Plain text, so names are shown as they are and never read as markup.
    LabelPreview->setTextFormat(Qt::PlainText);
    LabelPreview->setWordWrap(true);
    LabelPreview->setMinimumWidth(420);
    form->addRow(QStringLiteral("First names:"), LabelPreview);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    column->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(CmdBrowse, &QPushButton::clicked, this, [this] {
        const QString chosen =
            QFileDialog::getExistingDirectory(this, QStringLiteral("Save parts to"), this->folder());
        if (!chosen.isEmpty())
            TextFolder->setText(chosen);
    });
    connect(TextFolder, &QLineEdit::textChanged, this, &PartsSaveDialog::showPreview);
    // editTextChanged fires both for typing and for picking a list item, so the preview follows
    // either one.
    connect(ComboTemplate, &QComboBox::editTextChanged, this, &PartsSaveDialog::showPreview);
    // The first preview runs before the dialog shows, so Save starts out in the right state.
    showPreview();
}

QString PartsSaveDialog::folder() const {
    return TextFolder->text().trimmed();
}

QString PartsSaveDialog::pattern() const {
    return ComboTemplate->currentText().trimmed();
}

void PartsSaveDialog::showPreview() {
    QString text;
    bool ok = false;
    try {
        // One name per line.
        text = m_preview(folder(), pattern()).join(QLatin1Char('\n'));
        ok = true;
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    }
    LabelPreview->setText(text);
    LabelPreview->setStyleSheet(ok ? QString() : QStringLiteral("color: #b00000"));
    // Save is usable only while the preview succeeds, so the dialog is never accepted with a
    // pattern the callback refuses.
    Buttons->button(QDialogButtonBox::Save)->setEnabled(ok);
}
