#pragma once
// The elements the pages are built from, named as the handlers know them.

#include <QList>
#include <QString>

class QCheckBox;
class QPushButton;
class QWidget;

// Elements of an array are named with their index: "txtStat(5)".
QString indexed(const char *name, int index);

QCheckBox *newCheckBox(QWidget *parent, const QString &name, const char *caption);
QPushButton *newButton(QWidget *parent, const char *name, const char *caption, const char *toolTip);

// The keyboard focus moves through the elements in this order.
void chainFocus(const QList<QWidget *> &order);
