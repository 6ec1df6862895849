// Starts the editor: one main window, and the event loop until it closes.

#include "app/application_setup.h"
#include "ui/main_window.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    setUpApplication();

    frmThalorim window;
    window.show();
    return app.exec();
}
