// The main window and the About window as designed: every element's kind,
// text, tool tip and place, the fonts, the row of tabs, the menus, and what
// each page shows.

#include "tests/support/window_waits.h"
#include "ui/about_window.h"
#include "ui/dialog_seam.h"
#include "ui/main_window.h"
#include "ui/tab_control.h"
#include "ui/twips.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QToolButton>
#include <QAccessible>
#include <QtTest>

#include <memory>

namespace {

// Answers No to every question and cancels the file dialog, so no modal loop
// ever runs; what the handlers say is not this test's business.
class SilentDialogs final : public DialogSeam {
public:
    void showMessage(const QString &, const QString &, Icon) override {}
    bool askYesNo(const QString &, const QString &) override { return false; }
    // An empty optional means Cancel. menus() sends a real Ctrl+O to the window, and a file dialog
    // opening there would hold up the run until somebody closed it.
    std::optional<QString> chooseFileToOpen() override { return std::nullopt; }
    std::optional<int> chooseState(const QString &, const QList<StateRow> &) override { return std::nullopt; }
};

// Has to stay negative: pageIndexOf() returns it for an element on no page, and
// captionsFitTheirBoxes() tells the two apart with page >= 0, so a value from 0 up would be taken
// for a tab.
constexpr int kWindowLevel = -1;  // not on a page
// Debian's faces, then Windows' own: never a face the system picks instead.
const QStringList kStandardFaces{QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Microsoft Sans Serif")};
// fontsAndAlignment() asks whether the resolved face is in the list, whichever place it has there.
const QStringList kSignatureFaces{QStringLiteral("Comic Neue"), QStringLiteral("Tempus Sans ITC"),
                                  QStringLiteral("Comic Sans MS")};

// A twip is 1/1440 inch, so at 96 dpi 15 twips make one pixel: the Save button's 855 x 375 is 57 x
// 25 pixels. The widget's own resolution goes in, so the expected rectangle scales with the
// display the test runs on.
QRect twips(int left, int top, int width, int height, const QWidget *widget)
{
    return twipsRect(left, top, width, height, widget->logicalDpiX());
}

// Geometry of an element in its container's coordinates, wherever in between
// the toolkit put it.
QRect geometryIn(const QWidget *element, const QWidget *container)
{
    // pos() counts from the direct parent, so the parent does the mapping. mapTo() needs container
    // to be that parent or one of its ancestors, which elementsAsDesigned() checks before it calls
    // this.
    return {element->parentWidget()->mapTo(container, element->pos()), element->size()};
}

// Check boxes and push buttons both go through QAbstractButton. A kind without a text of its own,
// such as the tab control or a line, gives an empty string, which is what its row in the table
// expects.
QString shownText(const QWidget *element)
{
    if (auto *label = qobject_cast<const QLabel *>(element))
        return label->text();
    if (auto *box = qobject_cast<const QLineEdit *>(element))
        return box->text();
    if (auto *list = qobject_cast<const QComboBox *>(element))
        return list->currentText();
    if (auto *button = qobject_cast<const QAbstractButton *>(element))
        return button->text();
    if (auto *frame = qobject_cast<const QGroupBox *>(element))
        return frame->title();
    return {};
}

// Height in pixels from the topmost to the lowest dark row in area: how far
// the drawn text reaches down.
int inkHeight(QWidget *element, const QRect &area)
{
    // area is in the element's own coordinates and indexes the grabbed picture directly, which
    // matches one to one at a device pixel ratio of 1. It has to lie inside the element, because
    // pixel() is valid only within the image.
    const QImage image = element->grab().toImage();
    int first = -1;
    int last = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // A pixel darker than middle grey counts as ink, so the pale edge of a smoothed letter
            // does not stretch the result. This presumes dark text on a light ground. One such
            // pixel settles the row, hence the break.
            if (qGray(image.pixel(x, y)) < 128) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    // Both ends count: ink from row 4 to row 12 gives 9. Blank rows between two lines of text are
    // included, and an area without ink gives 0.
    return first < 0 ? 0 : last - first + 1;
}

} // namespace

// All tests share one window, which initTestCase() builds and shows; Qt Test then runs the slots
// in the order declared, feeding each test from the slot of the same name ending in _data. A test
// therefore has to select the page it needs with showPage() and leave no text behind in the lists,
// since the next one starts from whatever state it finds.
class TestLayout final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void elementsAsDesigned_data();
    void elementsAsDesigned();
    void fontsAndAlignment();
    void captionsFitTheirBoxes_data();
    void captionsFitTheirBoxes();
    void labelsNameTheirBoxes_data();
    void labelsNameTheirBoxes();
    void focusRunsDownEachColumn_data();
    void focusRunsDownEachColumn();
    void listsTakeTypedText_data();
    void listsTakeTypedText();
    void sixTabsInOneRow();
    void tabsClickableFromEveryPage();
    void saveButtonWorksOnEveryPage();
    void onlyTheCurrentPageShows();
    void clientAreaFixedAndPlaced();
    void aboutClientArea();
    void menus();

private:
    QWidget *container(const QString &name) const;
    int pageIndexOf(const QWidget *element) const;
    void showPage(int page);

    std::unique_ptr<frmThalorim> window_;
    // A child of window_, so it is not valid once cleanupTestCase() has destroyed the window.
    TabControl *tabs_ = nullptr;
};

void TestLayout::initTestCase()
{
    window_ = std::make_unique<frmThalorim>(std::make_unique<SilentDialogs>());
    window_->show();
    // Later tests click through the native window, which has to be on screen for that. When a
    // check in initTestCase() fails, Qt Test runs none of the test functions, so they can use
    // tabs_ and the About window without testing for null.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get(), kWindowWait));
    tabs_ = window_->findChild<TabControl *>(QStringLiteral("SSTab1"));
    QVERIFY(tabs_);
    QVERIFY(window_->aboutWindow());
}

void TestLayout::cleanupTestCase()
{
    window_.reset();
}

QWidget *TestLayout::container(const QString &name) const
{
    // "client" is this table's own word for the central widget, not an object name. The About
    // window needs its own case too: it has no parent, so a search below the main window would not
    // find it. An unknown name gives null, which the caller checks.
    if (name == QLatin1String("client"))
        return window_->centralWidget();
    if (name == QLatin1String("frmAbout"))
        return window_->aboutWindow();
    return window_->findChild<QWidget *>(name);
}

int TestLayout::pageIndexOf(const QWidget *element) const
{
    for (int i = 0; i < tabs_->count(); ++i) {
        // True at any depth, so a check box inside a frame still finds its page. A page is not its
        // own ancestor, and elements of the About window are below no page; both end up as
        // kWindowLevel.
        if (tabs_->page(i)->isAncestorOf(element))
            return i;
    }
    return kWindowLevel;
}

