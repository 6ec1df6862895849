// The flag editors: the prompts of the "Items 2" and "Magic" pages, the
// check boxes that own one bit each, and the buttons that grant everything
// of a kind.

#include "ui/main_window.h"

#include "savestate/field_map.h"
#include "ui/dialog_seam.h"
#include "ui/messages.h"
#include "ui/tab_control.h"

#include <QCheckBox>

namespace {

// Player 2's spell bytes follow player 1's two.
constexpr int kSpellBytesPerPlayer = 2;

const QString kPromptTitle = QStringLiteral("Edit Confirmation.");
const QString kSpecialPrompt =
    QStringLiteral("Do you want to edit the Special Items? It will overwrite current items.");
const QString kMagicPrompt =
    QStringLiteral("Do you want to edit the Magic?  It will overwrite current Magic.");
const QString kOk = QStringLiteral("Ok");

// Sets or clears the bit outright: a box whose state disagrees with its bit
// (after a grant, a second Yes or a load) still changes only that bit.
void setBit(quint8 &byte, quint8 bit, bool on)
{
    byte = static_cast<quint8>(on ? byte | bit : byte & ~bit);
}

} // namespace

void frmThalorim::SSTab1_Click(int /*PreviousTab*/)
{
    if (SSTab1->currentIndex() == Items2Page) {
        const bool edit = dialogs_->askYesNo(kSpecialPrompt, kPromptTitle);
        if (edit)
            state_.SpecialItemFlags.fill(0);
        state_.SpecialEditActive = edit;
    }
    if (SSTab1->currentIndex() == MagicPage) {
        const bool edit = dialogs_->askYesNo(kMagicPrompt, kPromptTitle);
        if (edit)
            state_.SpellFlags.fill(0);
        state_.SpellEditActive = edit;
    }
}

void frmThalorim::chkItem_Click(int Index)
{
    if (state_.SpecialEditActive) {
        const savestate::FlagBox &box = savestate::kSpecialItemBoxes0[Index];
        setBit(state_.SpecialItemFlags[box.byte], box.bit, chkItem[Index]->isChecked());
    }
}

void frmThalorim::chkItem1_Click(int Index)
{
    if (state_.SpecialEditActive) {
        const savestate::FlagBox &box = savestate::kSpecialItemBoxes1[Index];
        setBit(state_.SpecialItemFlags[box.byte], box.bit, chkItem1[Index]->isChecked());
    }
}

void frmThalorim::chkMagic_Click(int Index)
{
    if (state_.SpellEditActive) {
        const savestate::FlagBox &box = savestate::kSpellBoxes[Index];
        setBit(state_.SpellFlags[box.byte], box.bit, chkMagic[Index]->isChecked());
    }
}

void frmThalorim::chkMagic1_Click(int Index)
{
    if (state_.SpellEditActive) {
        const savestate::FlagBox &box = savestate::kSpellBoxes[Index];
        setBit(state_.SpellFlags[kSpellBytesPerPlayer + box.byte], box.bit, chkMagic1[Index]->isChecked());
    }
}

void frmThalorim::grant(const std::function<void()> &give)
{
    if (state_.SaveStatePath.isEmpty()) {
        dialogs_->showMessage(QString::fromLatin1(kPleaseLoadFile));
        return;
    }
    give();
    dialogs_->showMessage(kOk);
}

void frmThalorim::cmdWeapons_Click()
{
    grant([this] { state_.WeaponFlags.fill(0xFF); });
}

void frmThalorim::cmdArmor_Click()
{
    grant([this] { state_.ArmorFlags.fill(0xFF); });
}

void frmThalorim::cmdMagic1_Click()
{
    grant([this] { state_.SpellFlags[0] = state_.SpellFlags[1] = 0xFF; });
}

void frmThalorim::cmdMagic2_Click()
{
    grant([this] { state_.SpellFlags[2] = state_.SpellFlags[3] = 0xFF; });
}

void frmThalorim::cmdSpecial_Click()
{
    grant([this] {
        for (std::size_t i = 0; i < chkItem.size(); ++i) {
            chkItem[i]->setChecked(true);
            chkItem1[i]->setChecked(true);
        }
        // Written outright, whatever the edit mode and whichever boxes were
        // checked before: the toggles alone would leave bits out.
        state_.SpecialItemFlags.fill(0xFF);
    });
}
