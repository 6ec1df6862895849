/*
 * Builds four rows, each pairing an item list with a quantity box, where row i is bound to entry i
 * of the item and quantity fields. The elements are all created first, then placed and tied to
 * their labels, and finally chained for the keyboard.
 */
#include "ui/items_page.h"

#include "fields/field_map.h"
#include "ui/elements.h"
#include "ui/field_boxes.h"
#include "ui/labels.h"
#include "ui/messages.h"
#include "ui/page_context.h"
#include "ui/twips.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <array>

using fields::Owner;

ItemsPage::ItemsPage(const PageContext &context, QWidget *tabs)
    : QWidget(tabs)
{
    constexpr std::array<const char *, 4> kSlots{texts::kItem1, texts::kItem2, texts::kItem3, texts::kItem4};
    std::array<QLabel *, 4> lblItem{};
    std::array<QLabel *, 4> lblQty{};
    std::array<QComboBox *, 4> cboItem{};
    std::array<QLineEdit *, 4> txtQty{};
    for (int i = 0; i < 4; ++i) {
        // Label names count from 1 while the lists and boxes count from 0, so "lblItem1" stands
        // beside "cboItem(0)".
        const QByteArray name = "lblItem" + QByteArray::number(i + 1);
        lblItem[i] = newLabel(this, name.constData(), QString::fromLatin1(kSlots[i]));
    }
    for (int i = 0; i < 4; ++i) {
        const QByteArray name = "lblQty" + QByteArray::number(i + 1);
        lblQty[i] = newLabel(this, name.constData(), QString::fromLatin1(texts::kQuantity));
    }
    for (int i = 0; i < 4; ++i) {
        cboItem[i] = context.boxes.addList(this, indexed("cboItem", i), fields::fieldIndexOf(Owner::Item, i));
        txtQty[i] = context.boxes.addBox(this, indexed("txtQty", i), fields::fieldIndexOf(Owner::Quantity, i),
                                         QStringLiteral("0"));
    }

    for (int i = 0; i < 4; ++i) {
        // Rows are 480 twips apart, which puts their tops at 720, 1200, 1680 and 2160.
        const int top = 720 + 480 * i;
        place(lblItem[i], 240, top, 615, 255);
        place(cboItem[i], 1200, top, 1455, 315);
        place(lblQty[i], 2880, top, 735, 255);
        place(txtQty[i], 3840, top, 1095, 285);
        lblItem[i]->setBuddy(cboItem[i]);
        lblQty[i]->setBuddy(txtQty[i]);
    }
    // The focus runs down the four lists before it reaches the first quantity, not across each
    // row.
    chainFocus({cboItem[0], cboItem[1], cboItem[2], cboItem[3], txtQty[0], txtQty[1], txtQty[2], txtQty[3]});
}