void TestLayout::showPage(int page)
{
    tabs_->setCurrentIndex(page);
    // A failing QCOMPARE leaves only this helper: the test is marked as failed, but the caller
    // carries on.
    QCOMPARE(tabs_->currentIndex(), page);
}

namespace {

void element(const char *name, const char *kind, const char *container, int page,
             const char *text, const char *toolTip, int left, int top, int width, int height)
{
    // Label1 and Label2 exist in both windows, so the rows of the About window get a prefix that
    // keeps their tags apart.
    const QByteArray tag = qstrcmp(container, "frmAbout") == 0 ? QByteArray("about ") + name : QByteArray(name);
    // The values follow the order of the addColumn() calls in elementsAsDesigned_data(), and Qt
    // Test checks their types against it; moving one here means moving its column there.
    QTest::newRow(tag.constData()) << QString::fromLatin1(name) << QString::fromLatin1(kind)
                                   << QString::fromLatin1(container) << page
                                   << QString::fromLatin1(text) << QString::fromLatin1(toolTip)
                                   << left << top << width << height;
}

// One row of the "Magic" page: the same element in both frames.
void spellRow(const char *name1, const char *name2, const char *kind, const char *caption,
              int left, int top, int width, int height)
{
    // Positions count from the frame's corner, so one set serves both frames, although Frame1
    // starts at 120 twips and Frame2 at 2880.
    element(name1, kind, "Frame1", 5, caption, "", left, top, width, height);
    element(name2, kind, "Frame2", 5, caption, "", left, top, width, height);
}

} // namespace

