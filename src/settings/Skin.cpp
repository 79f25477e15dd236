#include "settings/Skin.h"

#include "settings/core/Step.h"

#include <QAbstractButton>
#include <QFile>
#include <QString>
#include <QStyle>
#include <QWidget>
#include <array>

// The resources live in a static library, whose objects the linker keeps only when
// something refers to them: this reference is what keeps them.
static void initSondavoResources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(sondavo);
        return true;
    }();
    (void)done;
}

namespace {

// Marks a window the skin has been applied to, so the sheet can give it the window
// colour whatever its class is.
constexpr char kSkinWindowProperty[] = "skinWindow";

constexpr std::array<const char*, 3> kSkinElements{"ButtonCut", "ButtonBegin", "ButtonEnd"};

QString readSheet(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool isSkinElement(const QString& element) {
    for (const char* name : kSkinElements)
        if (element == QLatin1String(name))
            return true;
    return false;
}

} // namespace

QString SkinSheetPath() {
    initSondavoResources();
    return QStringLiteral(":/sondavo/skin/sondavo.qss");
}

bool ApplySkinSheet(QWidget* window, const QString& sheetPath) {
    if (window == nullptr)
        return false;
    const QString sheet = readSheet(sheetPath);
    if (sheet.trimmed().isEmpty())
        return false;
    window->setProperty(kSkinWindowProperty, true);
    window->setStyleSheet(sheet);
    return true;
}

void ApplySkin(QWidget* window) {
    Step([&] { ApplySkinSheet(window, SkinSheetPath()); });
}

void ApplySkinElement(const QString& element, QAbstractButton* button) {
    Step([&] {
        if (button == nullptr || !isSkinElement(element))
            return;
        button->setProperty(kSkinElementProperty, element);
        // A style sheet reads dynamic properties when it polishes a widget; set after the
        // window was skinned, the property needs a fresh polish to take effect.
        QStyle* style = button->style();
        style->unpolish(button);
        style->polish(button);
        button->update();
    });
}

QIcon ProgramIcon() {
    initSondavoResources();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/sondavo/icons/sondavo-%1.png").arg(size), QSize(size, size));
    return icon;
}
