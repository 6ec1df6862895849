// Starts the editor: reads the command line, then one main window and the
// event loop until it closes.

#include "app/application_setup.h"
#include "app/command_line.h"
#include "platform/arguments.h"
#include "ui/main_window.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const CommandLine command = parseCommandLine(platform::commandLine(argc, argv));
    if (command.action != CommandLine::Action::OpenWindow)
        return answerWithoutWindow(command);

    // Qt sees the program name only: every argument was read above, and a
    // file named like one of Qt's own options must stay a file.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    setUpApplication();

    const std::unique_ptr<frmThalorim> window = startEditor(command.file);
    return app.exec();
}