void TestLayout::elementsAsDesigned_data()
{
    // One row for each designed element. Positions and sizes are in twips from the container's top
    // left corner, page is a tab index or kWindowLevel, and an empty tool tip means that the
    // element must have none.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("container");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    // At 96 dpi this is 372 x 353 pixels, two less each way than the client area of 5610 x 5325
    // twips that clientAreaFixedAndPlaced() expects.
    element("SSTab1", "TabControl", "client", kWindowLevel, "", "", 0, 0, 5580, 5295);
    // Belongs to the client area although it lies within the tab control's rectangle: it ends at
    // 4800 + 375 = 5175, above the control's lower edge at 5295. That is why it can stay in view
    // whichever page is current.
    element("cmdSave", "QPushButton", "client", kWindowLevel, "Save", "Saves the changes made", 4320, 4800, 855, 375);

    // General
    element("lblWelcome", "QLabel", "SSTab1", 0,
            "Hello, My name is Brannoc, and I created this editor.  I would like to thank you for "
            "using this, and hope it helps.", "", 1560, 600, 2535, 975);
    element("lblRead", "QLabel", "SSTab1", 0, "Make Sure to read the ReadmeFirst! file.", "", 1560, 1800, 2535, 495);
    element("lblMoney", "QLabel", "SSTab1", 0, "Money:", "", 1680, 3240, 615, 255);
    element("txtMoney", "QLineEdit", "SSTab1", 0, "", "9,999,999 max", 2520, 3240, 1215, 285);

    // Player 1
    element("lblHP", "QLabel", "SSTab1", 1, "Hit Points:", "", 240, 600, 735, 255);
    // The number in brackets is part of the object name and runs on across the player pages: txtHP
    // has 0 and 1 here and 2 and 3 on the next page, txtMP 0 to 2 and 3 to 5.
    element("txtHP(0)", "QLineEdit", "SSTab1", 1, "", "65,535 max", 1800, 600, 1095, 285);
    element("lblMaxHP", "QLabel", "SSTab1", 1, "Max Hit Points:", "", 240, 1080, 1095, 255);
    element("txtHP(1)", "QLineEdit", "SSTab1", 1, "", "65,535 max", 1800, 1080, 1095, 285);
    element("lblExp", "QLabel", "SSTab1", 1, "Experience:", "", 240, 1560, 855, 255);
    // The texts are those of a window into which nothing was loaded: this box starts with words,
    // the quantity boxes with 0, and the other boxes and the lists empty.
    element("txtExp", "QLineEdit", "SSTab1", 1, "Enter amount", "9,999,999 max", 1800, 1560, 1095, 285);
    element("lblWhite", "QLabel", "SSTab1", 1, "White Magic Points:", "", 240, 2040, 1455, 255);
    element("txtMP(0)", "QLineEdit", "SSTab1", 1, "", "99 max", 1800, 2040, 1095, 285);
    element("lblBlack", "QLabel", "SSTab1", 1, "Black Magic Points:", "", 240, 2520, 1455, 255);
    element("txtMP(1)", "QLineEdit", "SSTab1", 1, "", "99 max", 1800, 2520, 1095, 285);
    element("lblWizard", "QLabel", "SSTab1", 1, "Wizard Magic Points:", "", 240, 3000, 1575, 255);
    element("txtMP(2)", "QLineEdit", "SSTab1", 1, "", "99 max", 1800, 3000, 1095, 285);
    element("lblWeapon", "QLabel", "SSTab1", 1, "Weapon:", "", 240, 3480, 735, 255);
    element("cboWeapon(0)", "QComboBox", "SSTab1", 1, "", "", 1800, 3480, 1335, 315);
    element("lblDefense1", "QLabel", "SSTab1", 1, "Defense:", "", 3120, 600, 735, 255);
    element("txtStat(0)", "QLineEdit", "SSTab1", 1, "", "255 max", 4080, 600, 975, 285);
    element("lblSpeed1", "QLabel", "SSTab1", 1, "Speed:", "", 3120, 1080, 615, 255);
    element("txtStat(1)", "QLineEdit", "SSTab1", 1, "", "255 max", 4080, 1080, 975, 285);
    element("lblMagic1", "QLabel", "SSTab1", 1, "Magic:", "", 3120, 1560, 615, 255);
    element("txtStat(2)", "QLineEdit", "SSTab1", 1, "", "255 max", 4080, 1560, 975, 285);
    element("lblAccuracy1", "QLabel", "SSTab1", 1, "Accuracy:", "", 3120, 2040, 735, 255);
    element("txtStat(3)", "QLineEdit", "SSTab1", 1, "", "255 max", 4080, 2040, 975, 285);
    element("lblEvade1", "QLabel", "SSTab1", 1, "Evade:", "", 3120, 2520, 615, 255);
    element("txtStat(4)", "QLineEdit", "SSTab1", 1, "", "255 max", 4080, 2520, 975, 285);
    element("cmdWeapons", "QPushButton", "SSTab1", 1, "All Weapons", "Give all the weapons", 960, 3960, 855, 495);
    element("cmdArmor", "QPushButton", "SSTab1", 1, "All Armor", "Gives all the armor", 3840, 3960, 855, 495);

    // Player 2
    element("lblHP1", "QLabel", "SSTab1", 2, "Hit Points:", "", 240, 600, 735, 255);
    element("txtHP(2)", "QLineEdit", "SSTab1", 2, "", "65,535 max", 1800, 600, 1095, 285);
    element("lblMaxHP1", "QLabel", "SSTab1", 2, "Max Hit Points:", "", 240, 1080, 1095, 255);
    element("txtHP(3)", "QLineEdit", "SSTab1", 2, "", "65,535 max", 1800, 1080, 1095, 285);
    element("lblWhite1", "QLabel", "SSTab1", 2, "White Magic Points:", "", 240, 1560, 1455, 255);
    element("txtMP(3)", "QLineEdit", "SSTab1", 2, "", "99 max", 1800, 1560, 1095, 285);
    element("lblBlack1", "QLabel", "SSTab1", 2, "Black Magic Points:", "", 240, 2040, 1455, 255);
    element("txtMP(4)", "QLineEdit", "SSTab1", 2, "", "99 max", 1800, 2040, 1095, 285);
    element("lblWizard1", "QLabel", "SSTab1", 2, "Wizard Magic Points:", "", 240, 2520, 1575, 255);
    element("txtMP(5)", "QLineEdit", "SSTab1", 2, "", "99 max", 1800, 2520, 1095, 285);
    element("lblWeapon1", "QLabel", "SSTab1", 2, "Weapon:", "", 240, 3000, 735, 255);
    // The left edge is 1680 here but 1800 for cboWeapon(0), so this row is not a plain copy of the
    // other player's.
    element("cboWeapon(1)", "QComboBox", "SSTab1", 2, "", "", 1680, 3000, 1335, 315);
    element("lblAttack2", "QLabel", "SSTab1", 2, "Attack:", "", 3120, 600, 615, 255);
    // Player 2 has an Attack box that player 1 lacks, so the same figure lies six indices on, not
    // five: Defense is txtStat(0) on the page before and txtStat(6) here.
    element("txtStat(5)", "QLineEdit", "SSTab1", 2, "", "255 max", 4080, 600, 975, 285);
    element("lblDefense2", "QLabel", "SSTab1", 2, "Defense:", "", 3120, 1080, 735, 255);
    element("txtStat(6)", "QLineEdit", "SSTab1", 2, "", "255 max", 4080, 1080, 975, 285);
    element("lblSpeed2", "QLabel", "SSTab1", 2, "Speed:", "", 3120, 1560, 615, 255);
    element("txtStat(7)", "QLineEdit", "SSTab1", 2, "", "255 max", 4080, 1560, 975, 285);
    element("lblMagic2", "QLabel", "SSTab1", 2, "Magic:", "", 3120, 2040, 615, 255);
    element("txtStat(8)", "QLineEdit", "SSTab1", 2, "", "255 max", 4080, 2040, 975, 285);
    element("lblAccuracy2", "QLabel", "SSTab1", 2, "Accuracy:", "", 3120, 2520, 735, 255);
    element("txtStat(9)", "QLineEdit", "SSTab1", 2, "", "255 max", 4080, 2520, 975, 285);
    element("lblEvade2", "QLabel", "SSTab1", 2, "Evade:", "", 3120, 3000, 615, 255);
    element("txtStat(10)", "QLineEdit", "SSTab1", 2, "", "255 max", 4080, 3000, 975, 285);

    // Items
    element("lblItem1", "QLabel", "SSTab1", 3, "Item 1:", "", 240, 720, 615, 255);
    // The four item rows lie 480 twips apart, so row i has its top at 720 + 480 x i: 720, 1200,
    // 1680 and 2160. The quantity box with the same index shares that top.
    element("cboItem(0)", "QComboBox", "SSTab1", 3, "", "", 1200, 720, 1455, 315);
    element("lblQty1", "QLabel", "SSTab1", 3, "Quantity:", "", 2880, 720, 735, 255);
    element("txtQty(0)", "QLineEdit", "SSTab1", 3, "0", "99 max", 3840, 720, 1095, 285);
    element("lblItem2", "QLabel", "SSTab1", 3, "Item 2:", "", 240, 1200, 615, 255);
    element("cboItem(1)", "QComboBox", "SSTab1", 3, "", "", 1200, 1200, 1455, 315);
    element("lblQty2", "QLabel", "SSTab1", 3, "Quantity:", "", 2880, 1200, 735, 255);
    element("txtQty(1)", "QLineEdit", "SSTab1", 3, "0", "99 max", 3840, 1200, 1095, 285);
    element("lblItem3", "QLabel", "SSTab1", 3, "Item 3:", "", 240, 1680, 615, 255);
    element("cboItem(2)", "QComboBox", "SSTab1", 3, "", "", 1200, 1680, 1455, 315);
    element("lblQty3", "QLabel", "SSTab1", 3, "Quantity:", "", 2880, 1680, 735, 255);
    element("txtQty(2)", "QLineEdit", "SSTab1", 3, "0", "99 max", 3840, 1680, 1095, 285);
    element("lblItem4", "QLabel", "SSTab1", 3, "Item 4:", "", 240, 2160, 615, 255);
    element("cboItem(3)", "QComboBox", "SSTab1", 3, "", "", 1200, 2160, 1455, 315);
    element("lblQty4", "QLabel", "SSTab1", 3, "Quantity:", "", 2880, 2160, 735, 255);
    element("txtQty(3)", "QLineEdit", "SSTab1", 3, "0", "99 max", 3840, 2160, 1095, 285);

    // Items 2; a line's box runs from its start point, one pixel thick.
    element("Label1", "QLabel", "SSTab1", 4, "Row 2 and 3 items:", "", 240, 480, 1455, 255);
    element("Label2", "QLabel", "SSTab1", 4, "Row 4 and 5 items:", "", 3720, 480, 1455, 255);
    // HLine and VLine are shapes, not classes. elementsAsDesigned() expects a QFrame for any kind
    // that ends in "Line" and compares the frame's shape instead of its class name.
    element("Line2", "HLine", "SSTab1", 4, "", "", 0, 720, 5160, 15);
    element("Line1", "VLine", "SSTab1", 4, "", "", 2760, 480, 15, 4320);
    element("cmdSpecial", "QPushButton", "SSTab1", 4, "All Special Items", "Gives all special items", 2280, 2400, 975, 495);
    element("chkItem(0)", "QCheckBox", "SSTab1", 4, "Thunder Rock", "", 360, 840, 1215, 375);
    element("chkItem(1)", "QCheckBox", "SSTab1", 4, "Magic Mirror", "", 360, 1320, 1215, 375);
    element("chkItem(2)", "QCheckBox", "SSTab1", 4, "Mask", "", 360, 1800, 1215, 375);
    element("chkItem(3)", "QCheckBox", "SSTab1", 4, "Multi Key", "", 360, 2280, 1215, 375);
    element("chkItem(4)", "QCheckBox", "SSTab1", 4, "Venus Key", "", 360, 2760, 1215, 375);
    element("chkItem(5)", "QCheckBox", "SSTab1", 4, "Wakewater", "", 360, 3240, 1215, 375);
    element("chkItem(6)", "QCheckBox", "SSTab1", 4, "Tree Wither", "", 360, 3720, 1215, 375);
    element("chkItem(7)", "QCheckBox", "SSTab1", 4, "Elixir", "", 360, 4200, 1215, 375);
    element("chkItem1(0)", "QCheckBox", "SSTab1", 4, "Sky Coin", "", 3840, 840, 1215, 375);
    element("chkItem1(1)", "QCheckBox", "SSTab1", 4, "Sun Coin", "", 3840, 1320, 1215, 375);
    element("chkItem1(2)", "QCheckBox", "SSTab1", 4, "River Coin", "", 3840, 1800, 1215, 375);
    element("chkItem1(3)", "QCheckBox", "SSTab1", 4, "Sand Coin", "", 3840, 2280, 1215, 375);
    element("chkItem1(4)", "QCheckBox", "SSTab1", 4, "Mobius Crest", "", 3840, 2760, 1215, 375);
    element("chkItem1(5)", "QCheckBox", "SSTab1", 4, "Gemini Crest", "", 3840, 3240, 1215, 375);
    element("chkItem1(6)", "QCheckBox", "SSTab1", 4, "Libra Crest", "", 3840, 3720, 1215, 375);
    // 120 twips wider than the other check boxes on this page, which makes 8 more pixels for the
    // caption at 96 dpi.
    element("chkItem1(7)", "QCheckBox", "SSTab1", 4, "Captains Cap", "", 3840, 4200, 1335, 375);

    // Magic; the frames reach up into the row of tabs.
    element("Frame1", "QGroupBox", "SSTab1", 5, "Player 1", "", 120, 360, 2535, 4335);
    element("Frame2", "QGroupBox", "SSTab1", 5, "Player 2", "", 2880, 360, 2535, 4335);
    // Measured from the tab control, unlike the check boxes, which count from their frame. It
    // still lies within the frame's outline: 4200 + 375 = 4575, while the frame ends at 360 + 4335
    // = 4695.
    element("cmdMagic1", "QPushButton", "SSTab1", 5, "All Magic", "Gives player 1 all magic", 960, 4200, 855, 375);
    element("cmdMagic2", "QPushButton", "SSTab1", 5, "All Magic", "Gives player 2 all magic", 3720, 4200, 855, 375);
    // Headings and check boxes share one step of 240 twips from 120 on, each heading taking a
    // place of its own: four spells follow at 360 to 1080, and the next heading comes at 1320.
    spellRow("lblWhiteMag", "lblWhiteMag1", "QLabel", "White Magic:", 840, 120, 975, 255);
    spellRow("chkMagic(0)", "chkMagic1(0)", "QCheckBox", "Life", 120, 360, 975, 255);
    spellRow("chkMagic(1)", "chkMagic1(1)", "QCheckBox", "Heal", 120, 600, 975, 255);
    spellRow("chkMagic(2)", "chkMagic1(2)", "QCheckBox", "Cure", 120, 840, 975, 255);
    spellRow("chkMagic(3)", "chkMagic1(3)", "QCheckBox", "Exit", 120, 1080, 975, 255);
    spellRow("lblBlackMag", "lblBlackMag1", "QLabel", "Black Magic:", 840, 1320, 975, 255);
    spellRow("chkMagic(4)", "chkMagic1(4)", "QCheckBox", "Aero", 120, 1560, 975, 255);
    spellRow("chkMagic(5)", "chkMagic1(5)", "QCheckBox", "Fire", 120, 1800, 975, 255);
    spellRow("chkMagic(6)", "chkMagic1(6)", "QCheckBox", "Blizzard", 120, 2040, 975, 255);
    spellRow("chkMagic(7)", "chkMagic1(7)", "QCheckBox", "Quake", 120, 2280, 975, 255);
    spellRow("lblWizMag", "lblWizMag1", "QLabel", "Wizard Magic:", 840, 2520, 1095, 255);
    spellRow("chkMagic(8)", "chkMagic1(8)", "QCheckBox", "Flare", 120, 2760, 975, 255);
    spellRow("chkMagic(9)", "chkMagic1(9)", "QCheckBox", "Meteor", 120, 3000, 975, 255);
    spellRow("chkMagic(10)", "chkMagic1(10)", "QCheckBox", "White", 120, 3240, 975, 255);
    spellRow("chkMagic(11)", "chkMagic1(11)", "QCheckBox", "Thunder", 120, 3480, 975, 255);

    // The About window
    element("lblStuff", "QLabel", "frmAbout", kWindowLevel, "This program is a creation from Brannoc.", "", 480, 120, 3015, 255);
    element("Label1", "QLabel", "frmAbout", kWindowLevel, "Version 1.1", "", 1560, 720, 855, 255);
    element("Label2", "QLabel", "frmAbout", kWindowLevel,
            "If you have any questions, comments or bugs, e-mail me at  brannoc@example.org", "",
            600, 1320, 2895, 615);
    element("lblSig", "QLabel", "frmAbout", kWindowLevel, "Brannoc", "", 1440, 2280, 1215, 375);
    element("cmdBack", "QPushButton", "frmAbout", kWindowLevel, "Back", "", 1560, 2880, 855, 375);
}

