// The main window's menus, its six pages and every element on them. All
// places are in twips from the top-left corner of the element's container;
// for an element on a page that is the whole tab control, row of tabs
// included.

#include "ui/main_window.h"

#include "savestate/entry_checks.h"
#include "savestate/field_map.h"
#include "ui/caption_style.h"
#include "ui/fonts.h"
#include "ui/labels.h"
#include "ui/tab_control.h"
#include "ui/twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <initializer_list>
#include <utility>

using savestate::Owner;

namespace {

// Elements of an array are named as the handlers know them: "txtStat(5)".
QString indexed(const char *name, int index)
{
    // The two arg calls run in turn, so a name that itself held a marker such as %1 would take the
    // index there. Names passed here must stay free of them.
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

// Serves the two notes on the "General" page. The welcome text is far longer than one line of its
// box, which is 2535 twips wide or 169 pixels at 96 dpi, so the label has to wrap.
QLabel *newCentredLabel(QWidget *parent, const char *name, const QString &text)
{
    QLabel *label = newLabel(parent, name, text, Qt::AlignHCenter, LabelLines::Wrapped);
    label->setFont(fonts::large());
    return label;
}

// The box of a field: its tool tip states the bound its row gives.
QLineEdit *newTextBox(QWidget *parent, const QString &name, Owner owner, int index,
                      const QString &text = {})
{
    // The text is real content, not a placeholder: it stays in the box until the user or the
    // program replaces it.
    auto *box = new QLineEdit(text, parent);
    box->setObjectName(name);
    // Owner and index together select the field, so they must belong to the box the name stands
    // for; a wrong pair would show the bound of another field.
    box->setToolTip(savestate::boxToolTip(savestate::fieldOf(owner, index)));
    return box;
}

// Typing a name that is not in the list must neither add it nor reorder the
// entries, whose indexes stand for codes.
QComboBox *newList(QWidget *parent, const QString &name)
{
    // The list comes back empty. Whoever fills it settles which index stands for which code.
    auto *list = new QComboBox(parent);
    list->setObjectName(name);
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    return list;
}

QCheckBox *newCheckBox(QWidget *parent, const QString &name, const char *caption)
{
    auto *box = new QCheckBox(QString::fromLatin1(caption), parent);
    box->setObjectName(name);
    // QWidget::setStyle does not take ownership, so the style that captionStyle returns has to
    // outlive the box. It applies to this widget alone.
    box->setStyle(captionStyle());
    return box;
}

QPushButton *newButton(QWidget *parent, const char *name, const QString &caption,
                       const QString &toolTip)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(toolTip);
    // Qt turns autoDefault on by itself for a button inside a QDialog, where Enter would then
    // press it. Switching it off makes the button behave the same in any parent.
    button->setAutoDefault(false);
    button->setStyle(captionStyle());
    return button;
}

// The callers give the line a thickness of 15 twips, which is one pixel at 96 dpi and so just
// holds the line width of 1.
QFrame *newLine(QWidget *parent, const char *name, QFrame::Shape shape)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(1);
    return line;
}

// A buddy ties a caption to its box, which lets accessibility tools name the box. The captions
// carry no "&", so no Alt shortcut comes with it.
void setBuddies(std::initializer_list<std::pair<QLabel *, QWidget *>> pairs)
{
    for (const auto &[label, box] : pairs)
        label->setBuddy(box);
}

// Links each widget to the one before it: a list of A, B, C gives the calls (A, B) and (B, C). The
// pairs have to be set from front to back, and all widgets must already be in the same window,
// since setTabOrder works only within one. An empty list or a single widget changes nothing.
void chainFocus(std::initializer_list<QWidget *> order)
{
    QWidget *previous = nullptr;
    for (QWidget *next : order) {
        if (previous)
            QWidget::setTabOrder(previous, next);
        previous = next;
    }
}

} // namespace

