#include "ui/special_items_page.h"

#include "savestate/field_map.h"
#include "savestate/save_state_edit.h"
#include "ui/dialog_seam.h"
#include "ui/elements.h"
#include "ui/labels.h"
#include "ui/messages.h"
#include "ui/tab_control.h"
#include "ui/twips.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

using savestate::Owner;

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
    : QWidget(tabs), context_(context)
{
    // The lines first, so that the button drawn across Line1 stays on top.
    QFrame *Line2 = newLine(this, "Line2", QFrame::HLine);
    QFrame *Line1 = newLine(this, "Line1", QFrame::VLine);
    QLabel *Label1 = newLabel(this, "Label1", QString::fromLatin1(texts::kRows2And3));
    QLabel *Label2 = newLabel(this, "Label2", QString::fromLatin1(texts::kRows4And5));
    for (int i = 0; i < 8; ++i) {
        chkItem[i] = newCheckBox(this, indexed("chkItem", i), savestate::kSpecialItemBoxes0[i].caption);
        chkItem1[i] = newCheckBox(this, indexed("chkItem1", i), savestate::kSpecialItemBoxes1[i].caption);
        connect(chkItem[i], &QCheckBox::toggled, this, [this, i] { chkItem_Click(i); });
        connect(chkItem1[i], &QCheckBox::toggled, this, [this, i] { chkItem1_Click(i); });
    }
    QPushButton *cmdSpecial = newButton(this, "cmdSpecial", texts::kAllSpecialItems, texts::kAllSpecialItemsTip);

    place(Label1, 240, 480, 1455, 255);
    place(Label2, 3720, 480, 1455, 255);
    place(Line2, 0, 720, 5160, 15);
    place(Line1, 2760, 480, 15, 4320);
    for (int i = 0; i < 8; ++i) {
        place(chkItem[i], 360, 840 + 480 * i, 1215, 375);
        // "Captains Cap" is wider than the others.
        place(chkItem1[i], 3840, 840 + 480 * i, i == 7 ? 1335 : 1215, 375);
    }
    place(cmdSpecial, 2280, 2400, 975, 495);

    chainFocus({chkItem[0], chkItem[1], chkItem[2], chkItem[3], chkItem[4], chkItem[5], chkItem[6],
                chkItem[7], cmdSpecial, chkItem1[0], chkItem1[1], chkItem1[2], chkItem1[3],
                chkItem1[4], chkItem1[5], chkItem1[6], chkItem1[7]});

    connect(tabs, &TabControl::currentChanged, this, [this, tabs](int current) {
        if (tabs->page(current) == this)
            SSTab1_Click();
    });
    connect(cmdSpecial, &QPushButton::clicked, this, &SpecialItemsPage::cmdSpecial_Click);
}

void SpecialItemsPage::SSTab1_Click()
{
    editing_ = context_.dialogs.askYesNo(QString::fromLatin1(texts::kSpecialItemsPrompt),
                                         QString::fromLatin1(texts::kPromptTitle));
    if (editing_)
        context_.edit.fill(Owner::SpecialItems, 0);
}

void SpecialItemsPage::chkItem_Click(int Index)
{
    flagBoxChanged(context_, savestate::kSpecialItemBoxes0[std::size_t(Index)], Owner::SpecialItems, 0, editing_,
                   chkItem[std::size_t(Index)]->isChecked());
}

void SpecialItemsPage::chkItem1_Click(int Index)
{
    flagBoxChanged(context_, savestate::kSpecialItemBoxes1[std::size_t(Index)], Owner::SpecialItems, 0, editing_,
                   chkItem1[std::size_t(Index)]->isChecked());
}

void SpecialItemsPage::cmdSpecial_Click()
{
    grant(context_, [this] {
        for (std::size_t i = 0; i < chkItem.size(); ++i) {
            chkItem[i]->setChecked(true);
            chkItem1[i]->setChecked(true);
        }
        // Written outright, whatever the edit mode and whichever boxes were
        // checked before: the toggles alone would leave bits out.
        context_.edit.fill(Owner::SpecialItems, 0xFF);
    });
}