void TestLayout::elementsAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, container);
    QFETCH(int, page);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(int, width);
    QFETCH(int, height);

    // The search starts from the window, not from the container, because a name such as Label1 is
    // unique only within its window. Whether the element lies in the right container is checked
    // separately below.
    QWidget *box = container == QLatin1String("frmAbout") ? static_cast<QWidget *>(window_->aboutWindow())
                                                          : window_.get();
    auto *element = box->findChild<QWidget *>(name);
    QVERIFY2(element, qPrintable(name));
    QWidget *origin = this->container(container);
    QVERIFY(origin);
    // Also needed for the geometry check further down, since mapTo() works only towards an
    // ancestor.
    QVERIFY(origin->isAncestorOf(element));

    if (kind.endsWith(QLatin1String("Line"))) {
        auto *line = qobject_cast<QFrame *>(element);
        QVERIFY(line);
        QCOMPARE(line->frameShape(), kind == QLatin1String("HLine") ? QFrame::HLine : QFrame::VLine);
    } else {
        // Compares the exact class, so an element replaced by a subclass with its own meta-object
        // fails here, where a cast would let it pass.
        QCOMPARE(QString::fromLatin1(element->metaObject()->className()), kind);
    }
    QCOMPARE(shownText(element), text);
    QCOMPARE(element->toolTip(), toolTip);
    // There is no tolerance: position and size must match to the pixel, so the window has to round
    // twips the same way as twipsRect().
    QCOMPARE(geometryIn(element, origin), twips(left, top, width, height, element));

    if (element->window() == window_.get())
        QCOMPARE(pageIndexOf(element), page);
    // The elements of a page that is not current are hidden, so the page has to come to the front
    // before visibility is checked.
    if (page != kWindowLevel)
        showPage(page);
    // The About window itself is not shown by this test, so isVisible() would be false for all it
    // holds. isVisibleTo() asks instead whether the element would appear if its window did.
    QVERIFY(element->isVisibleTo(element->window()));
    if (element->window() == window_.get())
        QVERIFY(element->isVisible());
    QVERIFY(element->isEnabled());
}

