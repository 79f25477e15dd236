#pragma once

#include <QString>

// Output names. The default output of a cut lies beside its source: the source path
// without its extension, " - ", the running number CutCount and the extension of the
// chosen format ("D:/Audio/talk.mp3", 2, "WMA" gives "D:/Audio/talk - 2.wma"). Both
// "/" and "\" separate folders. Any thread.

// The extension of a format code, in any case: the code is one of the extensions
// of outputFormats() ("MP3" gives ".mp3", "M4R", an M4A written as a ringtone, gives
// ".m4r"); empty for anything else.
QString FormatExtension(const QString& outFormat);

// The default output path; empty when the format is unknown or the source path is
// empty.
QString DefaultOutputPath(const QString& sourcePath, int cutCount, const QString& outFormat);

// The source path without its extension: the text after the last dot of the file name
// goes, with the dot, unless that dot opens the name (".hidden" keeps its name).
QString WithoutExtension(const QString& path);
