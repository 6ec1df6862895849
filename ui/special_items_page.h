#pragma once
// The "Items 2" page: one check box per special item, each owning one bit of
// the two special-item bytes, and the button that gives them all. Going to
// the page asks whether to edit them; only a Yes lets the boxes change bits.

#include "ui/flag_page.h"

#include <array>

class SpecialItemsPage final : public FlagPage {
    Q_OBJECT

public:
    SpecialItemsPage(const PageContext &context, TabControl *tabs);

private:
    void chkItem_Click(int Index);
    void chkItem1_Click(int Index);
    void cmdSpecial_Click();

    // All Special Items checks the two columns row by row.
    static_assert(fields::kSpecialItemBoxes0.size() == fields::kSpecialItemBoxes1.size());
    std::array<QCheckBox *, fields::kSpecialItemBoxes0.size()> chkItem{};
    std::array<QCheckBox *, fields::kSpecialItemBoxes1.size()> chkItem1{};
};
