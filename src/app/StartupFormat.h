#pragma once

#include <QString>

// The entry of the output format list that start-up selects: the number that the
// stored "LastFormat" text begins with (0 when it begins with none, as an empty text
// does), rounded to a 16-bit integer, halves to even. Throws AudioError when the
// number does not fit 16 bits.
int StartupFormatIndex(const QString& lastFormat);

// The stored "LastFormat" text (see ReadSetting): read only, never written.
QString ReadLastFormat();
