#pragma once

#include "cli/CliCommon.h"

// The commands of sondavo-cli, by their texts. The program itself shows them in its
// help; the commands' code lives in a library of its own (see CommandLibrary.h), loaded
// only when a command runs.
namespace cli {

extern const Command kInfoCommand;
extern const Command kCutCommand;
extern const Command kSplitCommand;
extern const Command kWmaProfilesCommand;

// In the order the help lists them.
inline const Command* const kCommands[] = {&kInfoCommand, &kCutCommand, &kSplitCommand, &kWmaProfilesCommand};

} // namespace cli
