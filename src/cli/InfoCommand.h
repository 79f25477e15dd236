#pragma once

#include <QStringList>

namespace cli {

// "sondavo-cli info [--json] FILE": the description line, rate, channels, exact
// length in frames, duration and tags of one source file; with --json one object.
int runInfoCommand(const QStringList& args);

} // namespace cli
