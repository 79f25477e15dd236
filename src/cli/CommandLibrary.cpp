// The entry of the commands' library (see CommandLibrary.h).

#include "cli/CommandLibrary.h"

#include "cli/CliCommon.h"
#include "cli/CutCommand.h"
#include "cli/InfoCommand.h"
#include "cli/SplitCommand.h"

#include <exception>

// Dispatches on args[0] through a fixed table. An empty list gives an empty name, which matches no
// entry and ends in the usage error. A std::exception thrown by a command becomes one failure line
// and exit code 1 instead of leaving the exported function.
extern "C" Q_DECL_EXPORT int sondavoCliRun(const QStringList* args) {
    static constexpr struct {
        const char* name;
        int (*run)(const QStringList& args);
    } kRuns[] = {
        {"info", cli::runInfoCommand},
        {"cut", cli::runCutCommand},
        {"split", cli::runSplitCommand},
        {"wma-profiles", cli::runWmaProfilesCommand},
    };
    for (const auto& r : kRuns) {
        if (args->value(0) == QLatin1String(r.name)) {
            try {
                return r.run(args->mid(1));
            } catch (const std::exception& e) {
                return cli::fail(QString::fromUtf8(e.what()));
            }
        }
    }
    return cli::usageError(QStringLiteral("unknown command '%1'").arg(args->value(0)));
}