// Only creates and names the actions; nothing is connected here. The actions are kept in members
// because the handlers need them afterwards, while the menus themselves stay local and belong to
// the menu bar.
void frmThalorim::createMenus()
{
    // A menu bar inside the window keeps the client area below it on every desktop.
    menuBar()->setNativeMenuBar(false);

    QMenu *mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFileLoad = mnuFile->addAction(QStringLiteral("&Load"));
    mnuFileLoad->setObjectName(QStringLiteral("mnuFileLoad"));
    // Qt maps CTRL to the Command key on macOS, so this and the shortcuts below follow the
    // platform there.
    mnuFileLoad->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuSave = mnuFile->addAction(QStringLiteral("&Save"));
    mnuSave->setObjectName(QStringLiteral("mnuSave"));
    mnuSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuFile->addSeparator()->setObjectName(QStringLiteral("mnuSep1"));
    mnuExit = mnuFile->addAction(QStringLiteral("E&xit"));
    mnuExit->setObjectName(QStringLiteral("mnuExit"));
    mnuExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu *mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuAbout = mnuHelp->addAction(QStringLiteral("&About"));
    mnuAbout->setObjectName(QStringLiteral("mnuAbout"));
}

// Builds the tab control and fills its pages one by one. The boxes made on the way are stored in
// members, so none of them may be used before this has run.
void frmThalorim::createPages()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    // The main window now owns this widget and keeps it sized to the area below the menu bar, so
    // it is the one container here that is not placed by hand.
    setCentralWidget(client);

    SSTab1 = new TabControl(client);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    // A twip is 1/1440 inch, so at 96 dpi a pixel is 15 twips and the row of tabs comes to 520 /
    // 15, about 35 pixels. The places on the pages count from above this row, so elements meant to
    // clear it start below 520.
    SSTab1->setTabRowHeight(twipsToPixels(520, logicalDpiX()));
    place(SSTab1, 0, 0, 5580, 5295);

    // Each page is filled as soon as it is added. The order of these calls is the order of the
    // tabs, so moving one changes the index of the pages after it.
    createGeneralPage(SSTab1->addPage(QStringLiteral("General")));
    createPlayer1Page(SSTab1->addPage(QStringLiteral("Player 1")));
    createPlayer2Page(SSTab1->addPage(QStringLiteral("Player 2")));
    createItemsPage(SSTab1->addPage(QStringLiteral("Items")));
    createItems2Page(SSTab1->addPage(QStringLiteral("Items 2")));
    createMagicPage(SSTab1->addPage(QStringLiteral("Magic")));
    SSTab1->setCurrentIndex(GeneralPage);

    // Above the tab control, so that it shows and works on every page.
    cmdSave = newButton(client, "cmdSave", QStringLiteral("Save"),
                        QStringLiteral("Saves the changes made"));
    // The button ends at 5175 both across and down, inside the 5580 by 5295 tab control, so the
    // two overlap as siblings. Page elements have to end above 4800 wherever they would share its
    // width.
    place(cmdSave, 4320, 4800, 855, 375);
    cmdSave->raise();
}

// The labels are locals because the page, as their parent, deletes them. Only the box is kept in a
// member, as its content is needed later.
void frmThalorim::createGeneralPage(QWidget *page)
{
    QLabel *lblWelcome = newCentredLabel(
        page, "lblWelcome",
        QStringLiteral("Hello, My name is Brannoc, and I created this editor.  I would like to "
                       "thank you for using this, and hope it helps."));
    QLabel *lblRead =
        newCentredLabel(page, "lblRead", QStringLiteral("Make Sure to read the ReadmeFirst! file."));
    QLabel *lblMoney = newLabel(page, "lblMoney", QStringLiteral("Money:"));
    txtMoney = newTextBox(page, QStringLiteral("txtMoney"), Owner::txtMoney, 0);

    place(lblWelcome, 1560, 600, 2535, 975);
    place(lblRead, 1560, 1800, 2535, 495);
    place(lblMoney, 1680, 3240, 615, 255);
    place(txtMoney, 2520, 3240, 1215, 285);

    // With a single box on the page there is no focus order to set.
    lblMoney->setBuddy(txtMoney);
}

