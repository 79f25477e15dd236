// sondavo-cli: cuts and describes audio files without a window, with the same
// components as the program. Each command lives in its own file; this one only
// finds it.

#include "cli/CliCommon.h"
#include "cli/CutCommand.h"
#include "cli/InfoCommand.h"
#include "cli/SplitCommand.h"

#include <QCoreApplication>
#include <exception>

namespace {

const cli::Command* const kCommands[] = {
    &cli::kInfoCommand,
    &cli::kCutCommand,
    &cli::kSplitCommand,
    &cli::kWmaProfilesCommand,
};

int help() {
    cli::printLine(QStringLiteral("Usage: sondavo-cli COMMAND [ARGUMENTS]"));
    cli::printWrapped(QStringLiteral("Cuts and describes audio files (MP3, WMA, OGG Vorbis, Opus, WAV, FLAC, "
                                     "M4A/AAC, AIFF and more) without a window."),
                      0, 0);
    cli::printLine(QString());
    cli::printLine(QStringLiteral("Commands:"));
    // Each command's usage on its own lines and its summary under it, so that long ones
    // still fit the terminal.
    for (const cli::Command* c : kCommands) {
        cli::printWrapped(QString::fromUtf8(c->usage), 2, 8);
        cli::printWrapped(QString::fromUtf8(c->summary), 6, 6);
    }
    cli::printLine(QString());
    cli::printLine(QStringLiteral("Options:"));
    cli::printLine(QStringLiteral("  --help     show this help (after a command: that command's)"));
    cli::printLine(QStringLiteral("  --version  show the version"));
    cli::printLine(QString());
    cli::printLine(QStringLiteral("Exit status: 0 done, 1 failed, 2 wrong usage."));
    return cli::kExitOk;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return cli::usageError(QStringLiteral("no command given"));
    const QString& first = args.first();
    if (cli::isHelp(first))
        return help();
    if (first == QLatin1String("--version")) {
        cli::printLine(QStringLiteral("sondavo-cli " SONDAVO_VERSION));
        return cli::kExitOk;
    }
    for (const cli::Command* c : kCommands) {
        if (first == QLatin1String(c->name)) {
            try {
                return c->run(args.mid(1));
            } catch (const std::exception& e) {
                return cli::fail(QString::fromUtf8(e.what()));
            }
        }
    }
    if (first.startsWith(QLatin1Char('-')))
        return cli::usageError(QStringLiteral("unknown option '%1'").arg(first));
    return cli::usageError(QStringLiteral("unknown command '%1'").arg(first));
}
