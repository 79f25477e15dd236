#include "cli/CliCommon.h"

#include <cstdio>

namespace cli {

namespace {

void write(std::FILE* stream, const QString& line) {
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void printLine(const QString& line) {
    write(stdout, line);
}

int fail(const QString& message) {
    write(stderr, QStringLiteral("sondavo-cli: ") + message);
    return kExitFailure;
}

void warn(const QString& message) {
    write(stderr, QStringLiteral("sondavo-cli: warning: ") + message);
}

int usageError(const QString& message) {
    write(stderr, QStringLiteral("sondavo-cli: %1 (see 'sondavo-cli --help')").arg(message));
    return kExitUsage;
}

bool isHelp(const QString& arg) {
    return arg == QLatin1String("--help") || arg == QLatin1String("-h");
}

int commandHelp(const Command& command) {
    printLine(QStringLiteral("Usage: sondavo-cli %1").arg(QLatin1String(command.usage)));
    printLine(QString::fromUtf8(command.summary));
    return kExitOk;
}

} // namespace cli
