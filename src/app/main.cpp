#include "app/FormMain.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sondavo"));
    QApplication::setOrganizationName(QStringLiteral("Quorvel Software"));

    FormMain form;
    if (const QScreen* screen = form.screen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    form.show();

    // A file named on the command line opens as if chosen in the open dialog.
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1)
        QTimer::singleShot(0, &form, [&form, path = arguments.at(1)] { form.openSource(path); });

    return QApplication::exec();
}
