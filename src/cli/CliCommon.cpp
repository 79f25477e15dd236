/*
 * Holds the output helpers and signal handling shared by the commands. Each message passes through
 * one helper that adds a newline, encodes the text as UTF-8 and flushes at once. Help text is
 * wrapped word by word to kHelpWidth. StopSignals installs one handler that only records the
 * signal number, which commands poll through caught(). The destructor puts back the handlers the
 * constructor saved.
 */
#include "cli/CliCommon.h"

#include <QByteArray>
#include <algorithm>
#include <csignal>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
// On Windows the POSIX names map to io.h's underscore-prefixed functions, so stderrIsTerminal
// reads the same on both platforms.
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace cli {

namespace {

void write(std::FILE* stream, const QString& line) {
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void drawProgressBar(int percent) {
    constexpr int kWidth = 40;
    // Only the bar's length is clamped: 37 fills 37*40/100 = 14 cells (integer division), while
    // the number printed is the value given.
    const int filled = std::clamp(percent, 0, 100) * kWidth / 100;
    // The leading carriage return goes back to the line's start, so each call draws over the last
    // bar.
    std::fprintf(stderr, "\r[%s%s] %3d%%", QByteArray(filled, '#').constData(),
                 QByteArray(kWidth - filled, ' ').constData(), percent);
    std::fflush(stderr);
}

void printLine(const QString& line) {
    write(stdout, line);
}

void printWrapped(const QString& text, qsizetype indent, qsizetype hangingIndent) {
    QString line(indent, QLatin1Char(' '));
    bool lineHasWord = false;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // A word moves to a new line only when the line already holds one, so a word wider than
        // kHelpWidth still goes out whole on its own line.
        if (lineHasWord && line.size() + 1 + word.size() > kHelpWidth) {
            printLine(line);
            line = QString(hangingIndent, QLatin1Char(' '));
            lineHasWord = false;
        }
        if (lineHasWord)
            line += QLatin1Char(' ');
        line += word;
        lineHasWord = true;
    }
    printLine(line);
}

int fail(const QString& message) {
    write(stderr, QStringLiteral("sondavo-cli: ") + message);
    return kExitFailure;
}

void warning(const QString& message) {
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
    const QString prefix = QStringLiteral("Usage: sondavo-cli ");
    printWrapped(prefix + QString::fromUtf8(command.usage), 0, prefix.size());
    printWrapped(QString::fromUtf8(command.summary), 0, 0);
    return kExitOk;
}

bool stderrIsTerminal() {
    return isatty(fileno(stderr)) != 0;
}

namespace {

volatile std::sig_atomic_t g_stopSignal = 0;

// Only stores the number, since a handler may do little more than write a sig_atomic_t.
extern "C" void onStopSignal(int signal) {
    g_stopSignal = signal;
}

} // namespace

StopSignals::StopSignals() {
    // Clearing the flag here makes caught() report only signals since the latest StopSignals was
    // made.
    g_stopSignal = 0;
    m_int = std::signal(SIGINT, onStopSignal);
    m_term = std::signal(SIGTERM, onStopSignal);
#ifdef SIGHUP
    m_hup = std::signal(SIGHUP, onStopSignal);
#else
    m_hup = nullptr;
#endif
}

StopSignals::~StopSignals() {
    std::signal(SIGINT, m_int);
    std::signal(SIGTERM, m_term);
#ifdef SIGHUP
    std::signal(SIGHUP, m_hup);
#endif
}

int StopSignals::caught() {
    return static_cast<int>(g_stopSignal);
}

} // namespace cli
