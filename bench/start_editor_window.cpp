// Starts as the editor's main() does, with the real main window, but ends
// once the window is on screen.

#include "app/application_setup.h"
#include "bench/show_and_quit.h"
#include "ui/main_window.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    setUpApplication();

    frmThalorim window;
    return showAndQuit(window);
}
