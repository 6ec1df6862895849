/*
 * Runs a program to its end or to a time limit and gathers its exit code and both outputs. A
 * failed start or a timeout returns early, with the reason in err, out empty and the exit code
 * still -1.
 */
#include "tests/support/run_process.h"

#include <QProcess>

QString ProcessRun::describe() const
{
    // Both outputs go in by one arg() call, so a "%3" printed by the program is not taken for a
    // place marker.
    return QStringLiteral("exit %1\nstdout: %2\nstderr: %3").arg(exitCode).arg(out, err);
}

ProcessRun runProcess(const QString &program, const QStringList &arguments,
                      const QProcessEnvironment &environment, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProcessRun run;
    if (!process.waitForStarted()) {
        run.err = QStringLiteral("could not start %1: %2").arg(program, process.errorString());
        return run;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waits for the killed process to be gone before its QProcess is destroyed.
        process.waitForFinished();
        run.err = QStringLiteral("%1 did not end within %2 ms").arg(program).arg(timeoutMs);
        return run;
    }
    // After a crash the exit code means nothing, so -1 stays.
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err += QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

QProcessEnvironment environmentWithoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    return environment;
}