// Every element of both windows in the standard face at 8.25 pt, left-aligned,
// except the few that the design sets apart.
void TestLayout::fontsAndAlignment()
{
    // An exception applies to a name within one window: Label2 of the About window is centred,
    // while Label2 on the "Items 2" page keeps the ordinary left alignment. Elements listed here
    // are expected to be centred as well.
    struct Special {
        QWidget *window;
        const char *name;
        QStringList families;
        qreal points;
    };
    frmAbout *about = window_->aboutWindow();
    const Special specials[] = {
        {window_.get(), "lblWelcome", kStandardFaces, 9.75},
        {window_.get(), "lblRead", kStandardFaces, 9.75},
        {about, "Label2", kStandardFaces, 8.25},
        {about, "lblSig", kSignatureFaces, 12.0},
    };

    QWidgetList elements = window_->findChildren<QWidget *>() + about->findChildren<QWidget *>();
    // findChildren() returns descendants only, so the two windows are added by hand to have their
    // own fonts checked.
    elements << window_.get() << about;
    for (const QWidget *element : qAsConst(elements)) {
        const QString name = element->objectName();
        // Passes over what the design does not name: unnamed children, the toolkit's own parts
        // (qt_...), and windows of their own below the main window, such as menus and the pop-up
        // of a list.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || (element->isWindow() && element != window_.get() && element != about))
            continue;
        QStringList families = kStandardFaces;
        qreal points = 8.25;
        Qt::Alignment alignment = Qt::AlignLeft;
        for (const Special &special : specials) {
            if (element->window() == special.window && name == QLatin1String(special.name)) {
                families = special.families;
                points = special.points;
                alignment = Qt::AlignHCenter;
            }
        }
        // font().family() would only repeat the face that was asked for; QFontInfo tells which one
        // the system really uses, so a missing font shows up here.
        const QString family = QFontInfo(element->font()).family();
        QVERIFY2(families.contains(family), qPrintable(name + ": " + family));
        // pointSizeF() is -1 for a font whose size was set in pixels, so such a font fails this
        // check too.
        QVERIFY2(qFuzzyCompare(element->font().pointSizeF(), points), qPrintable(name));
        // The mask drops the vertical bits, so a label may be centred vertically or not without
        // affecting the result.
        if (auto *label = qobject_cast<const QLabel *>(element))
            QVERIFY2((label->alignment() & Qt::AlignHorizontal_Mask) == alignment, qPrintable(name));
    }
}

void TestLayout::captionsFitTheirBoxes_data()
{
    QTest::addColumn<bool>("onAbout");
    QTest::addColumn<QString>("name");

    // The rows come from the live windows, so a newly added caption is tested without touching a
    // list. This works because initTestCase() has built the windows before Qt Test asks for any
    // data.
    const auto add = [](const QWidget *window, bool onAbout) {
        const auto elements = window->findChildren<QWidget *>();
        for (const QWidget *element : elements) {
            const bool captioned = qobject_cast<const QLabel *>(element)
                                   || qobject_cast<const QAbstractButton *>(element)
                                   || qobject_cast<const QGroupBox *>(element);
            // The test finds its element again by name, so one without a name cannot become a row.
            if (!captioned || element->objectName().isEmpty())
                continue;
            const QString tag = (onAbout ? QStringLiteral("about ") : QString()) + element->objectName();
            QTest::newRow(qPrintable(tag)) << onAbout << element->objectName();
        }
    };
    add(window_.get(), false);
    add(window_->aboutWindow(), true);
}

// A caption fits when the lines it takes in its box's text area (one, unless
// the element wraps) fit that area; buttons and check boxes must also draw
// exactly that many lines.
void TestLayout::captionsFitTheirBoxes()
{
    QFETCH(bool, onAbout);
    QFETCH(QString, name);

    QWidget *window = onAbout ? static_cast<QWidget *>(window_->aboutWindow()) : window_.get();
    auto *element = window->findChild<QWidget *>(name);
    QVERIFY(element);
    // Elements of the About window, and those outside the pages, give kWindowLevel and need no
    // change of page.
    if (const int page = pageIndexOf(element); page >= 0)
        showPage(page);

    const QString text = shownText(element);
    QRect area = element->contentsRect();
    bool wraps = false;
    bool drawnByStyle = false;
    QStyleOptionButton option;
    // initFrom() copies the widget's rectangle, state and font metrics into the option. The style
    // works out the text areas below from these, so it has to be filled in first.
    option.initFrom(element);
    option.text = text;
    if (auto *label = qobject_cast<QLabel *>(element)) {
        wraps = label->wordWrap();
    } else if (qobject_cast<QCheckBox *>(element)) {
        // Only the part beside the tick box counts: of a check box of 1215 twips, 81 pixels at 96
        // dpi, the caption gets what the style leaves after the indicator and its gap.
        area = element->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, element);
        wraps = drawnByStyle = true;
    } else if (qobject_cast<QPushButton *>(element)) {
        // The push button's text area is likewise the style's answer, without the border and
        // padding around it.
        area = element->style()->subElementRect(QStyle::SE_PushButtonContents, &option, element);
        wraps = drawnByStyle = true;
    }

    const QFontMetricsF metrics(element->font());
    // The measure for an element that does not wrap: one line as wide as the whole text.
    qreal width = metrics.horizontalAdvance(text);
    int lines = 1;
    if (wraps) {
        // The height of 10000 is far more than a caption takes, so the width alone decides where
        // lines break. Breaks come only between words: a single word wider than the area sticks
        // out, the returned width exceeds the area, and the width check below catches it.
        const QRectF wrapped = metrics.boundingRect(QRectF(0, 0, area.width(), 10000),
                                                    Qt::AlignLeft | Qt::TextWordWrap, text);
        width = wrapped.width();
        // The measured height need not be an exact multiple of the line spacing, so it is rounded
        // to whole lines: with a spacing of 13, a height of 25 gives 1.92 and so 2 lines.
        lines = qRound(wrapped.height() / metrics.lineSpacing());
    }
    // Counts the bare font height for each line, without the leading that lineSpacing() adds
    // between lines.
    const qreal height = lines * metrics.height();
    const QString numbers = QStringLiteral("\"%1\" needs %2 x %3 px, has %4 x %5")
                                .arg(text).arg(width).arg(height).arg(area.width()).arg(area.height());

    QVERIFY2(width <= area.width(), qPrintable(numbers));
    QVERIFY2(height <= area.height(), qPrintable(numbers));

    if (drawnByStyle) {
        // A focus frame drawn inside the text area could be counted as ink and make the caption
        // look taller than it is.
        element->clearFocus();
        // The ink of one line is lower than the line spacing, so rounding up gives the number of
        // lines: 9 rows at a spacing of 13 give 1, and 13 + 9 = 22 rows give 2. A caption measured
        // as two lines but drawn as one fails here.
        const int drawnLines = qCeil(inkHeight(element, area) / metrics.lineSpacing());
        QVERIFY2(drawnLines == lines, qPrintable(numbers));
    }
}

