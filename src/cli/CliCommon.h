#pragma once

#include <QString>
#include <QStringList>

// What the commands of sondavo-cli share: exit codes, how they talk to the user, and
// the entry each has in the command table. A command gets
// the arguments after its name and returns the process's exit code; it prints its
// results on standard output (UTF-8) and every failure as one line on standard error.
namespace cli {

enum ExitCode : int {
    kExitOk = 0,
    kExitFailure = 1,
    kExitUsage = 2,
};

// A command's entry in the table (Commands.h): its texts only, so that the program can
// answer --help without loading the codecs that the commands themselves need.
struct Command {
    const char* name;
    const char* usage;   // after the program's name, as in "info [--json] FILE"
    const char* summary; // a sentence for --help
};

// The width the help texts fit in, that of a classic terminal.
inline constexpr qsizetype kHelpWidth = 80;

// One line on standard output.
void printLine(const QString& line);
// `text` on standard output, broken between words into lines of at most kHelpWidth
// columns: the first indented by `indent` spaces, the others by `hangingIndent`.
void printWrapped(const QString& text, qsizetype indent, qsizetype hangingIndent);
// "sondavo-cli: message" on standard error; returns kExitFailure.
int fail(const QString& message);
// "sondavo-cli: warning: message" on standard error, for what does not stop a command.
void warning(const QString& message);
// "sondavo-cli: message" and where to find help, on standard error; returns kExitUsage.
int usageError(const QString& message);
// A progress bar on standard error, redrawn in place.
void drawProgressBar(int percent);
// Whether standard error is a terminal (where a progress bar is drawn).
bool stderrIsTerminal();

// Catches SIGINT, SIGTERM and (where there is one) SIGHUP while it lives, and puts the
// handlers it found back when it goes: a command asks caught() between its steps and
// stops, leaving nothing, with the exit status 128 + the signal.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    // The signal caught since the first StopSignals was made; 0: none.
    static int caught();

private:
    using Handler = void (*)(int);
    Handler m_int, m_term, m_hup;
};
// Whether `arg` asks for help.
bool isHelp(const QString& arg);
// The usage and summary of one command on standard output; returns kExitOk.
int commandHelp(const Command& command);

} // namespace cli
