/*
 * Makes check boxes and buttons that share the caption-wrapping style and carry object names for
 * later lookup, and links widgets into a tab order.
 */
#include "ui/elements.h"

#include "ui/caption_style.h"

#include <QCheckBox>
#include <QPushButton>

QString indexed(const char *name, int index)
{
    // For example, "cboItem" and 2 give "cboItem(2)".
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

QCheckBox *newCheckBox(QWidget *parent, const QString &name, const char *caption)
{
    auto *box = new QCheckBox(QString::fromLatin1(caption), parent);
    box->setObjectName(name);
    box->setStyle(captionStyle());
    return box;
}

QPushButton *newButton(QWidget *parent, const char *name, const char *caption, const char *toolTip)
{
    auto *button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(QString::fromLatin1(toolTip));
    button->setAutoDefault(false);
    button->setStyle(captionStyle());
    return button;
}

void chainFocus(const QList<QWidget *> &order)
{
    QWidget *previous = nullptr;
    for (QWidget *next : order) {
        // Each neighbouring pair is linked, so three widgets take two calls; an empty list or a
        // single widget changes nothing.
        if (previous)
            QWidget::setTabOrder(previous, next);
        previous = next;
    }
}