// The two player pages share arrays, and this one takes the front part of each: txtHP 0 to 1,
// txtMP 0 to 2, cboWeapon 0 and txtStat 0 to 4. Each index also selects the field, so it must not
// be renumbered to suit the screen.
void frmThalorim::createPlayer1Page(QWidget *page)
{
    QLabel *lblHP = newLabel(page, "lblHP", QStringLiteral("Hit Points:"));
    QLabel *lblMaxHP = newLabel(page, "lblMaxHP", QStringLiteral("Max Hit Points:"));
    QLabel *lblExp = newLabel(page, "lblExp", QStringLiteral("Experience:"));
    QLabel *lblWhite = newLabel(page, "lblWhite", QStringLiteral("White Magic Points:"));
    QLabel *lblBlack = newLabel(page, "lblBlack", QStringLiteral("Black Magic Points:"));
    QLabel *lblWizard = newLabel(page, "lblWizard", QStringLiteral("Wizard Magic Points:"));
    QLabel *lblWeapon = newLabel(page, "lblWeapon", QStringLiteral("Weapon:"));
    QLabel *lblDefense1 = newLabel(page, "lblDefense1", QStringLiteral("Defense:"));
    QLabel *lblSpeed1 = newLabel(page, "lblSpeed1", QStringLiteral("Speed:"));
    QLabel *lblMagic1 = newLabel(page, "lblMagic1", QStringLiteral("Magic:"));
    QLabel *lblAccuracy1 = newLabel(page, "lblAccuracy1", QStringLiteral("Accuracy:"));
    QLabel *lblEvade1 = newLabel(page, "lblEvade1", QStringLiteral("Evade:"));

    txtHP[0] = newTextBox(page, indexed("txtHP", 0), Owner::txtHP, 0);
    txtHP[1] = newTextBox(page, indexed("txtHP", 1), Owner::txtHP, 1);
    // The initial words are not a number, so the text of this box cannot be read as one until a
    // value replaces them.
    txtExp = newTextBox(page, QStringLiteral("txtExp"), Owner::Experience, 0, QStringLiteral("Enter amount"));
    for (int i = 0; i < 3; ++i)
        txtMP[i] = newTextBox(page, indexed("txtMP", i), Owner::txtMP, i);
    cboWeapon[0] = newList(page, indexed("cboWeapon", 0));
    for (int i = 0; i < 5; ++i)
        txtStat[i] = newTextBox(page, indexed("txtStat", i), Owner::txtStat, i);

    cmdWeapons = newButton(page, "cmdWeapons", QStringLiteral("All Weapons"),
                           QStringLiteral("Give all the weapons"));
    cmdArmor = newButton(page, "cmdArmor", QStringLiteral("All Armor"),
                         QStringLiteral("Gives all the armor"));

    // Lines stand 480 twips apart from 600 on, so the seventh, the weapon, is at 600 + 6 * 480 =
    // 3480. The left boxes end at 1800 + 1095 = 2895, clear of the right column at 3120.
    place(lblHP, 240, 600, 735, 255);          place(txtHP[0], 1800, 600, 1095, 285);
    place(lblMaxHP, 240, 1080, 1095, 255);     place(txtHP[1], 1800, 1080, 1095, 285);
    place(lblExp, 240, 1560, 855, 255);        place(txtExp, 1800, 1560, 1095, 285);
    place(lblWhite, 240, 2040, 1455, 255);     place(txtMP[0], 1800, 2040, 1095, 285);
    place(lblBlack, 240, 2520, 1455, 255);     place(txtMP[1], 1800, 2520, 1095, 285);
    // This label ends at 240 + 1575 = 1815, 15 twips beyond the left edge of its box. The box was
    // created later and so lies on top.
    place(lblWizard, 240, 3000, 1575, 255);    place(txtMP[2], 1800, 3000, 1095, 285);
    // The list ends at 1800 + 1335 = 3135, past the start of the right column, but that column has
    // nothing on this line.
    place(lblWeapon, 240, 3480, 735, 255);     place(cboWeapon[0], 1800, 3480, 1335, 315);
    place(lblDefense1, 3120, 600, 735, 255);   place(txtStat[0], 4080, 600, 975, 285);
    place(lblSpeed1, 3120, 1080, 615, 255);    place(txtStat[1], 4080, 1080, 975, 285);
    place(lblMagic1, 3120, 1560, 615, 255);    place(txtStat[2], 4080, 1560, 975, 285);
    place(lblAccuracy1, 3120, 2040, 735, 255); place(txtStat[3], 4080, 2040, 975, 285);
    place(lblEvade1, 3120, 2520, 615, 255);    place(txtStat[4], 4080, 2520, 975, 285);
    place(cmdWeapons, 960, 3960, 855, 495);
    place(cmdArmor, 3840, 3960, 855, 495);

    setBuddies({{lblHP, txtHP[0]}, {lblMaxHP, txtHP[1]}, {lblExp, txtExp},
                {lblWhite, txtMP[0]}, {lblBlack, txtMP[1]}, {lblWizard, txtMP[2]},
                {lblWeapon, cboWeapon[0]}, {lblDefense1, txtStat[0]}, {lblSpeed1, txtStat[1]},
                {lblMagic1, txtStat[2]}, {lblAccuracy1, txtStat[3]}, {lblEvade1, txtStat[4]}});
    // Goes down the left column to its button, then down the right column to the other. Without it
    // Tab would follow the order of creation, which leaves both buttons to the end.
    chainFocus({txtHP[0], txtHP[1], txtExp, txtMP[0], txtMP[1], txtMP[2], cboWeapon[0], cmdWeapons,
                txtStat[0], txtStat[1], txtStat[2], txtStat[3], txtStat[4], cmdArmor});
}

