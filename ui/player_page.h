#pragma once
// The page of one player: hit points, experience, magic points, weapon and
// stats, and for player 1 the buttons that give all weapons and all armor.
// Both players' pages are built from one table of rows.

#include "ui/page_context.h"

#include <QWidget>

class PlayerPage final : public QWidget {
    Q_OBJECT

public:
    // player: 1 or 2
    PlayerPage(const PageContext &context, int player, QWidget *tabs);

private:
    void cmdWeapons_Click();
    void cmdArmor_Click();

    PageContext context_;
};
