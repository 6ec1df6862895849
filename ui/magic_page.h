#pragma once
// The "Magic" page: one frame per player with a check box per spell, each
// owning one bit of that player's two spell bytes, and the buttons that give
// a player every spell. Going to the page asks whether to edit the spells;
// only a Yes lets the boxes change bits.

#include "ui/flag_page.h"

#include <array>

class MagicPage final : public FlagPage {
    Q_OBJECT

public:
    MagicPage(const PageContext &context, TabControl *tabs);

private:
    void chkMagic_Click(int Index);
    void chkMagic1_Click(int Index);
    void cmdMagic1_Click();
    void cmdMagic2_Click();
    // Gives a player every spell: the two spell bytes from firstIndex.
    void giveAllSpells(int firstIndex);

    std::array<QCheckBox *, fields::kSpellBoxes.size()> chkMagic{};
    std::array<QCheckBox *, fields::kSpellBoxes.size()> chkMagic1{};
};
