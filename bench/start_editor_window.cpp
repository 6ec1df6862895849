// Starts as the editor's main() does, with the real main window, but ends
// once the window is on screen.

#include "bench/show_and_quit.h"
#include "ui/dialog_seam.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("thalorim-editor"));
    QGuiApplication::setDesktopFileName(QStringLiteral("thalorim-editor"));

    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/thalorim-editor-16.png"));
    icon.addFile(QStringLiteral(":/icons/thalorim-editor-32.png"));
    icon.addFile(QStringLiteral(":/icons/thalorim-editor-32-mono.png"));
    QApplication::setWindowIcon(icon);

    frmThalorim window;
    return showAndQuit(window);
}
