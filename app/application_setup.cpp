/*
 * Gives an existing QApplication its names, icon and fonts, then builds and shows the main window;
 * setUpApplication runs first, so the window starts with them.
 */
#include "app/application_setup.h"

#include "app/bundled_fonts.h"
#include "ui/main_window.h"
#include "program_version.h"

#include <QApplication>
#include <QIcon>

void setUpApplication()
{
    // The icons live in this static library, so their resource needs a nudge.
    Q_INIT_RESOURCE(icons);

    QApplication::setApplicationName(QStringLiteral("thalorim-editor"));
    QApplication::setApplicationVersion(QLatin1String(kProgramVersion));
    QGuiApplication::setDesktopFileName(QStringLiteral("thalorim-editor"));

    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/thalorim-editor-16.png"));
    icon.addFile(QStringLiteral(":/icons/thalorim-editor-32.png"));
    icon.addFile(QStringLiteral(":/icons/thalorim-editor-32-mono.png"));
    QApplication::setWindowIcon(icon);

    // Needs the QApplication to exist, since the font folder is found from applicationDirPath().
    addBundledFonts();
}

std::unique_ptr<frmThalorim> startEditor(const QString &file, std::unique_ptr<DialogSeam> dialogs)
{
    auto window = std::make_unique<frmThalorim>(std::move(dialogs));
    window->show();
    if (!file.isEmpty())
        window->loadChosenFile(file);
    // The caller owns the window: dropping the pointer destroys it, so main holds it through
    // exec().
    return window;
}
