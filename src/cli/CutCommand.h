#pragma once

#include "cli/CliCommon.h"

#include <QString>
#include <QStringList>
#include <map>

class AudioFile;

namespace cli {

// "sondavo-cli cut FILE -o OUT ...": the frames [begin, end) of FILE written into OUT.
// Exit 0 done, 1 failed (one line on standard error, no OUT left behind), 2 a usage
// error, 130 interrupted by SIGINT (the partial output removed).
int runCutCommand(const QStringList& args);
// "sondavo-cli wma-profiles": the 47 WMA profiles, one a line.
int runWmaProfilesCommand(const QStringList& args);

// The full usage of both commands, with every format option, for "cut --help".
QString cutUsage();

// What split shares with cut. Whether `option` takes a value and belongs to an output
// format (--mp3-bitrate, ...).
bool isFormatOption(const QString& option);
// Sets `writer` up for `format` ("mp3", ...) from the format options as given; returns
// the usage error, or an empty text when they are good.
QString configureWriter(AudioFile& writer, const QString& source, const std::map<QString, QString>& values,
                        const QString& format);
// OpenForWrite's flag for `format`.
int outputFormatFlag(const QString& format);

} // namespace cli
