/*
 * Builds one frame of spell check boxes per player from a two-row table, so both players share the
 * same layout code and differ only in names, positions and byte offset. A toggled box goes through
 * its handler to the base class, which changes the bit only while the page is editing. The two
 * buttons take a separate path and write whole bytes to the editing model.
 */
#include "ui/magic_page.h"

#include "editing/save_state_edit.h"
#include "ui/elements.h"
#include "ui/field_boxes.h"
#include "ui/labels.h"
#include "ui/messages.h"
#include "ui/twips.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <array>

using fields::Owner;

namespace {

// Both frames hold the same spells in the same places; player 2's spell
// bytes follow player 1's two.
struct SpellColumn {
    const char *frameName;
    const char *caption;
    int frameLeft;
    const char *boxName;
    const char *whiteName;
    const char *blackName;
    const char *wizardName;
    // Where the player's bytes begin among the spell fields. It is added to the byte a spell
    // names, so a spell in byte 1 belongs to entry 1 for player 1 and entry 3 for player 2.
    int firstIndex;
    const char *button;
    const char *buttonTip;
    int buttonLeft;
};

constexpr std::array<SpellColumn, 2> kColumns{{
    {"Frame1", texts::kPlayer1, 120, "chkMagic", "lblWhiteMag", "lblBlackMag", "lblWizMag", 0,
     "cmdMagic1", texts::kAllMagicTip1, 960},
    {"Frame2", texts::kPlayer2, 2880, "chkMagic1", "lblWhiteMag1", "lblBlackMag1", "lblWizMag1", 2,
     "cmdMagic2", texts::kAllMagicTip2, 3720},
}};

} // namespace

MagicPage::MagicPage(const PageContext &context, TabControl *tabs)
    : FlagPage(context, tabs, texts::kMagicPrompt, Owner::Spells)
{
    std::array<QGroupBox *, 2> frames{};
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        frames[c] = new QGroupBox(QString::fromLatin1(kColumns[c].caption), this);
        frames[c]->setObjectName(QLatin1String(kColumns[c].frameName));
        // The frames reach into the row of tabs; opaque, they cover the tabs'
        // lower edge instead of mixing their captions with the tab captions.
        frames[c]->setAutoFillBackground(true);
        place(frames[c], kColumns[c].frameLeft, 360, 2535, 4335);
    }

    QList<QWidget *> focusOrder;
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        const SpellColumn &column = kColumns[c];
        QGroupBox *frame = frames[c];
        QLabel *white = newLabel(frame, column.whiteName, QString::fromLatin1(texts::kWhiteMagic));
        QLabel *black = newLabel(frame, column.blackName, QString::fromLatin1(texts::kBlackMagic));
        QLabel *wizard = newLabel(frame, column.wizardName, QString::fromLatin1(texts::kWizardMagic));
        place(white, 840, 120, 975, 255);
        place(black, 840, 1320, 975, 255);
        place(wizard, 840, 2520, 1095, 255);
        // The integer division below leaves room for a caption after every fourth box: box 3 sits
        // at 1080, and box 4 at 1560, under the caption placed at 1320.
        for (int i = 0; i < int(fields::kSpellBoxes.size()); ++i) {
            const fields::FlagBox &spell = fields::kSpellBoxes[std::size_t(i)];
            QCheckBox *box = context.boxes.addFlag(
                frame, indexed(column.boxName, i),
                fields::fieldIndexOf(Owner::Spells, column.firstIndex + spell.byte), spell.bit, spell.caption);
            (c == 0 ? chkMagic : chkMagic1)[std::size_t(i)] = box;
            // The handler looks its box up by index, so the box must already be in its array
            // before anything can toggle it.
            connect(box, &QCheckBox::toggled, this,
                    [this, c, i] { c == 0 ? chkMagic_Click(i) : chkMagic1_Click(i); });
            // Four spells under each of the three captions.
            place(box, 120, 360 + 240 * i + 240 * (i / 4), 975, 255);
            focusOrder << box;
        }

        // Built after both frames, so that it stands above them.
        QPushButton *button = newButton(this, column.button, texts::kAllMagic, column.buttonTip);
        place(button, column.buttonLeft, 4200, 855, 375);
        connect(button, &QPushButton::clicked, this, c == 0 ? &MagicPage::cmdMagic1_Click : &MagicPage::cmdMagic2_Click);
        focusOrder << button;
    }
    // Player 1's boxes and button all come before those of player 2.
    chainFocus(focusOrder);
}

void MagicPage::chkMagic_Click(int Index)
{
    flagChanged(chkMagic[std::size_t(Index)]);
}

void MagicPage::chkMagic1_Click(int Index)
{
    flagChanged(chkMagic1[std::size_t(Index)]);
}

void MagicPage::cmdMagic1_Click()
{
    giveAllSpells(kColumns[0].firstIndex);
}

void MagicPage::cmdMagic2_Click()
{
    giveAllSpells(kColumns[1].firstIndex);
}

void MagicPage::giveAllSpells(int firstIndex)
{
    // Neither asks whether the page is editing nor toggles the boxes, so the grant also works
    // after a No, and a box can stay unchecked while its bit is set.
    grant(context_, [this, firstIndex] {
        // Covers exactly one player's two bytes: a firstIndex of 2 writes entries 2 and 3 and
        // leaves player 1's entries 0 and 1 alone.
        for (int i = firstIndex; i < firstIndex + 2; ++i)
            context_.edit.setStored(fields::fieldIndexOf(Owner::Spells, i), 0xFF);
    });
}