void TestLayout::labelsNameTheirBoxes_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("box");

    // Main window only. For a list, the partner is the list itself, not the line edit inside it.
    const char *const pairs[][2] = {
        {"lblMoney", "txtMoney"},
        {"lblHP", "txtHP(0)"}, {"lblMaxHP", "txtHP(1)"}, {"lblExp", "txtExp"},
        {"lblWhite", "txtMP(0)"}, {"lblBlack", "txtMP(1)"}, {"lblWizard", "txtMP(2)"},
        {"lblWeapon", "cboWeapon(0)"}, {"lblDefense1", "txtStat(0)"}, {"lblSpeed1", "txtStat(1)"},
        {"lblMagic1", "txtStat(2)"}, {"lblAccuracy1", "txtStat(3)"}, {"lblEvade1", "txtStat(4)"},
        {"lblHP1", "txtHP(2)"}, {"lblMaxHP1", "txtHP(3)"}, {"lblWhite1", "txtMP(3)"},
        {"lblBlack1", "txtMP(4)"}, {"lblWizard1", "txtMP(5)"}, {"lblWeapon1", "cboWeapon(1)"},
        {"lblAttack2", "txtStat(5)"}, {"lblDefense2", "txtStat(6)"}, {"lblSpeed2", "txtStat(7)"},
        {"lblMagic2", "txtStat(8)"}, {"lblAccuracy2", "txtStat(9)"}, {"lblEvade2", "txtStat(10)"},
        {"lblItem1", "cboItem(0)"}, {"lblItem2", "cboItem(1)"}, {"lblItem3", "cboItem(2)"},
        {"lblItem4", "cboItem(3)"}, {"lblQty1", "txtQty(0)"}, {"lblQty2", "txtQty(1)"},
        {"lblQty3", "txtQty(2)"}, {"lblQty4", "txtQty(3)"},
    };
    for (const auto &pair : pairs)
        QTest::newRow(pair[0]) << QString::fromLatin1(pair[0]) << QString::fromLatin1(pair[1]);
}

// Screen readers announce a box by the label it is paired with.
void TestLayout::labelsNameTheirBoxes()
{
    QFETCH(QString, label);
    QFETCH(QString, box);

    auto *named = window_->findChild<QLabel *>(label);
    QVERIFY(named);
    QVERIFY(named->buddy());
    QCOMPARE(named->buddy()->objectName(), box);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(named->buddy());
    QVERIFY(accessible);
    // Being paired does not settle the spoken name: an accessible name set on the box itself would
    // take precedence over the label, and would show here as a difference.
    QCOMPARE(accessible->text(QAccessible::Name), named->text());
}

void TestLayout::focusRunsDownEachColumn_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("order");

    QTest::newRow("General") << 0 << QStringList{"txtMoney"};
    // Down the left column, its button included, and then down the right: txtHP(0) and txtStat(0)
    // stand side by side on the page, yet are eight presses of Tab apart.
    QTest::newRow("Player 1") << 1 << QStringList{
        "txtHP(0)", "txtHP(1)", "txtExp", "txtMP(0)", "txtMP(1)", "txtMP(2)", "cboWeapon(0)",
        "cmdWeapons", "txtStat(0)", "txtStat(1)", "txtStat(2)", "txtStat(3)", "txtStat(4)",
        "cmdArmor"};
    QTest::newRow("Player 2") << 2 << QStringList{
        "txtHP(2)", "txtHP(3)", "txtMP(3)", "txtMP(4)", "txtMP(5)", "cboWeapon(1)", "txtStat(5)",
        "txtStat(6)", "txtStat(7)", "txtStat(8)", "txtStat(9)", "txtStat(10)"};
    QTest::newRow("Items") << 3 << QStringList{
        "cboItem(0)", "cboItem(1)", "cboItem(2)", "cboItem(3)", "txtQty(0)", "txtQty(1)",
        "txtQty(2)", "txtQty(3)"};
    // The button in the middle of the page comes between the two columns of check boxes.
    QTest::newRow("Items 2") << 4 << QStringList{
        "chkItem(0)", "chkItem(1)", "chkItem(2)", "chkItem(3)", "chkItem(4)", "chkItem(5)",
        "chkItem(6)", "chkItem(7)", "cmdSpecial", "chkItem1(0)", "chkItem1(1)", "chkItem1(2)",
        "chkItem1(3)", "chkItem1(4)", "chkItem1(5)", "chkItem1(6)", "chkItem1(7)"};
    // Both buttons are placed on the page rather than in the frames, but each has to follow its
    // own player's check boxes.
    QTest::newRow("Magic") << 5 << QStringList{
        "chkMagic(0)", "chkMagic(1)", "chkMagic(2)", "chkMagic(3)", "chkMagic(4)", "chkMagic(5)",
        "chkMagic(6)", "chkMagic(7)", "chkMagic(8)", "chkMagic(9)", "chkMagic(10)",
        "chkMagic(11)", "cmdMagic1", "chkMagic1(0)", "chkMagic1(1)", "chkMagic1(2)",
        "chkMagic1(3)", "chkMagic1(4)", "chkMagic1(5)", "chkMagic1(6)", "chkMagic1(7)",
        "chkMagic1(8)", "chkMagic1(9)", "chkMagic1(10)", "chkMagic1(11)", "cmdMagic2"};
}

