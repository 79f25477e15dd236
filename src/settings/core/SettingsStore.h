#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>

// The settings store: the program's named values for the current user, kept in
// QSettings("Quorvel Software", "Sondavo") (the registry key
// HKEY_CURRENT_USER\Software\Quorvel Software\Sondavo on Windows, an INI file in the
// user's configuration folder elsewhere). The program only reads it; nothing here
// writes. Any thread; each call opens the store afresh.

// The text of the named value: a string as stored, a 32-bit number as its decimal
// text. A missing store, a missing value and a value of any other type read as an
// empty text. A text that starts with a NUL character reads as empty; one NUL at its
// end is dropped.
QString ReadSetting(const QString& name);

// The rules of ReadSetting for one stored value.
QString SettingText(const QVariant& value);

// The number at the start of a text, the way the program turns stored or typed text
// into a number: leading blanks skipped, then an optional sign, digits with an
// optional "." fraction and exponent ("2", " -1", "2.5", "1e3"); 0 when the text does
// not start with a number. The value is rounded to the nearest integer, ties to the
// even neighbour ("2.5" gives 2, "3.5" gives 4). Throws std::out_of_range, with a
// readable description, when the rounded value does not fit the result type.
// Instantiated for std::int16_t and std::int32_t.
template <typename T = std::int16_t> T LeadingNumber(const QString& text);

extern template std::int16_t LeadingNumber<std::int16_t>(const QString&);
extern template std::int32_t LeadingNumber<std::int32_t>(const QString&);
