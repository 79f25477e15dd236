#include "cli/CutCommand.h"

#include <QStringList>
#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (!args.isEmpty() && args[0] == "--version") {
        std::puts("sondavo-cli 2.0");
        return 0;
    }
    const QString command = args.isEmpty() ? QString() : args.takeFirst();
    if (command == "cut")
        return runCutCommand(args);
    if (command == "wma-profiles")
        return runWmaProfilesCommand(args);
    if (command == "--help" || command == "-h") {
        std::fputs("usage: sondavo-cli info [--json] FILE\n", stdout);
        std::fputs(cutUsage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    std::fputs("usage: sondavo-cli info [--json] FILE\n", stderr);
    return 2;
}
