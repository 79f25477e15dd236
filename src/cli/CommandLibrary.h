#pragma once

#include <QStringList>
#include <QtGlobal>

// The commands' code with the codecs behind it, built as a library that sondavo-cli
// loads when a command runs: --help and --version start without loading FFmpeg and
// the hundred libraries it brings. The program and the library must come from one
// build.
namespace cli {

// The name the library has next to the program, before the platform's suffix.
inline constexpr char kCommandLibrary[] = "sondavo-cli-commands";
// The function it exports, of type RunCommand.
inline constexpr char kRunEntry[] = "sondavoCliRun";
// Runs the command named args[0] with the arguments after it; returns the exit code.
using RunCommand = int (*)(const QStringList* args);

} // namespace cli
