#include "app/bundled_fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>

void addBundledFonts()
{
    // Added to the application alone: the system's font setup is not
    // touched, and nothing is cached on its behalf.
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/thalorim-editor/fonts"));
    const QStringList files =
        folder.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files, QDir::Name);
    for (const QString &file : files)
        QFontDatabase::addApplicationFont(folder.filePath(file));
}