// From the row of tabs, Tab walks the page's left column, then its right
// column, then the Save button, and comes back to the tabs.
void TestLayout::focusRunsDownEachColumn()
{
    QFETCH(int, page);
    QFETCH(QStringList, order);

    showPage(page);
    window_->activateWindow();
    // Without an active window the application has no focus widget, and the key presses below
    // would have no target.
    QVERIFY(QTest::qWaitForWindowActive(window_.get(), kWindowWait));
    tabs_->tabBar()->setFocus();
    QCOMPARE(QApplication::focusWidget(), tabs_->tabBar());

    QStringList visited;
    // Two presses more than the page has stops, for the Save button and the return to the tabs:
    // "General", with its single box, takes three.
    for (int i = 0; i < order.size() + 2; ++i) {
        // Each key goes to whatever has the focus at that moment, so the walk continues from the
        // last stop.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        // The focus may sit in the line edit inside an editable list; the list's own name is the
        // one in the table.
        if (qobject_cast<QComboBox *>(focused->parentWidget()))
            focused = focused->parentWidget();
        visited << focused->objectName();
    }
    // Added after the loop, whose bound already allows for these two; adding them earlier would
    // make it press Tab twice too often.
    order << QStringLiteral("cmdSave") << QStringLiteral("tabBar");
    QCOMPARE(visited, order);
}

void TestLayout::listsTakeTypedText_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("typed");

    // Covers text that matches no entry, text that is one, a single letter and bare digits: in
    // each case the list has to show exactly what was typed.
    QTest::newRow("weapon 1, no entry") << "cboWeapon(0)" << "Rusty Spoon";
    QTest::newRow("weapon 2, no entry") << "cboWeapon(1)" << "Wet Noodle";
    QTest::newRow("weapon 2, an entry") << "cboWeapon(1)" << "Ninja Star";
    QTest::newRow("item 1") << "cboItem(0)" << "Potion";
    QTest::newRow("item 2") << "cboItem(1)" << "x";
    QTest::newRow("item 3") << "cboItem(2)" << "Seed of Doubt";
    QTest::newRow("item 4") << "cboItem(3)" << "99";
}

// Typing neither adds an entry nor reorders the list: entry i stays code i.
void TestLayout::listsTakeTypedText()
{
    QFETCH(QString, list);
    QFETCH(QString, typed);

    auto *box = window_->findChild<QComboBox *>(list);
    QVERIFY(box);
    showPage(pageIndexOf(box));
    // Taken before typing, so that number, wording and order of the entries can all be compared
    // afterwards.
    QStringList entries;
    for (int i = 0; i < box->count(); ++i)
        entries << box->itemText(i);

    QTest::keyClicks(box->lineEdit(), typed);
    // Return is the critical key: with its default insert policy an editable QComboBox adds the
    // typed text as a new entry at this point.
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);

    QCOMPARE(box->currentText(), typed);
    QStringList after;
    for (int i = 0; i < box->count(); ++i)
        after << box->itemText(i);
    QCOMPARE(after, entries);

    // The window is shared between rows, and typed keys add to the text already there: without
    // this, "Ninja Star" would be typed into a cboWeapon(1) that still holds "Wet Noodle".
    box->setCurrentIndex(-1);
    box->clearEditText();
}

void TestLayout::sixTabsInOneRow()
{
    QTabBar *bar = tabs_->tabBar();
    const QStringList captions{"General", "Player 1", "Player 2", "Items", "Items 2", "Magic"};
    const int rowHeight = twipsToPixels(520, tabs_->logicalDpiX());
    QCOMPARE(bar->count(), captions.size());
    QCOMPARE(tabs_->count(), captions.size());
    QCOMPARE(bar->geometry(), QRect(0, 0, tabs_->width(), rowHeight));

    int left = 0;
    for (int i = 0; i < bar->count(); ++i) {
        QCOMPARE(bar->tabText(i), captions[i]);
        const QRect tab = bar->tabRect(i);
        // Each tab has to start where the last one ended, which rules out gaps and overlaps;
        // QRect::right() is the last column inside the tab, hence the + 1 when left moves on. The
        // check after the loop makes sure that the last tab ends at the control's right edge.
        QCOMPARE(tab.left(), left);
        QCOMPARE(tab.top(), 0);
        QCOMPARE(tab.height(), rowHeight);
        // At 96 dpi the control is 372 pixels wide and each tab takes 62. A width that six does
        // not divide leaves a remainder, so a pixel of difference is allowed.
        QVERIFY(qAbs(tab.width() - tabs_->width() / 6) <= 1);
        left = tab.right() + 1;

        // The option is put together by hand, because QTabBar's own initStyleOption() is
        // protected.
        QStyleOptionTab option;
        option.initFrom(bar);
        option.rect = tab;
        option.text = captions[i];
        option.shape = bar->shape();
        // The style's text area leaves out the padding around a caption; a caption wider than this
        // would be cut short.
        const QRect textArea = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &option, bar);
        const qreal advance = QFontMetricsF(bar->font()).horizontalAdvance(captions[i]);
        QVERIFY2(advance <= textArea.width(),
                 qPrintable(QStringLiteral("%1: %2 px in %3").arg(captions[i]).arg(advance).arg(textArea.width())));
    }
    QCOMPARE(left, tabs_->width());

    // A QTabBar shows its scroll buttons when the tabs do not fit the row, so none may be visible.
    const auto scrollers = bar->findChildren<QToolButton *>();
    for (const QToolButton *scroller : scrollers)
        QVERIFY(!scroller->isVisible());
}

// The pages cover the row of tabs, yet every tab takes a click on every page,
// also where the "Magic" frames reach into the row.
void TestLayout::tabsClickableFromEveryPage()
{
    QTabBar *bar = tabs_->tabBar();
    for (int from = 0; from < tabs_->count(); ++from) {
        for (int to = 0; to < tabs_->count(); ++to) {
            if (to == from)
                continue;
            // Set again for each target, since the click before has changed the page. With six
            // tabs this makes 6 x 5 = 30 clicks.
            showPage(from);
            const QPoint centre = bar->mapTo(window_.get(), bar->tabRect(to).center());
            // Sent to the native window, not to the tab bar, so that Qt itself decides which
            // widget lies under the point. A click given straight to the bar would arrive even if
            // a page covered the tab.
            QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
            QVERIFY2(tabs_->currentIndex() == to,
                     qPrintable(QStringLiteral("tab %1 from page %2").arg(to).arg(from)));
        }
    }
}

