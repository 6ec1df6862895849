#pragma once
// Running another program from a test and collecting what it said.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ProcessRun {
    int exitCode = -1;  // -1 also when it crashed, could not start or ran too long
    QString out;
    QString err;
    // Exit status and both outputs, for a failing check's message.
    QString describe() const;
};

ProcessRun runProcess(const QString &program, const QStringList &arguments,
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                      int timeoutMs = 120000);

// The environment of a terminal without a display: a program that tried to
// open a window in it would abort.
QProcessEnvironment environmentWithoutDisplay();
