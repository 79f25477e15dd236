#include "output/OutputName.h"

QString FormatExtension(const QString& outFormat) {
    const QString f = outFormat.toUpper();
    if (f == QLatin1String("MP3") || f == QLatin1String("WMA") || f == QLatin1String("OGG") ||
        f == QLatin1String("WAV"))
        return QLatin1Char('.') + f.toLower();
    if (f == QLatin1String("FLAC") || f == QLatin1String("OPUS") || f == QLatin1String("M4A") ||
        f == QLatin1String("M4R"))
        return QLatin1Char('.') + f.toLower();
    return {};
}

QString WithoutExtension(const QString& path) {
    const qsizetype nameStart =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= nameStart)
        return path;
    return path.left(dot);
}

QString DefaultOutputPath(const QString& sourcePath, int cutCount, const QString& outFormat) {
    const QString extension = FormatExtension(outFormat);
    if (extension.isEmpty() || sourcePath.isEmpty())
        return {};
    return WithoutExtension(sourcePath) + QStringLiteral(" - ") + QString::number(cutCount) + extension;
}
