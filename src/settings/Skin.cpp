#include "settings/Skin.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

void ApplySkin(QWidget*) {}

void ApplySkinElement(const QString&, QAbstractButton*) {}
