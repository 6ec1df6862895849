// The yardstick for start-up: the editor's own main() with a plain main
// window and a menu bar in place of the editor's window, built with the same
// compiler, flags and Qt.

#include "app/application_setup.h"
#include "bench/show_and_quit.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    setUpApplication();

    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("E&xit"));
    return showAndQuit(window);
}
