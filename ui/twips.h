#pragma once
// Window geometry is given in twips: 1440 to the inch, 15 to a pixel at 96 dpi.
// Scaling by the logical dpi keeps the proportions between fonts and boxes.

#include <QRect>
#include <QWidget>
#include <QtMath>

inline int twipsToPixels(int twips, qreal logicalDpi)
{
    return qRound(twips * logicalDpi / 1440.0);
}

inline QRect twipsRect(int left, int top, int width, int height, qreal logicalDpi)
{
    return {twipsToPixels(left, logicalDpi), twipsToPixels(top, logicalDpi),
            twipsToPixels(width, logicalDpi), twipsToPixels(height, logicalDpi)};
}

// Places an element in twips from the top-left of its container, at the dpi
// of the window it is on.
inline void place(QWidget *element, int left, int top, int width, int height)
{
    element->setGeometry(twipsRect(left, top, width, height, element->logicalDpiX()));
}
