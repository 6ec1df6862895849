#include "ui/main_window.h"

#include "savestate/field_map.h"
#include "ui/about_window.h"
#include "ui/dialog_seam.h"
#include "ui/fonts.h"
#include "ui/qt_dialogs.h"
#include "ui/tab_control.h"
#include "ui/twips.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLayout>
#include <QPushButton>
#include <QScreen>

namespace {

// The client area below the menu bar has a fixed size and opens at a fixed
// place on the screen.
void fixClientArea(QMainWindow *window, int width, int height, int left, int top)
{
    const qreal dpi = window->logicalDpiX();
    window->centralWidget()->setFixedSize(twipsToPixels(width, dpi), twipsToPixels(height, dpi));
    window->layout()->setSizeConstraint(QLayout::SetFixedSize);
    window->layout()->activate();

    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QPoint client = screen->geometry().topLeft()
                          + QPoint(twipsToPixels(left, dpi), twipsToPixels(top, dpi));
    // A top-level widget's geometry leaves out the frame but includes the menu bar.
    window->setGeometry(QRect(client - QPoint(0, window->centralWidget()->y()), window->size()));
}

} // namespace

frmThalorim::frmThalorim(std::unique_ptr<DialogSeam> dialogs, QWidget *parent)
    : QMainWindow(parent), dialogs_(std::move(dialogs))
{
    if (!dialogs_)
        dialogs_ = std::make_unique<QtDialogs>(this);

    setObjectName(QStringLiteral("frmThalorim"));
    setWindowTitle(QString::fromLatin1(kApplicationTitle));
    setFont(fonts::standard());

    createMenus();
    createPages();
    connectHandlers();
    acceptFileDrops();
    fixClientArea(this, 5610, 5325, 3330, 2610);

    Form_Load();
}

frmThalorim::~frmThalorim()
{
    // The About window has no parent, so nothing else would delete it.
    delete about_.data();
}

frmAbout *frmThalorim::aboutWindow() const
{
    return about_;
}

void frmThalorim::closeEvent(QCloseEvent *event)
{
    // The close box ends the program as File > Exit does: no hidden About window may outlive it.
    if (about_)
        about_->close();
    event->accept();
}

void frmThalorim::connectHandlers()
{
    connect(mnuFileLoad, &QAction::triggered, this, &frmThalorim::mnuFileLoad_Click);
    connect(mnuSave, &QAction::triggered, this, &frmThalorim::mnuSave_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmThalorim::cmdSave_Click);
    connect(mnuExit, &QAction::triggered, this, &frmThalorim::mnuExit_Click);
    connect(mnuAbout, &QAction::triggered, this, &frmThalorim::mnuAbout_Click);

    connect(SSTab1, &TabControl::currentChanged, this,
            [this](int /*current*/, int previous) { SSTab1_Click(previous); });

    // toggled, not clicked: the handlers must also run when code sets a box.
    for (int i = 0; i < int(chkItem.size()); ++i) {
        connect(chkItem[i], &QCheckBox::toggled, this, [this, i] { chkItem_Click(i); });
        connect(chkItem1[i], &QCheckBox::toggled, this, [this, i] { chkItem1_Click(i); });
    }
    for (int i = 0; i < int(chkMagic.size()); ++i) {
        connect(chkMagic[i], &QCheckBox::toggled, this, [this, i] { chkMagic_Click(i); });
        connect(chkMagic1[i], &QCheckBox::toggled, this, [this, i] { chkMagic1_Click(i); });
    }

    connect(cmdWeapons, &QPushButton::clicked, this, &frmThalorim::cmdWeapons_Click);
    connect(cmdArmor, &QPushButton::clicked, this, &frmThalorim::cmdArmor_Click);
    connect(cmdMagic1, &QPushButton::clicked, this, &frmThalorim::cmdMagic1_Click);
    connect(cmdMagic2, &QPushButton::clicked, this, &frmThalorim::cmdMagic2_Click);
    connect(cmdSpecial, &QPushButton::clicked, this, &frmThalorim::cmdSpecial_Click);
}

void frmThalorim::Form_Load()
{
    if (!about_)
        about_ = new frmAbout(this);

    for (QComboBox *list : cboWeapon) {
        for (const savestate::NamedCode &weapon : savestate::kWeapons)
            list->addItem(QString::fromLatin1(weapon.name));
    }
    for (QComboBox *list : cboItem) {
        for (const savestate::NamedCode &item : savestate::kItems)
            list->addItem(QString::fromLatin1(item.name));
    }
    // An editable list selects its first entry as soon as it has one; the
    // lists start empty until a save state names their entries.
    for (QComboBox *list : cboWeapon) {
        list->setCurrentIndex(-1);
        list->clearEditText();
    }
    for (QComboBox *list : cboItem) {
        list->setCurrentIndex(-1);
        list->clearEditText();
    }
}

void frmThalorim::mnuAbout_Click()
{
    hide();
    if (!about_)
        about_ = new frmAbout(this);
    about_->show();
}

void frmThalorim::mnuExit_Click()
{
    // closeEvent closes the About window first, exactly as the close box does.
    close();
}
