#pragma once
// The "General" page: the author's welcome and the party's money.

#include <QWidget>

struct PageContext;

class GeneralPage final : public QWidget {
    Q_OBJECT

public:
    GeneralPage(const PageContext &context, QWidget *tabs);
};
