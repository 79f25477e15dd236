/*
 * Defines each command's table entry: its name, its usage after the program's name, and one help
 * sentence. There is no code behind them, so the program can show them without loading the command
 * library.
 */
#include "cli/Commands.h"

namespace cli {

const Command kInfoCommand{"info", "info [--json] FILE",
                           "the format, rate, channels, exact length, duration and tags of FILE"};

const Command kCutCommand{
    "cut",
    "cut FILE -o OUT [--begin POS] [--end POS] [--format F|--lossless] [--no-tags] [--force] [options]",
    "write the frames [begin, end) of FILE into OUT ('sondavo-cli cut --help' lists the options)"};

const Command kSplitCommand{"split",
                            "split FILE (--at|--every|--cue|--labels|--silence) [-o TEMPLATE] [options]",
                            "write many parts of FILE in one go, all or none ('sondavo-cli split --help')"};

const Command kWmaProfilesCommand{"wma-profiles", "wma-profiles",
                                  "list the 47 WMA profiles of cut's --wma-profile"};

} // namespace cli
