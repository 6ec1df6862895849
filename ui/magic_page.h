#pragma once
// The "Magic" page: one frame per player with a check box per spell, each
// owning one bit of that player's two spell bytes, and the buttons that give
// a player every spell. Going to the page asks whether to edit the spells;
// only a Yes lets the boxes change bits.

#include "ui/page_context.h"

#include <QWidget>

#include <array>

class QCheckBox;
class TabControl;

class MagicPage final : public QWidget {
    Q_OBJECT

public:
    MagicPage(const PageContext &context, TabControl *tabs);

    // Whether the user said Yes on the way to this page.
    bool editing() const { return editing_; }

private:
    void SSTab1_Click();
    void chkMagic_Click(int Index);
    void chkMagic1_Click(int Index);
    void cmdMagic1_Click();
    void cmdMagic2_Click();
    // Gives a player every spell: the two spell bytes from firstIndex.
    void giveAllSpells(int firstIndex);

    PageContext context_;
    bool editing_ = false;
    std::array<QCheckBox *, 12> chkMagic{};
    std::array<QCheckBox *, 12> chkMagic1{};
};
