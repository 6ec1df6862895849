// The yardstick for start-up: a plain main window with a menu bar, built with
// the same compiler, flags and Qt as the editor.

#include "bench/show_and_quit.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("E&xit"));
    return showAndQuit(window);
}
