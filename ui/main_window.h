#pragma once
// The main window: the menus, the tab control with its six pages, the Save
// button, and the editing model of the save state they show.

// Complete, not declared: the default argument of the constructor destroys a seam pointer.
#include "editing/save_state_edit.h"
#include "ui/dialog_seam.h"
#include "ui/editor_state.h"
#include "ui/field_boxes.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class TabControl;
class frmAbout;
class MagicPage;
class QAction;
class QPushButton;
class QWidget;
class SpecialItemsPage;

class frmThalorim final : public QMainWindow {
    Q_OBJECT

public:
    // Without a seam the window shows real modal dialogs.
    explicit frmThalorim(std::unique_ptr<DialogSeam> dialogs = nullptr, QWidget *parent = nullptr);
    ~frmThalorim() override;

    // What the window holds beside its boxes, as the tests read it.
    EditorState state() const;
    // The About window, or null while it is closed.
    frmAbout *aboutWindow() const;
    // Loads a file the user confirmed: in File > Load, by dropping it on the
    // window, or by naming it when starting the program.
    void loadChosenFile(const QString &path);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The pages of SSTab1, numbered from 0 in the order createPages adds them.
    enum Tab : int { GeneralTab, Player1Tab, Player2Tab, ItemsTab, Items2Tab, MagicTab };

    // Building the window, in order.
    void createMenus();
    void createPages();
    void connectHandlers();

    void Form_Load();
    void mnuFileLoad_Click();
    // Reads the file's fields into the model and shows them, or says why it
    // cannot be loaded; a file of several states asks first which one, and
    // Cancel leaves everything as it was.
    void LoadSaveState(const QString &path, const std::optional<editing::StoredState> &state = std::nullopt);
    // The title bar names the state open, where the file holds several.
    void showStateName();
    void cmdSave_Click();
    void mnuSave_Click();
    // Checks every entry and saves them into the loaded file, then says how it went.
    void WriteSaveState();
    void mnuAbout_Click();
    void mnuExit_Click();
    // Shows why the save was refused, then takes the user to the box at fault.
    void refuseSave(const QString &message, std::size_t field);

    editing::SaveStateEdit edit_;
    FieldBoxes boxes_;
    std::unique_ptr<DialogSeam> dialogs_;
    QPointer<frmAbout> about_;

    QAction *mnuFileLoad = nullptr;
    QAction *mnuSave = nullptr;
    QAction *mnuExit = nullptr;
    QAction *mnuAbout = nullptr;
    TabControl *SSTab1 = nullptr;
    QPushButton *cmdSave = nullptr;
    SpecialItemsPage *specialItems_ = nullptr;
    MagicPage *magic_ = nullptr;
};
