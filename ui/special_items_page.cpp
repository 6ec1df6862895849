/*
 * Builds a page with two columns of check boxes, one column per special-item byte, and a button
 * between them that turns everything on. The constructor makes the boxes from the two tables and
 * ties each box's toggled signal to its column's handler, which hands the box itself to
 * flagChanged. The button checks every box, so those same handlers run for the boxes that change,
 * and then fills the bytes through context_.edit.
 */
#include "ui/special_items_page.h"

#include "editing/save_state_edit.h"
#include "ui/elements.h"
#include "ui/field_boxes.h"
#include "ui/labels.h"
#include "ui/messages.h"
#include "ui/twips.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

using fields::Owner;

namespace {

QFrame *newLine(QWidget *parent, const char *name, QFrame::Shape shape)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(1);
    return line;
}

} // namespace

SpecialItemsPage::SpecialItemsPage(const PageContext &context, TabControl *tabs)
    : FlagPage(context, tabs, texts::kSpecialItemsPrompt, Owner::SpecialItems)
{
    // The lines first, so that the button drawn across Line1 stays on top.
    QFrame *Line2 = newLine(this, "Line2", QFrame::HLine);
    QFrame *Line1 = newLine(this, "Line1", QFrame::VLine);
    QLabel *Label1 = newLabel(this, "Label1", QString::fromLatin1(texts::kRows2And3));
    QLabel *Label2 = newLabel(this, "Label2", QString::fromLatin1(texts::kRows4And5));
    place(Label1, 240, 480, 1455, 255);
    place(Label2, 3720, 480, 1455, 255);
    place(Line2, 0, 720, 5160, 15);
    place(Line1, 2760, 480, 15, 4320);

    // One column of boxes per special-item byte, each box i owning its row of the byte's table.
    const auto addColumn = [this, &context](auto &boxes, const auto &table, const char *name, int left,
                                            void (SpecialItemsPage::*handler)(int)) {
        // Rows are 480 twips apart: box 7 starts at 840 + 480 * 7 = 4200, which is 280 pixels at
        // 96 dpi.
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const fields::FlagBox &item = table[i];
            boxes[i] = context.boxes.addFlag(this, indexed(name, int(i)),
                                             fields::fieldIndexOf(Owner::SpecialItems, item.byte), item.bit,
                                             item.caption);
            // The handler and i are captured by value because the connection outlives this loop
            // and the lambda around it.
            connect(boxes[i], &QCheckBox::toggled, this, [this, handler, i] { (this->*handler)(int(i)); });
            place(boxes[i], left, 840 + 480 * int(i), 1215, 375);
        }
    };
    addColumn(chkItem, fields::kSpecialItemBoxes0, "chkItem", 360, &SpecialItemsPage::chkItem_Click);
    addColumn(chkItem1, fields::kSpecialItemBoxes1, "chkItem1", 3840, &SpecialItemsPage::chkItem1_Click);
    // "Captains Cap" is wider than the others.
    place(chkItem1[7], 3840, 840 + 480 * 7, 1335, 375);

    QPushButton *cmdSpecial = newButton(this, "cmdSpecial", texts::kAllSpecialItems, texts::kAllSpecialItemsTip);
    // Centred on Line1: 2280 + 975 / 2 and 2760 + 15 / 2 both give 2767.5.
    place(cmdSpecial, 2280, 2400, 975, 495);
    connect(cmdSpecial, &QPushButton::clicked, this, &SpecialItemsPage::cmdSpecial_Click);

    // Tab order runs down the left column, to the button, then down the right column; creation
    // order would put the button last.
    QList<QWidget *> focusOrder(chkItem.begin(), chkItem.end());
    focusOrder << cmdSpecial;
    for (QCheckBox *box : chkItem1)
        focusOrder << box;
    chainFocus(focusOrder);
}

void SpecialItemsPage::chkItem_Click(int Index)
{
    flagChanged(chkItem[std::size_t(Index)]);
}

void SpecialItemsPage::chkItem1_Click(int Index)
{
    flagChanged(chkItem1[std::size_t(Index)]);
}

void SpecialItemsPage::cmdSpecial_Click()
{
    grant(context_, [this] {
        // setChecked emits toggled only on a change, so a box already checked runs no handler. One
        // index serves both arrays because the header asserts equal table sizes.
        for (std::size_t i = 0; i < chkItem.size(); ++i) {
            chkItem[i]->setChecked(true);
            chkItem1[i]->setChecked(true);
        }
        // Written outright, whatever the edit mode and whichever boxes were
        // checked before: the toggles alone would leave bits out.
        context_.edit.fill(Owner::SpecialItems, 0xFF);
    });
}
