#pragma once
// What the editor was asked to do on its command line. Read before any
// window exists, so that help, version and a wrong call need no display.

#include <QString>
#include <QStringList>

struct CommandLine {
    enum class Action { OpenWindow, PrintHelp, PrintVersion, RefuseUsage };

    Action action = Action::OpenWindow;
    // OpenWindow: the absolute path of the save state to load, or empty.
    QString file;
    // The text for standard output (help, version) or standard error (refusal).
    QString text;
};

// The exit status of a call the editor refuses: more than one file, or an
// option it does not know.
inline constexpr int kUsageExitStatus = 2;

// arguments[0] is the program itself, as in argv.
CommandLine parseCommandLine(const QStringList &arguments);

// Prints the text of a command line that opens no window and returns the
// exit status for it.
int answerWithoutWindow(const CommandLine &command);
