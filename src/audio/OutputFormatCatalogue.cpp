/*
 * Keeps one constant table of output-format rows and answers every lookup from it. A format is
 * found by direct index, and stored numbers, extensions, command-line names and write flags are
 * found by scanning the table. The command-line and extension lists are built from the same table,
 * in its order. The rows must stand in enum-number order, because outputFormatRow indexes by
 * number. A lookup with no matching row returns nothing.
 */
#include "audio/OutputFormatCatalogue.h"

#include <algorithm>

namespace {

// The lossless row has no extensions, filters or command-line name. So no extension or --format
// value ever selects it, and both lists leave it out.
constexpr OutputFormatRow kRows[] = {
    {OutputFormat::Mp3,
     "MP3",
     "MP3",
     {"mp3", nullptr},
     "MPEG Audio files (*.mp3)",
     nullptr,
     "mp3",
     "MPEG Audio"},
    {OutputFormat::Wma,
     "WMA",
     "WMA",
     {"wma", nullptr},
     "Windows Media Audio files (*.wma)",
     nullptr,
     "wma",
     "Windows Media Audio"},
    {OutputFormat::Ogg,
     "OGG",
     "OGG",
     {"ogg", nullptr},
     "OGG Vorbis files (*.ogg)",
     nullptr,
     "ogg",
     "OGG Vorbis"},
    {OutputFormat::Wav, "WAV", "WAV", {"wav", nullptr}, "Wave files (*.wav)", nullptr, "wav", "Wave"},
    {OutputFormat::Flac, "FLAC", "FLAC", {"flac", nullptr}, "FLAC files (*.flac)", nullptr, "flac", "FLAC"},
    {OutputFormat::Opus, "OPUS", "OPUS", {"opus", nullptr}, "Opus files (*.opus)", nullptr, "opus", "Opus"},
    {OutputFormat::M4a,
     "M4A",
     "M4A",
     {"m4a", "m4r"},
     "M4A/AAC files (*.m4a)",
     "iPhone ringtones (*.m4r)",
     "m4a",
     "AAC in an MPEG-4 file; .m4r for an iPhone ringtone"},
    {OutputFormat::Lossless,
     "Lossless (as source)",
     "",
     {nullptr, nullptr},
     nullptr,
     nullptr,
     nullptr,
     "The source's own data, copied, no re-encoding"},
};

// Gives the format of the first row pred accepts, or nothing when none does.
template <typename Pred> std::optional<OutputFormat> find(Pred pred) {
    const auto* row = std::find_if(std::begin(kRows), std::end(kRows), pred);
    return row == std::end(kRows) ? std::nullopt : std::optional(row->format);
}

} // namespace

std::span<const OutputFormatRow> outputFormats() {
    return kRows;
}

// There is no bounds check here: format must be one of the enum's eight values.
const OutputFormatRow& outputFormatRow(OutputFormat format) {
    // The rows stand in the order of their numbers.
    return kRows[static_cast<std::size_t>(format)];
}

std::optional<OutputFormat> outputFormatOfNumber(int number) {
    return find([number](const OutputFormatRow& row) { return row.number() == number; });
}

std::optional<OutputFormat> outputFormatOfExtension(const QString& extension) {
    return find([&extension](const OutputFormatRow& row) {
        return std::any_of(row.extensions.begin(), row.extensions.end(), [&extension](const char* e) {
            // The null second slot of most rows is skipped. Case is ignored, so "M4R" finds M4a.
            return e != nullptr && extension.compare(QLatin1String(e), Qt::CaseInsensitive) == 0;
        });
    });
}

std::optional<OutputFormat> outputFormatOfCliName(const QString& name) {
    return find([&name](const OutputFormatRow& row) {
        return row.cliName != nullptr && name.compare(QLatin1String(row.cliName), Qt::CaseInsensitive) == 0;
    });
}

std::optional<OutputFormat> outputFormatOfWriteFlags(int flags) {
    // Flags 0 look up number -1, which no row has, and give nothing. Flags 7 give M4a. Flags 8
    // reach Lossless and are refused.
    const std::optional<OutputFormat> format = outputFormatOfNumber(flags - 1);
    return format == OutputFormat::Lossless ? std::nullopt : format;
}

QStringList outputFormatCliNames() {
    QStringList names;
    for (const OutputFormatRow& row : kRows)
        if (row.cliName != nullptr)
            names << QLatin1String(row.cliName);
    return names;
}

QStringList outputFormatExtensions() {
    QStringList extensions;
    for (const OutputFormatRow& row : kRows)
        for (const char* e : row.extensions)
            if (e != nullptr)
                extensions << QLatin1Char('.') + QLatin1String(e);
    return extensions;
}

// With fewer than two words this gives an empty string or the single word. {"a","b","c"} gives "a,
// b" + " or c".
QString listedWithOr(const QStringList& words) {
    if (words.size() < 2)
        return words.join(QString());
    return words.mid(0, words.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + words.last();
}
