#include "ui/main_window.h"

#include "ui/about_window.h"
#include "ui/elements.h"
#include "ui/file_drop.h"
#include "ui/fonts.h"
#include "ui/general_page.h"
#include "ui/items_page.h"
#include "ui/magic_page.h"
#include "ui/messages.h"
#include "ui/page_context.h"
#include "ui/player_page.h"
#include "ui/qt_dialogs.h"
#include "ui/special_items_page.h"
#include "ui/tab_control.h"
#include "ui/twips.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>

using fields::Owner;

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

QAction *addEntry(QMenu *menu, const char *name, const char *text, const QKeySequence &shortcut = {})
{
    QAction *entry = menu->addAction(QString::fromLatin1(text));
    entry->setObjectName(QLatin1String(name));
    entry->setShortcut(shortcut);
    return entry;
}

// The bytes of one owner's fields, as many as the record keeps.
template <std::size_t N>
std::array<quint8, N> bytesOf(const editing::SaveStateEdit &edit, Owner owner)
{
    std::array<quint8, N> bytes{};
    for (std::size_t i = 0; i < N; ++i)
        bytes[i] = quint8(edit.stored(fields::fieldIndexOf(owner, int(i))));
    return bytes;
}

} // namespace

frmThalorim::frmThalorim(std::unique_ptr<DialogSeam> dialogs, QWidget *parent)
    : QMainWindow(parent), dialogs_(std::move(dialogs))
{
    if (!dialogs_)
        dialogs_ = std::make_unique<QtDialogs>(this);

    setObjectName(QStringLiteral("frmThalorim"));
    setWindowTitle(QString::fromLatin1(texts::kApplicationTitle));
    setFont(fonts::standard());

    createMenus();
    createPages();
    connectHandlers();
    new FileDrop(this, [this](const QString &path) { loadChosenFile(path); });
    fixClientArea(this, 5610, 5325, 3330, 2610);

    Form_Load();
}

frmThalorim::~frmThalorim()
{
    // The About window has no parent, so nothing else would delete it.
    delete about_.data();
}

