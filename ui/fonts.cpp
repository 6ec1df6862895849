#include "ui/fonts.h"

#include <QFont>

namespace fonts {
namespace {

QFont face(const char *family, qreal points)
{
    QFont font(QString::fromLatin1(family));
    font.setPointSizeF(points);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace

QFont standard()
{
    return face("Liberation Sans Narrow", 8.25);
}

QFont large()
{
    return face("Liberation Sans Narrow", 9.75);
}

QFont signature()
{
    return face("Comic Neue", 12.0);
}

} // namespace fonts
