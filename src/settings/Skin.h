#pragma once

#include <QIcon>

class QWidget;
class QAbstractButton;
class QString;

// The program's look: one style sheet, shipped as a resource, for every window, and the
// program's icon. User-interface thread only.
//
// ApplySkin gives the window the skin's style sheet; the sheet reaches every child widget
// and every dialog owned by the window. ApplySkinElement gives one button a named look
// ("ButtonCut", "ButtonBegin", "ButtonEnd") by setting the dynamic property
// kSkinElementProperty that the sheet selects. A skin that cannot be applied (a missing
// or empty sheet, no window, an unknown element) changes nothing and shows nothing.

// The dynamic property through which the style sheet finds a named element.
inline constexpr char kSkinElementProperty[] = "skinElement";

// Gives a window the program's look.
void ApplySkin(QWidget* window);

// Gives one button the look of a named skin element ("ButtonCut", "ButtonBegin",
// "ButtonEnd").
void ApplySkinElement(const QString& element, QAbstractButton* button);

// ApplySkin with the style sheet read from `sheetPath` (a file or a resource path).
// Returns false, with the window untouched, when the sheet cannot be read or is empty.
bool ApplySkinSheet(QWidget* window, const QString& sheetPath);

// The resource path of the skin's style sheet.
QString SkinSheetPath();

// The program's icon in every size it is drawn in (16 to 256 pixels).
QIcon ProgramIcon();
