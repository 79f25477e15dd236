#pragma once

#include "cli/CliCommon.h"

#include <QString>
#include <QStringList>

namespace cli {

// "sondavo-cli cut FILE -o OUT ...": the frames [begin, end) of FILE written into OUT.
// Exit 0 done, 1 failed (one line on standard error, no OUT left behind), 2 a usage
// error, 130 interrupted by SIGINT (the partial output removed).
extern const Command kCutCommand;
// "sondavo-cli wma-profiles": the 47 WMA profiles, one a line.
extern const Command kWmaProfilesCommand;

int runCutCommand(const QStringList& args);
int runWmaProfilesCommand(const QStringList& args);

// The full usage of both commands, with every format option, for "cut --help".
QString cutUsage();

} // namespace cli
