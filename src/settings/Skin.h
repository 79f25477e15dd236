#pragma once

class QWidget;
class QAbstractButton;
class QString;

// Gives a window the program's look. A skin that cannot be applied changes nothing
// and shows nothing.
void ApplySkin(QWidget* window);

// Gives one button the look of a named skin element ("ButtonCut", "ButtonBegin",
// "ButtonEnd").
void ApplySkinElement(const QString& element, QAbstractButton* button);