// Carries on in the arrays where the first player's page stops. Hit points are shifted by 2, magic
// points by 3 and the shared stats by 6: Defense is txtStat(0) there and txtStat(6) here, because
// this page has Attack as an extra first stat. It has no experience and no buttons that give
// everything.
void frmThalorim::createPlayer2Page(QWidget *page)
{
    QLabel *lblHP1 = newLabel(page, "lblHP1", QStringLiteral("Hit Points:"));
    QLabel *lblMaxHP1 = newLabel(page, "lblMaxHP1", QStringLiteral("Max Hit Points:"));
    QLabel *lblWhite1 = newLabel(page, "lblWhite1", QStringLiteral("White Magic Points:"));
    QLabel *lblBlack1 = newLabel(page, "lblBlack1", QStringLiteral("Black Magic Points:"));
    QLabel *lblWizard1 = newLabel(page, "lblWizard1", QStringLiteral("Wizard Magic Points:"));
    QLabel *lblWeapon1 = newLabel(page, "lblWeapon1", QStringLiteral("Weapon:"));
    QLabel *lblAttack2 = newLabel(page, "lblAttack2", QStringLiteral("Attack:"));
    QLabel *lblDefense2 = newLabel(page, "lblDefense2", QStringLiteral("Defense:"));
    QLabel *lblSpeed2 = newLabel(page, "lblSpeed2", QStringLiteral("Speed:"));
    QLabel *lblMagic2 = newLabel(page, "lblMagic2", QStringLiteral("Magic:"));
    QLabel *lblAccuracy2 = newLabel(page, "lblAccuracy2", QStringLiteral("Accuracy:"));
    QLabel *lblEvade2 = newLabel(page, "lblEvade2", QStringLiteral("Evade:"));

    txtHP[2] = newTextBox(page, indexed("txtHP", 2), Owner::txtHP, 2);
    txtHP[3] = newTextBox(page, indexed("txtHP", 3), Owner::txtHP, 3);
    for (int i = 3; i < 6; ++i)
        txtMP[i] = newTextBox(page, indexed("txtMP", i), Owner::txtMP, i);
    cboWeapon[1] = newList(page, indexed("cboWeapon", 1));
    for (int i = 5; i < 11; ++i)
        txtStat[i] = newTextBox(page, indexed("txtStat", i), Owner::txtStat, i);

    place(lblHP1, 240, 600, 735, 255);          place(txtHP[2], 1800, 600, 1095, 285);
    place(lblMaxHP1, 240, 1080, 1095, 255);     place(txtHP[3], 1800, 1080, 1095, 285);
    place(lblWhite1, 240, 1560, 1455, 255);     place(txtMP[3], 1800, 1560, 1095, 285);
    place(lblBlack1, 240, 2040, 1455, 255);     place(txtMP[4], 1800, 2040, 1095, 285);
    place(lblWizard1, 240, 2520, 1575, 255);    place(txtMP[5], 1800, 2520, 1095, 285);
    // The list starts at 1680, not 1800 like the boxes above it, and ends at 3015. From 1800 it
    // would reach 3135 and run into the Evade label, which stands on this same line at 3120.
    place(lblWeapon1, 240, 3000, 735, 255);     place(cboWeapon[1], 1680, 3000, 1335, 315);
    place(lblAttack2, 3120, 600, 615, 255);     place(txtStat[5], 4080, 600, 975, 285);
    place(lblDefense2, 3120, 1080, 735, 255);   place(txtStat[6], 4080, 1080, 975, 285);
    place(lblSpeed2, 3120, 1560, 615, 255);     place(txtStat[7], 4080, 1560, 975, 285);
    place(lblMagic2, 3120, 2040, 615, 255);     place(txtStat[8], 4080, 2040, 975, 285);
    place(lblAccuracy2, 3120, 2520, 735, 255);  place(txtStat[9], 4080, 2520, 975, 285);
    place(lblEvade2, 3120, 3000, 615, 255);     place(txtStat[10], 4080, 3000, 975, 285);

    setBuddies({{lblHP1, txtHP[2]}, {lblMaxHP1, txtHP[3]}, {lblWhite1, txtMP[3]},
                {lblBlack1, txtMP[4]}, {lblWizard1, txtMP[5]}, {lblWeapon1, cboWeapon[1]},
                {lblAttack2, txtStat[5]}, {lblDefense2, txtStat[6]}, {lblSpeed2, txtStat[7]},
                {lblMagic2, txtStat[8]}, {lblAccuracy2, txtStat[9]}, {lblEvade2, txtStat[10]}});
    chainFocus({txtHP[2], txtHP[3], txtMP[3], txtMP[4], txtMP[5], cboWeapon[1], txtStat[5],
                txtStat[6], txtStat[7], txtStat[8], txtStat[9], txtStat[10]});
}

