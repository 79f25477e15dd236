#pragma once

#include "cli/CliCommon.h"

namespace cli {

// "sondavo-cli info [--json] FILE": the description line, rate, channels, exact
// length in frames, duration and tags of one source file; with --json one object.
extern const Command kInfoCommand;

} // namespace cli
