#include "ui/fonts.h"

#include <QFont>
#include <QStringList>

namespace fonts {
namespace {

// The first of the faces that the system has: Debian's stand-in, then the
// design's own face as Windows has it.
QFont face(const QStringList &families, qreal points)
{
    QFont font;
    font.setFamilies(families);
    font.setPointSizeF(points);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace

QFont standard()
{
    return face({QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Microsoft Sans Serif")}, 8.25);
}

QFont large()
{
    return face({QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Microsoft Sans Serif")}, 9.75);
}

QFont signature()
{
    return face({QStringLiteral("Comic Neue"), QStringLiteral("Tempus Sans ITC"), QStringLiteral("Comic Sans MS")}, 12.0);
}

} // namespace fonts