// Four lines of an item list and its quantity, 480 twips apart from 720 on. The labels count from
// 1 and the arrays from 0, so "Item 1:" belongs to cboItem(0) and txtQty(0).
void frmThalorim::createItemsPage(QWidget *page)
{
    QLabel *lblItem1 = newLabel(page, "lblItem1", QStringLiteral("Item 1:"));
    QLabel *lblItem2 = newLabel(page, "lblItem2", QStringLiteral("Item 2:"));
    QLabel *lblItem3 = newLabel(page, "lblItem3", QStringLiteral("Item 3:"));
    QLabel *lblItem4 = newLabel(page, "lblItem4", QStringLiteral("Item 4:"));
    QLabel *lblQty1 = newLabel(page, "lblQty1", QStringLiteral("Quantity:"));
    QLabel *lblQty2 = newLabel(page, "lblQty2", QStringLiteral("Quantity:"));
    QLabel *lblQty3 = newLabel(page, "lblQty3", QStringLiteral("Quantity:"));
    QLabel *lblQty4 = newLabel(page, "lblQty4", QStringLiteral("Quantity:"));
    for (int i = 0; i < 4; ++i) {
        cboItem[i] = newList(page, indexed("cboItem", i));
        txtQty[i] = newTextBox(page, indexed("txtQty", i), Owner::txtQty, i, QStringLiteral("0"));
    }

    place(lblItem1, 240, 720, 615, 255);   place(cboItem[0], 1200, 720, 1455, 315);
    place(lblQty1, 2880, 720, 735, 255);   place(txtQty[0], 3840, 720, 1095, 285);
    place(lblItem2, 240, 1200, 615, 255);  place(cboItem[1], 1200, 1200, 1455, 315);
    place(lblQty2, 2880, 1200, 735, 255);  place(txtQty[1], 3840, 1200, 1095, 285);
    place(lblItem3, 240, 1680, 615, 255);  place(cboItem[2], 1200, 1680, 1455, 315);
    place(lblQty3, 2880, 1680, 735, 255);  place(txtQty[2], 3840, 1680, 1095, 285);
    place(lblItem4, 240, 2160, 615, 255);  place(cboItem[3], 1200, 2160, 1455, 315);
    place(lblQty4, 2880, 2160, 735, 255);  place(txtQty[3], 3840, 2160, 1095, 285);

    setBuddies({{lblItem1, cboItem[0]}, {lblItem2, cboItem[1]}, {lblItem3, cboItem[2]},
                {lblItem4, cboItem[3]}, {lblQty1, txtQty[0]}, {lblQty2, txtQty[1]},
                {lblQty3, txtQty[2]}, {lblQty4, txtQty[3]}});
    // Tab visits the four lists first and then the four quantities, not line by line.
    chainFocus({cboItem[0], cboItem[1], cboItem[2], cboItem[3], txtQty[0], txtQty[1], txtQty[2],
                txtQty[3]});
}

