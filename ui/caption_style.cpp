/*
 * Turns on word wrapping just for captions wider than their rectangle, and hands out one shared
 * style that does this.
 */
#include "ui/caption_style.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

CaptionStyle::CaptionStyle(QObject *parent)
{
    setParent(parent);
}

void CaptionStyle::drawItemText(QPainter *painter, const QRect &rect, int flags,
                                const QPalette &palette, bool enabled, const QString &text,
                                QPalette::ColorRole textRole) const
{
    if (QFontMetricsF(painter->font()).horizontalAdvance(text) > rect.width())
        flags |= Qt::TextWordWrap;
    QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
}

QStyle *captionStyle()
{
    static QPointer<CaptionStyle> style;
    // The pointer turns null when the application destroys the style, so the next call makes a new
    // one.
    if (!style)
        style = new CaptionStyle(qApp);
    return style;
}
