#include "app/application_setup.h"

#include <QApplication>
#include <QIcon>

void setUpApplication()
{
    // The icons live in this static library, so their resource needs a nudge.
    Q_INIT_RESOURCE(icons);

    QApplication::setApplicationName(QStringLiteral("thalorim-editor"));
    QGuiApplication::setDesktopFileName(QStringLiteral("thalorim-editor"));

    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/thalorim-editor-16.png"));
    icon.addFile(QStringLiteral(":/icons/thalorim-editor-32.png"));
    icon.addFile(QStringLiteral(":/icons/thalorim-editor-32-mono.png"));
    QApplication::setWindowIcon(icon);
}
