#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Save parts…": the folder the parts go to and the template that names them (the
// templates of `sondavo-cli split`), with the names the first parts would get, or why
// they cannot be named so. Save is open only while the names can be made.
class PartsSaveDialog : public QDialog {
    Q_OBJECT
public:
    // The first names for a folder and a template; throws with the reason when none can
    // be made.
    using Preview = std::function<QStringList(const QString& folder, const QString& pattern)>;

    PartsSaveDialog(QWidget* parent, const QString& folder, const QStringList& templates, Preview preview);

    QString folder() const;
    QString pattern() const;

    QLineEdit* TextFolder = nullptr;
    QPushButton* CmdBrowse = nullptr;
    QComboBox* ComboTemplate = nullptr;
    QLabel* LabelPreview = nullptr;
    QDialogButtonBox* Buttons = nullptr;

private:
    void showPreview();

    Preview m_preview;
};
