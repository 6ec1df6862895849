/*
 * Builds the page of either player from a table, so that both share one piece of layout code. A
 * constant sheet lists the rows and buttons; the constructor turns each row into a label and a box
 * or list, and registers the latter with the shared FieldBoxes under its field index. The buttons
 * do not touch the boxes: they go through grant, which checks for a loaded file, and change the
 * editing model directly.
 */
#include "ui/player_page.h"

#include "editing/save_state_edit.h"
#include "ui/elements.h"
#include "ui/field_boxes.h"
#include "ui/labels.h"
#include "ui/messages.h"
#include "ui/twips.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <vector>

using fields::Owner;

namespace {

// A label and the box or list of its field, in one of two columns of lines
// 480 twips apart. A field chosen from a list gets a list, a typed one a box.
struct Row {
    const char *label;
    const char *caption;
    int labelWidth;
    const char *box;
    Owner owner;
    // Position within the owner's fields; together with the owner it gives the field index.
    int index;
    int column;
    int line;
    int boxLeft = 0;  // 0: the column's
};

// A button that gives everything of a kind; the first stands below the
// first column, the second below the second.
struct Grant {
    const char *name;
    const char *caption;
    const char *toolTip;
    int left;
    // Also decides which handler the button gets.
    Owner flags;
};

struct Sheet {
    std::vector<Row> rows;
    std::vector<Grant> grants;
};

const Sheet kPlayer1{
    {
        {"lblHP", texts::kHitPoints, 735, "txtHP(0)", Owner::HitPoints, 0, 0, 0},
        {"lblMaxHP", texts::kMaxHitPoints, 1095, "txtHP(1)", Owner::HitPoints, 1, 0, 1},
        {"lblExp", texts::kExperience, 855, "txtExp", Owner::Experience, 0, 0, 2},
        {"lblWhite", texts::kWhitePoints, 1455, "txtMP(0)", Owner::MagicPoints, 0, 0, 3},
        {"lblBlack", texts::kBlackPoints, 1455, "txtMP(1)", Owner::MagicPoints, 1, 0, 4},
        {"lblWizard", texts::kWizardPoints, 1575, "txtMP(2)", Owner::MagicPoints, 2, 0, 5},
        {"lblWeapon", texts::kWeapon, 735, "cboWeapon(0)", Owner::Weapon, 0, 0, 6},
        {"lblDefense1", texts::kDefense, 735, "txtStat(0)", Owner::Stat, 0, 1, 0},
        {"lblSpeed1", texts::kSpeed, 615, "txtStat(1)", Owner::Stat, 1, 1, 1},
        {"lblMagic1", texts::kMagic, 615, "txtStat(2)", Owner::Stat, 2, 1, 2},
        {"lblAccuracy1", texts::kAccuracy, 735, "txtStat(3)", Owner::Stat, 3, 1, 3},
        {"lblEvade1", texts::kEvade, 615, "txtStat(4)", Owner::Stat, 4, 1, 4},
    },
    {
        {"cmdWeapons", texts::kAllWeapons, texts::kAllWeaponsTip, 960, Owner::OwnedWeapons},
        {"cmdArmor", texts::kAllArmor, texts::kAllArmorTip, 3840, Owner::OwnedArmor},
    },
};

// The weapon list has a left of its own: at 1680 it ends at 3015, while the column's 1800 would
// take it to 3135, into the Evade label at 3120 on the same line.
const Sheet kPlayer2{
    {
        {"lblHP1", texts::kHitPoints, 735, "txtHP(2)", Owner::HitPoints, 2, 0, 0},
        {"lblMaxHP1", texts::kMaxHitPoints, 1095, "txtHP(3)", Owner::HitPoints, 3, 0, 1},
        {"lblWhite1", texts::kWhitePoints, 1455, "txtMP(3)", Owner::MagicPoints, 3, 0, 2},
        {"lblBlack1", texts::kBlackPoints, 1455, "txtMP(4)", Owner::MagicPoints, 4, 0, 3},
        {"lblWizard1", texts::kWizardPoints, 1575, "txtMP(5)", Owner::MagicPoints, 5, 0, 4},
        {"lblWeapon1", texts::kWeapon, 735, "cboWeapon(1)", Owner::Weapon, 1, 0, 5, 1680},
        {"lblAttack2", texts::kAttack, 615, "txtStat(5)", Owner::Stat, 5, 1, 0},
        {"lblDefense2", texts::kDefense, 735, "txtStat(6)", Owner::Stat, 6, 1, 1},
        {"lblSpeed2", texts::kSpeed, 615, "txtStat(7)", Owner::Stat, 7, 1, 2},
        {"lblMagic2", texts::kMagic, 615, "txtStat(8)", Owner::Stat, 8, 1, 3},
        {"lblAccuracy2", texts::kAccuracy, 735, "txtStat(9)", Owner::Stat, 9, 1, 4},
        {"lblEvade2", texts::kEvade, 615, "txtStat(10)", Owner::Stat, 10, 1, 5},
    },
    {},
};

struct Column {
    int labelLeft;
    int boxLeft;
    int boxWidth;
};
constexpr Column kColumns[] = {{240, 1800, 1095}, {3120, 4080, 975}};
constexpr int kFirstLineTop = 600;
constexpr int kLineSpacing = 480;
constexpr int kGrantTop = 3960;

} // namespace

