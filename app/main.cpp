// Starts the editor: one main window, and the event loop until it closes.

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
    window.show();
    return app.exec();
}
