#include "settings/Skin.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sondavo"));
    QApplication::setWindowIcon(ProgramIcon());
    QLabel window(QStringLiteral(" Sondavo"));
    window.setWindowTitle(QStringLiteral(" Sondavo"));
    window.resize(554, 346);
    window.show();
    return QApplication::exec();
}