void frmThalorim::createItems2Page(QWidget *page)
{
    // The lines first, so that the button drawn across Line1 stays on top.
    QFrame *Line2 = newLine(page, "Line2", QFrame::HLine);
    QFrame *Line1 = newLine(page, "Line1", QFrame::VLine);
    QLabel *Label1 = newLabel(page, "Label1", QStringLiteral("Row 2 and 3 items:"));
    QLabel *Label2 = newLabel(page, "Label2", QStringLiteral("Row 4 and 5 items:"));
    for (int i = 0; i < 8; ++i) {
        // The caption comes from the table row of the same index, so the order of the tables is
        // the order on the screen. Both tables need at least eight rows.
        chkItem[i] = newCheckBox(page, indexed("chkItem", i), savestate::kSpecialItemBoxes0[i].caption);
        chkItem1[i] = newCheckBox(page, indexed("chkItem1", i), savestate::kSpecialItemBoxes1[i].caption);
    }
    cmdSpecial = newButton(page, "cmdSpecial", QStringLiteral("All Special Items"),
                           QStringLiteral("Gives all special items"));

    place(Label1, 240, 480, 1455, 255);
    place(Label2, 3720, 480, 1455, 255);
    place(Line2, 0, 720, 5160, 15);
    // Runs from 480 to 4800, ending where the Save button begins.
    place(Line1, 2760, 480, 15, 4320);
    place(chkItem[0], 360, 840, 1215, 375);   place(chkItem1[0], 3840, 840, 1215, 375);
    place(chkItem[1], 360, 1320, 1215, 375);  place(chkItem1[1], 3840, 1320, 1215, 375);
    place(chkItem[2], 360, 1800, 1215, 375);  place(chkItem1[2], 3840, 1800, 1215, 375);
    place(chkItem[3], 360, 2280, 1215, 375);  place(chkItem1[3], 3840, 2280, 1215, 375);
    place(chkItem[4], 360, 2760, 1215, 375);  place(chkItem1[4], 3840, 2760, 1215, 375);
    place(chkItem[5], 360, 3240, 1215, 375);  place(chkItem1[5], 3840, 3240, 1215, 375);
    place(chkItem[6], 360, 3720, 1215, 375);  place(chkItem1[6], 3840, 3720, 1215, 375);
    place(chkItem[7], 360, 4200, 1215, 375);  place(chkItem1[7], 3840, 4200, 1335, 375);
    // Spans 2280 to 3255 and so crosses the vertical line at 2760. The check boxes leave that
    // space free: the left ones end at 1575 and the right ones start at 3840.
    place(cmdSpecial, 2280, 2400, 975, 495);

    // The button stands between the columns on the screen, and the keyboard reaches it between
    // them too. Check boxes carry their own captions, so this page needs no buddies.
    chainFocus({chkItem[0], chkItem[1], chkItem[2], chkItem[3], chkItem[4], chkItem[5], chkItem[6],
                chkItem[7], cmdSpecial, chkItem1[0], chkItem1[1], chkItem1[2], chkItem1[3],
                chkItem1[4], chkItem1[5], chkItem1[6], chkItem1[7]});
}

