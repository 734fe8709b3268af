#pragma once
// Running another program (a test helper, a command-line tool) with a bound.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace testsupport {

struct ProgramRun {
    bool finished = false; // ended by itself within the bound, not by a crash
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs `program` and waits for it at most `withinMs`, far above what it
// needs on a machine busy on every core. One still running then is killed
// and fails the test, named.
inline ProgramRun runProgram(const QString &program, const QStringList &args,
                             const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
                             int withinMs = 120000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    ProgramRun run;
    if (!p.waitForFinished(withinMs)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " " << args.join(QLatin1Char(' ')).toStdString()
                      << " still ran after " << withinMs << " ms: killed";
    } else if (p.exitStatus() == QProcess::NormalExit) {
        run.finished = true;
        run.exitCode = p.exitCode();
    }
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

} // namespace testsupport