void TestLayout::saveButtonWorksOnEveryPage()
{
    auto *save = window_->findChild<QPushButton *>(QStringLiteral("cmdSave"));
    QVERIFY(save);
    for (int page = 0; page < tabs_->count(); ++page) {
        showPage(page);
        QVERIFY(save->isVisible());
        const QPoint centre = save->mapTo(window_.get(), save->rect().center());
        // childAt() returns the topmost widget at the point, so this fails if part of a page lies
        // over the button.
        QCOMPARE(window_->childAt(centre), save);
        // A new spy for each page, so its count starts from zero.
        QSignalSpy clicked(save, &QPushButton::clicked);
        // Also runs whatever the program does on Save; SilentDialogs answers anything it asks, so
        // no box holds up the loop.
        QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
        QCOMPARE(clicked.count(), 1);
    }
}

void TestLayout::onlyTheCurrentPageShows()
{
    for (int current = 0; current < tabs_->count(); ++current) {
        showPage(current);
        for (int page = 0; page < tabs_->count(); ++page) {
            const auto elements = tabs_->page(page)->findChildren<QWidget *>();
            // Without this an empty page would pass, as the loop below would have nothing to
            // check.
            QVERIFY(!elements.isEmpty());
            for (const QWidget *element : elements) {
                // The pop-up of a list is a window of its own and stays hidden even on the current
                // page, so it is left out, as are unnamed and internal parts. For the rest the
                // comparison works both ways: shown on their own page, hidden on the others.
                if (element->window() == window_.get() && !element->objectName().isEmpty()
                        && !element->objectName().startsWith(QLatin1String("qt_")))
                    QVERIFY2(element->isVisible() == (page == current), qPrintable(element->objectName()));
            }
        }
    }
}

void TestLayout::clientAreaFixedAndPlaced()
{
    const QWidget *client = window_->centralWidget();
    const qreal dpi = window_->logicalDpiX();
    QCOMPARE(window_->objectName(), QStringLiteral("frmThalorim"));
    QCOMPARE(window_->windowTitle(), QStringLiteral("Thalorim"));
    // 374 x 355 pixels at 96 dpi. The central widget is measured, so the height of the menu bar
    // does not enter into it.
    const QSize size(twipsToPixels(5610, dpi), twipsToPixels(5325, dpi));
    QCOMPARE(client->size(), size);
    QVERIFY(client->y() >= window_->menuBar()->geometry().bottom());
    const QPoint place(twipsToPixels(3330, dpi), twipsToPixels(2610, dpi));
    // The place applies to the client area, not to the window's frame: 222 pixels right and 174
    // down at 96 dpi, counted from the corner of the whole screen, including any part a task bar
    // takes.
    QCOMPARE(client->mapToGlobal(QPoint(0, 0)), window_->screen()->geometry().topLeft() + place);
    // Equal limits are what keep a user from resizing the window.
    QCOMPARE(window_->minimumSize(), window_->maximumSize());
}

void TestLayout::aboutClientArea()
{
    const frmAbout *about = window_->aboutWindow();
    const qreal dpi = about->logicalDpiX();
    QCOMPARE(about->objectName(), QStringLiteral("frmAbout"));
    QCOMPARE(about->windowTitle(), QStringLiteral("About the Program"));
    QVERIFY(about->isWindow());
    // With no parent, this window is not among the main window's children, which is why the tests
    // here always search it separately.
    QVERIFY(!about->parent());
    const QSize size(twipsToPixels(4095, dpi), twipsToPixels(3300, dpi));
    // 273 x 220 pixels at 96 dpi; size() does not include the frame that the window system adds.
    QCOMPARE(about->size(), size);
}

void TestLayout::menus()
{
    // An empty caption stands for a separator, and an empty shortcut requires that the entry has
    // none.
    struct Entry {
        const char *name;
        const char *caption;
        QKeySequence shortcut;
    };
    const QList<QAction *> top = window_->menuBar()->actions();
    QCOMPARE(top.size(), 2);
    QMenu *file = top[0]->menu();
    QMenu *help = top[1]->menu();
    QVERIFY(file && help);
    QCOMPARE(file->objectName(), QStringLiteral("mnuFile"));
    QCOMPARE(file->title(), QStringLiteral("&File"));
    QCOMPARE(help->objectName(), QStringLiteral("mnuHelp"));
    QCOMPARE(help->title(), QStringLiteral("&Help"));

    const auto compare = [](QMenu *menu, const QList<Entry> &entries) {
        const QList<QAction *> actions = menu->actions();
        // Comes before the loop because that indexes both lists by the same i. A failing check
        // returns from the lambda only, so the other menu is still compared.
        QCOMPARE(actions.size(), entries.size());
        for (int i = 0; i < entries.size(); ++i) {
            QCOMPARE(actions[i]->objectName(), QString::fromLatin1(entries[i].name));
            QCOMPARE(actions[i]->isSeparator(), qstrlen(entries[i].caption) == 0);
            QCOMPARE(actions[i]->text(), QString::fromLatin1(entries[i].caption));
            QCOMPARE(actions[i]->shortcut(), entries[i].shortcut);
        }
    };
    compare(file, {{"mnuFileLoad", "&Load", QKeySequence(Qt::CTRL | Qt::Key_O)},
                   {"mnuSave", "&Save", QKeySequence(Qt::CTRL | Qt::Key_S)},
                   {"mnuSep1", "", {}},
                   {"mnuExit", "E&xit", QKeySequence(Qt::CTRL | Qt::Key_Q)}});
    compare(help, {{"mnuAbout", "&About", {}}});

    // The load and save shortcuts reach their commands.
    window_->activateWindow();
    // Shortcuts take effect only in the active window.
    QVERIFY(QTest::qWaitForWindowActive(window_.get(), kWindowWait));
    for (const char *name : {"mnuFileLoad", "mnuSave"}) {
        auto *action = window_->findChild<QAction *>(QLatin1String(name));
        QSignalSpy triggered(action, &QAction::triggered);
        // The first key combination of the shortcut, split into key and modifiers as keyClick()
        // takes them. Reading it from the action keeps this part independent of which keys are
        // assigned.
        const QKeyCombination keys = action->shortcut()[0];
        // The keys go to the window rather than to the action, so they pass through Qt's shortcut
        // handling, and the real load and save commands run with SilentDialogs behind them.
        QTest::keyClick(window_.get(), keys.key(), keys.keyboardModifiers());
        // Exactly one: a shortcut claimed by two actions is ambiguous to Qt and triggers neither,
        // which leaves the count at 0.
        QVERIFY2(triggered.count() == 1, name);
    }
}

// Supplies main() with a QApplication. The .moc include after it brings in the meta-object code of
// TestLayout, needed because a class with Q_OBJECT is declared in a source file and not in a
// header.
QTEST_MAIN(TestLayout)
#include "test_layout.moc"
