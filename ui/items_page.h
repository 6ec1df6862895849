#pragma once
// The "Items" page: the four item slots and their quantities.

#include <QWidget>

struct PageContext;

class ItemsPage final : public QWidget {
    Q_OBJECT

public:
    ItemsPage(const PageContext &context, QWidget *tabs);
};