void frmThalorim::createMagicPage(QWidget *page)
{
    auto *Frame1 = new QGroupBox(QStringLiteral("Player 1"), page);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto *Frame2 = new QGroupBox(QStringLiteral("Player 2"), page);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    // The frames reach into the row of tabs; opaque, they cover the tabs'
    // lower edge instead of mixing their captions with the tab captions.
    Frame1->setAutoFillBackground(true);
    Frame2->setAutoFillBackground(true);
    // The frames start 160 twips above the lower edge of the 520 twip row of tabs and end at 4695,
    // just above the Save button.
    place(Frame1, 120, 360, 2535, 4335);
    place(Frame2, 2880, 360, 2535, 4335);

    // Both frames hold the same spells in the same places.
    struct SpellColumn {
        QGroupBox *frame;
        // A reference to the window's own array: filling it through a const SpellColumn is
        // allowed, since const does not reach through a reference member, and the window keeps the
        // boxes after the loop.
        std::array<QCheckBox *, 12> &boxes;
        const char *boxName;
        const char *whiteName;
        const char *blackName;
        const char *wizardName;
    };
    for (const SpellColumn &column :
         {SpellColumn{Frame1, chkMagic, "chkMagic", "lblWhiteMag", "lblBlackMag", "lblWizMag"},
          SpellColumn{Frame2, chkMagic1, "chkMagic1", "lblWhiteMag1", "lblBlackMag1", "lblWizMag1"}}) {
        // The labels and boxes are children of the frame, so the places below count from its
        // corner. A left of 840 is 960 on the page in Frame1 and 3720 in Frame2.
        QLabel *white = newLabel(column.frame, column.whiteName, QStringLiteral("White Magic:"));
        QLabel *black = newLabel(column.frame, column.blackName, QStringLiteral("Black Magic:"));
        QLabel *wizard = newLabel(column.frame, column.wizardName, QStringLiteral("Wizard Magic:"));
        // Indexes 0 to 3 stand under the white label, 4 to 7 under the black and 8 to 11 under the
        // wizard one. Both frames take their captions from the same table.
        for (int i = 0; i < 12; ++i) {
            column.boxes[i] = newCheckBox(column.frame, indexed(column.boxName, i),
                                          savestate::kSpellBoxes[i].caption);
        }
        std::array<QCheckBox *, 12> &box = column.boxes;
        place(white, 840, 120, 975, 255);
        // Boxes are 255 high but only 240 apart, so each overlaps the next by 15 twips, one pixel
        // at 96 dpi.
        place(box[0], 120, 360, 975, 255);
        place(box[1], 120, 600, 975, 255);
        place(box[2], 120, 840, 975, 255);
        place(box[3], 120, 1080, 975, 255);
        place(black, 840, 1320, 975, 255);
        place(box[4], 120, 1560, 975, 255);
        place(box[5], 120, 1800, 975, 255);
        place(box[6], 120, 2040, 975, 255);
        place(box[7], 120, 2280, 975, 255);
        place(wizard, 840, 2520, 1095, 255);
        place(box[8], 120, 2760, 975, 255);
        place(box[9], 120, 3000, 975, 255);
        place(box[10], 120, 3240, 975, 255);
        place(box[11], 120, 3480, 975, 255);
    }

    cmdMagic1 = newButton(page, "cmdMagic1", QStringLiteral("All Magic"),
                          QStringLiteral("Gives player 1 all magic"));
    cmdMagic2 = newButton(page, "cmdMagic2", QStringLiteral("All Magic"),
                          QStringLiteral("Gives player 2 all magic"));
    // The buttons belong to the page, not to the frames, so they are placed from the page's corner
    // and must be created after the frames to lie on top of them. The last spell box ends at 360 +
    // 3480 + 255 = 4095, which leaves room above 4200.
    place(cmdMagic1, 960, 4200, 855, 375);
    place(cmdMagic2, 3720, 4200, 855, 375);

    // Puts each button right after the spells of its player. By creation order both buttons would
    // come after the boxes of both frames.
    chainFocus({chkMagic[0], chkMagic[1], chkMagic[2], chkMagic[3], chkMagic[4], chkMagic[5],
                chkMagic[6], chkMagic[7], chkMagic[8], chkMagic[9], chkMagic[10], chkMagic[11],
                cmdMagic1, chkMagic1[0], chkMagic1[1], chkMagic1[2], chkMagic1[3], chkMagic1[4],
                chkMagic1[5], chkMagic1[6], chkMagic1[7], chkMagic1[8], chkMagic1[9],
                chkMagic1[10], chkMagic1[11], cmdMagic2});
}
