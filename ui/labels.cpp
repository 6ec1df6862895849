/*
 * Creates a label owned by its parent; the caller picks only the horizontal alignment, since top
 * alignment is always added.
 */
#include "ui/labels.h"

#include <QLabel>

QLabel *newLabel(QWidget *parent, const char *name, const QString &text, Qt::Alignment alignment,
                 LabelLines lines)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(alignment | Qt::AlignTop);
    label->setWordWrap(lines == LabelLines::Wrapped);
    return label;
}