EditorState frmThalorim::state() const
{
    EditorState state;
    state.SaveStatePath = edit_.path();
    state.StateName = edit_.state() ? edit_.state()->name : QString();
    state.WeaponCode = bytesOf<2>(edit_, Owner::Weapon);
    state.ItemCode = bytesOf<4>(edit_, Owner::Item);
    state.SpecialItemFlags = bytesOf<2>(edit_, Owner::SpecialItems);
    state.SpellFlags = bytesOf<4>(edit_, Owner::Spells);
    state.WeaponFlags = bytesOf<2>(edit_, Owner::OwnedWeapons);
    state.ArmorFlags = bytesOf<3>(edit_, Owner::OwnedArmor);
    state.Experience = qint32(edit_.stored(fields::fieldIndexOf(Owner::Experience, 0)));
    state.SpecialEditActive = specialItems_->editing();
    state.SpellEditActive = magic_->editing();
    return state;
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

void frmThalorim::createMenus()
{
    // A menu bar inside the window keeps the client area below it on every desktop.
    menuBar()->setNativeMenuBar(false);

    QMenu *mnuFile = menuBar()->addMenu(QString::fromLatin1(texts::kFileMenu));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFileLoad = addEntry(mnuFile, "mnuFileLoad", texts::kLoad, QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuSave = addEntry(mnuFile, "mnuSave", texts::kSave, QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuFile->addSeparator()->setObjectName(QStringLiteral("mnuSep1"));
    mnuExit = addEntry(mnuFile, "mnuExit", texts::kExit, QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu *mnuHelp = menuBar()->addMenu(QString::fromLatin1(texts::kHelpMenu));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuAbout = addEntry(mnuHelp, "mnuAbout", texts::kAbout);
}

void frmThalorim::createPages()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    SSTab1 = new TabControl(client);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    SSTab1->setTabRowHeight(twipsToPixels(520, logicalDpiX()));
    place(SSTab1, 0, 0, 5580, 5295);

    const PageContext context{edit_, *dialogs_, boxes_};
    SSTab1->addPage(new ::GeneralPage(context, SSTab1), QString::fromLatin1(texts::kGeneralTab));
    SSTab1->addPage(new PlayerPage(context, 1, SSTab1), QString::fromLatin1(texts::kPlayer1));
    SSTab1->addPage(new PlayerPage(context, 2, SSTab1), QString::fromLatin1(texts::kPlayer2));
    SSTab1->addPage(new ::ItemsPage(context, SSTab1), QString::fromLatin1(texts::kItemsTab));
    specialItems_ = new SpecialItemsPage(context, SSTab1);
    SSTab1->addPage(specialItems_, QString::fromLatin1(texts::kSpecialItemsTab));
    magic_ = new ::MagicPage(context, SSTab1);
    SSTab1->addPage(magic_, QString::fromLatin1(texts::kMagicTab));
    SSTab1->setCurrentIndex(GeneralTab);

    // Above the tab control, so that it shows and works on every page.
    cmdSave = newButton(client, "cmdSave", texts::kSaveButton, texts::kSaveTip);
    place(cmdSave, 4320, 4800, 855, 375);
    cmdSave->raise();
}

void frmThalorim::connectHandlers()
{
    connect(mnuFileLoad, &QAction::triggered, this, &frmThalorim::mnuFileLoad_Click);
    connect(mnuSave, &QAction::triggered, this, &frmThalorim::mnuSave_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmThalorim::cmdSave_Click);
    connect(mnuExit, &QAction::triggered, this, &frmThalorim::mnuExit_Click);
    connect(mnuAbout, &QAction::triggered, this, &frmThalorim::mnuAbout_Click);
}

void frmThalorim::Form_Load()
{
    if (!about_)
        about_ = new frmAbout(this);
}

void frmThalorim::mnuFileLoad_Click()
{
    const std::optional<QString> chosen = dialogs_->chooseFileToOpen();
    if (!chosen || chosen->isEmpty()) {
        // Cancelling after a load must not read the file again over unsaved edits.
        if (!edit_.hasFile())
            dialogs_->showMessage(QString::fromLatin1(texts::kPleaseLoadFile));
        return;
    }
    loadChosenFile(*chosen);
}

void frmThalorim::loadChosenFile(const QString &path)
{
    LoadSaveState(path);
}

void frmThalorim::LoadSaveState(const QString &path, const std::optional<editing::StoredState> &state)
{
    // A file that cannot be loaded leaves the window describing the previous one.
    const QString refusal = edit_.load(path, state);
    // Told first: a file put back is what the load then reads, or refuses.
    if (!edit_.loadNotice().isEmpty())
        dialogs_->showMessage(edit_.loadNotice());
    if (const std::vector<editing::StoredState> choices = edit_.choices(); !choices.empty()) {
        QList<DialogSeam::StateRow> rows;
        for (const editing::StoredState &choice : choices)
            rows.append({choice.name, choice.saved.toString(QLatin1String(texts::kSavedFormat))});
        const std::optional<int> chosen = dialogs_->chooseState(QFileInfo(path).fileName(), rows);
        if (chosen && *chosen >= 0 && std::size_t(*chosen) < choices.size())
            LoadSaveState(path, choices[std::size_t(*chosen)]);
        return;
    }
    if (!refusal.isEmpty()) {
        dialogs_->showMessage(refusal);
        return;
    }
    boxes_.showLoaded(edit_);
    showStateName();
}

void frmThalorim::showStateName()
{
    const QString title = QString::fromLatin1(texts::kApplicationTitle);
    setWindowTitle(edit_.state() ? QString::fromLatin1(texts::kTitleWithState).arg(title, edit_.state()->name) : title);
}

void frmThalorim::cmdSave_Click()
{
    if (!edit_.hasFile()) {
        dialogs_->showMessage(QString::fromLatin1(texts::kPleaseLoadFile));
        return;
    }
    WriteSaveState();
}

void frmThalorim::WriteSaveState()
{
    const editing::SaveOutcome outcome = edit_.save(boxes_.entries());
    if (!outcome.notice.isEmpty())
        dialogs_->showMessage(outcome.notice);
    // The list's own matching runs only when it loses the focus; choosing
    // here gives every way of saving the same outcome.
    for (const auto &[field, entry] : outcome.chosenEntries)
        boxes_.choose(field, entry);

    switch (outcome.kind) {
    case editing::SaveOutcome::Kind::Saved:
        dialogs_->showMessage(QString::fromLatin1(texts::kSaved), QString::fromLatin1(texts::kApplicationTitle),
                              DialogSeam::Icon::Exclamation);
        break;
    case editing::SaveOutcome::Kind::EntryRefused:
        refuseSave(outcome.message, outcome.field);
        break;
    case editing::SaveOutcome::Kind::FileRefused:
    case editing::SaveOutcome::Kind::WriteFailed:
        dialogs_->showMessage(outcome.message);
        break;
    }
}

void frmThalorim::mnuSave_Click()
{
    cmdSave_Click();
}

void frmThalorim::refuseSave(const QString &message, std::size_t field)
{
    dialogs_->showMessage(message);

    // After OK, take the user to the box at fault with its text selected, so
    // that typing replaces it. Only the pages without a prompt come forward.
    QWidget *box = boxes_.boxOf(field);
    for (int page = GeneralTab; box && page <= ItemsTab; ++page) {
        if (!SSTab1->page(page)->isAncestorOf(box))
            continue;
        SSTab1->setCurrentIndex(page);
        box->setFocus(Qt::OtherFocusReason);
        auto *list = qobject_cast<QComboBox *>(box);
        if (QLineEdit *text = list ? list->lineEdit() : qobject_cast<QLineEdit *>(box))
            text->selectAll();
        return;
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
