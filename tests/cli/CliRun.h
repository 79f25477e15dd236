#pragma once

// Runs a program as a user runs it from the shell: its exit status and what it wrote.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace cli_testing {

struct Result {
    int status = -1; // -1: it did not start, crashed or did not finish
    QString out, err;
};

inline Result runProgram(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    Result r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        r.err = program + QStringLiteral(" did not run to its end");
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// sondavo-cli, the program under test.
inline Result cli(const QStringList& args) {
    return runProgram(QStringLiteral(SONDAVO_CLI), args);
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace cli_testing
