/*
 * Derives output file names from a source path and a format code. A cut's default name is the
 * source's path without its extension, then " - ", the cut number and the format's lower-case
 * extension.
 */
#include "output/OutputName.h"

#include "audio/OutputFormatCatalogue.h"

QString FormatExtension(const QString& outFormat) {
    // A format code is the upper-case form of one of the format's extensions.
    if (outFormat.isEmpty() || !outputFormatOfExtension(outFormat))
        return {};
    // For example, "MP3" gives ".mp3" when the catalogue knows that extension.
    return QLatin1Char('.') + outFormat.toLower();
}

QString WithoutExtension(const QString& path) {
    const qsizetype nameStart =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // Only a dot after the first character of the last path part counts. "a.dir/song" and
    // "/music/.hidden" come back unchanged.
    if (dot <= nameStart)
        return path;
    return path.left(dot);
}

QString DefaultOutputPath(const QString& sourcePath, int cutCount, const QString& outFormat) {
    const QString extension = FormatExtension(outFormat);
    if (extension.isEmpty() || sourcePath.isEmpty())
        return {};
    // For example, "/music/song.flac" with cut 2 and "MP3" gives "/music/song - 2.mp3".
    return WithoutExtension(sourcePath) + QStringLiteral(" - ") + QString::number(cutCount) + extension;
}
