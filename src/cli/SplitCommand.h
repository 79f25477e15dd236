#pragma once

#include "cli/CliCommon.h"

#include <QString>
#include <QStringList>

namespace cli {

// "sondavo-cli split FILE (--at|--every|--cue|--labels|--silence) ...": many parts of
// one recording, each written as cut writes one, all of them or none. Exit 0 done, 1
// failed (one line on standard error, no part left behind), 2 a usage error, 128 +
// the signal when interrupted.
int runSplitCommand(const QStringList& args);

// The full usage, for "split --help".
QString splitUsage();

} // namespace cli
