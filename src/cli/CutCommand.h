#pragma once

#include <QString>
#include <QStringList>

// `sondavo-cli cut` and `sondavo-cli wma-profiles`. Each takes the arguments after its
// command name and returns the exit status: 0 done, 1 failed (one line on standard
// error, no output left behind), 2 a usage error, 130 interrupted (SIGINT; the partial
// output is removed).
int runCutCommand(const QStringList& args);
int runWmaProfilesCommand(const QStringList& args);

// The usage text of both commands, for --help.
QString cutUsage();