PlayerPage::PlayerPage(const PageContext &context, int player, QWidget *tabs)
    : QWidget(tabs), context_(context)
{
    // Any number other than 1 gives the second player's sheet.
    const Sheet &sheet = player == 1 ? kPlayer1 : kPlayer2;

    // The keyboard goes down the first column, to its button, then down the second.
    QList<QWidget *> focusOrder;
    for (int column = 0; column < 2; ++column) {
        for (const Row &row : sheet.rows) {
            if (row.column != column)
                continue;
            const std::size_t field = fields::fieldIndexOf(row.owner, row.index);
            const Column &at = kColumns[column];
            const int top = kFirstLineTop + row.line * kLineSpacing;
            const int boxLeft = row.boxLeft ? row.boxLeft : at.boxLeft;

            QLabel *label = newLabel(this, row.label, QString::fromLatin1(row.caption));
            QWidget *box = nullptr;
            // The field table, not the sheet, decides between list and box. Lists share one width,
            // whichever column they stand in.
            if (fields::kFields[field].input == fields::Input::Choice) {
                box = context.boxes.addList(this, QLatin1String(row.box), field);
                place(box, boxLeft, top, 1335, 315);
            } else {
                box = context.boxes.addBox(this, QLatin1String(row.box), field);
                place(box, boxLeft, top, at.boxWidth, 285);
            }
            // The label was created before the box, so where the wizard label runs 15 twips past
            // the box's left edge, the box lies on top.
            place(label, at.labelLeft, top, row.labelWidth, 255);
            label->setBuddy(box);
            focusOrder << box;
        }
        // The position of a grant in the sheet is its column, so a third one would never be shown.
        // The second player's sheet has none, and the keyboard goes straight on to the next
        // column.
        if (column < int(sheet.grants.size())) {
            const Grant &give = sheet.grants[std::size_t(column)];
            QPushButton *button = newButton(this, give.name, give.caption, give.toolTip);
            place(button, give.left, kGrantTop, 855, 495);
            // Everything but OwnedWeapons leads to the armor handler, so a new kind of grant needs
            // a choice of its own here.
            connect(button, &QPushButton::clicked, this,
                    give.flags == Owner::OwnedWeapons ? &PlayerPage::cmdWeapons_Click : &PlayerPage::cmdArmor_Click);
            focusOrder << button;
        }
    }
    chainFocus(focusOrder);
}

void PlayerPage::cmdWeapons_Click()
{
    // Capturing this is enough, because grant calls the function before it returns and does not
    // keep it. 0xFF has all eight bits set.
    grant(context_, [this] { context_.edit.fill(Owner::OwnedWeapons, 0xFF); });
}

void PlayerPage::cmdArmor_Click()
{
    grant(context_, [this] { context_.edit.fill(Owner::OwnedArmor, 0xFF); });
}
