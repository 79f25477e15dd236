// sondavo-cli: cuts and describes audio files without a window, with the same
// components as the program. Each command lives in its own file, in a library of its
// own; this one answers --help and --version itself, cuts a plain WAV to a WAV itself
// (PlainWavCut.h), and loads that library to run any other command.

#include "cli/CliCommon.h"
#include "cli/CommandLibrary.h"
#include "cli/Commands.h"
#include "cli/PlainWavCut.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace {

using cli::kCommands;

// Runs a command from the commands' library: next to the program in a build (and on
// Windows), in the library folder of an installed one.
int runCommand(const QStringList& args) {
    const QDir bin(QCoreApplication::applicationDirPath());
    QString problem;
    for (const QString& folder : {bin.path(), bin.filePath(QStringLiteral(SONDAVO_COMMANDS_FROM_BIN))}) {
        QLibrary library(QDir(folder).filePath(QLatin1String(cli::kCommandLibrary)));
        library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!library.load()) {
            if (problem.isEmpty())
                problem = library.errorString();
            continue;
        }
        const auto run = reinterpret_cast<cli::RunCommand>(library.resolve(cli::kRunEntry));
        if (!run)
            return cli::fail(QStringLiteral("its command library '%1' is from another version: %2")
                                 .arg(library.fileName(), library.errorString()));
        return run(&args);
    }
    return cli::fail(QStringLiteral("cannot load its command library (%1): %2")
                         .arg(QLatin1String(cli::kCommandLibrary), problem));
}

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
    // A plain WAV-to-WAV cut needs no codecs.
    if (first == QLatin1String("cut")) {
        if (const std::optional<int> status = cli::runPlainWavCut(args.mid(1)))
            return *status;
    }
    for (const cli::Command* c : kCommands) {
        if (first == QLatin1String(c->name))
            return runCommand(args);
    }
    if (first.startsWith(QLatin1Char('-')))
        return cli::usageError(QStringLiteral("unknown option '%1'").arg(first));
    return cli::usageError(QStringLiteral("unknown command '%1'").arg(first));
}
