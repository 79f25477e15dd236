#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <span>

// The output formats the program writes, in the order the window lists them. Each
// number is the one "LastFormat" stores; numbers never change, so a stored choice
// keeps its meaning whichever formats the list offers.
enum class OutputFormat {
    Mp3 = 0,
    Wma = 1,
    Ogg = 2,
    Wav = 3,
    Flac = 4,
    Opus = 5,
    M4a = 6,
    Lossless = 7, // the source's own coded data, copied
};

// One output format: every name, filter and code the program has for it.
struct OutputFormatRow {
    OutputFormat format;
    const char* caption;                   // the window's list: "MP3"
    const char* code;                      // the window's format code, for the default name: "MP3"
    std::array<const char*, 2> extensions; // without the dot; the first is the default, then nullptr
    const char* saveFilter;                // the save dialog's filter for the first extension
    const char* secondFilter;              // the save dialog's filter for the second extension, or nullptr
    const char* cliName;                   // the command line's --format value, or nullptr
    const char* description;               // what the format is, in a few words

    int number() const { return static_cast<int>(format); }
};

// Every format, in list order, the lossless copy last. Any thread.
std::span<const OutputFormatRow> outputFormats();

// The row of `format`.
const OutputFormatRow& outputFormatRow(OutputFormat format);

// The format of a stored or listed number; nothing for a number no format has.
std::optional<OutputFormat> outputFormatOfNumber(int number);

// The format whose extension is `extension` (no dot, any case: "mp3", "M4R");
// nothing for an extension the writer does not know.
std::optional<OutputFormat> outputFormatOfExtension(const QString& extension);

// The format of a --format value (any case); nothing for an unknown one.
std::optional<OutputFormat> outputFormatOfCliName(const QString& name);

// The flags with which OpenForWrite writes `format` whatever the path's name: the
// format's number plus one, as 0 leaves the choice to the name.
constexpr int outputFormatWriteFlags(OutputFormat format) {
    return 1 + static_cast<int>(format);
}

// The format OpenForWrite's flags choose; nothing for 0 (by the name), the lossless
// copy or unknown flags.
std::optional<OutputFormat> outputFormatOfWriteFlags(int flags);

// The --format values in list order: "mp3", "wma", ... "m4a".
QStringList outputFormatCliNames();

// Every extension the writer knows, with the dot, in list order: ".mp3", ... ".m4r".
QStringList outputFormatExtensions();

// Words joined as a sentence lists them: "a, b or c".
QString listedWithOr(const QStringList& words);
