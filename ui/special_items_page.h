#pragma once
// The "Items 2" page: one check box per special item, each owning one bit of
// the two special-item bytes, and the button that gives them all. Going to
// the page asks whether to edit them; only a Yes lets the boxes change bits.

#include "ui/page_context.h"

#include <QWidget>

#include <array>

class QCheckBox;
class TabControl;

class SpecialItemsPage final : public QWidget {
    Q_OBJECT

public:
    SpecialItemsPage(const PageContext &context, TabControl *tabs);

    // Whether the user said Yes on the way to this page.
    bool editing() const { return editing_; }

private:
    void SSTab1_Click();
    void chkItem_Click(int Index);
    void chkItem1_Click(int Index);
    void cmdSpecial_Click();

    PageContext context_;
    bool editing_ = false;
    std::array<QCheckBox *, 8> chkItem{};
    std::array<QCheckBox *, 8> chkItem1{};
};
