#pragma once
// The main window: six pages of one save state's values, and the editor
// state behind them.

// Complete, not declared: the default argument of the constructor destroys a seam pointer.
#include "savestate/field_map.h"
#include "ui/dialog_seam.h"
#include "ui/editor_state.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class TabControl;
class frmAbout;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class frmThalorim final : public QMainWindow {
    Q_OBJECT

public:
    // Without a seam the window shows real modal dialogs.
    explicit frmThalorim(std::unique_ptr<DialogSeam> dialogs = nullptr, QWidget *parent = nullptr);
    ~frmThalorim() override;

    const EditorState &state() const { return state_; }
    // The About window, or null while it is closed.
    frmAbout *aboutWindow() const;
    // Loads a file the user confirmed: in File > Load, by dropping it on the
    // window, or by naming it when starting the program.
    void loadChosenFile(const QString &path);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The pages of SSTab1, numbered from 0 in the order createPages adds them.
    enum Page : int { GeneralPage, Player1Page, Player2Page, ItemsPage, Items2Page, MagicPage };

    // Building the window, in order.
    void createMenus();
    void createPages();
    void createGeneralPage(QWidget *page);
    void createPlayer1Page(QWidget *page);
    void createPlayer2Page(QWidget *page);
    void createItemsPage(QWidget *page);
    void createItems2Page(QWidget *page);
    void createMagicPage(QWidget *page);
    void connectHandlers();
    void acceptFileDrops();

    // Start-up.
    void Form_Load();

    // Loading.
    void mnuFileLoad_Click();
    bool LoadSaveState(const QString &path);
    void SelectWeaponEntries();
    void SelectItemEntries();

    // Saving.
    void cmdSave_Click();
    void mnuSave_Click();
    void WriteSaveState(const QString &path);
    // Why an entry stops a save, and the box or list to take the user to.
    struct EntryRefusal {
        QString message;
        QWidget *box;
    };
    // Takes the lists' codes, the money and the experience into the editor
    // state and checks every box; fills `values` only when all pass.
    std::optional<EntryRefusal> takeEntries(savestate::FieldValues &values);
    // Makes a list show the entry its text names, or refuses its text.
    std::optional<EntryRefusal> commitListText(QComboBox *list, const savestate::Field &field);
    // Shows why the save was refused, then takes the user to the box at fault.
    void refuseSave(const EntryRefusal &refusal);
    // The text box that shows a field, or null for fields kept in the editor state.
    QLineEdit *boxOf(const savestate::Field &field) const;
    // The editor-state byte of a code or flag field, or null for other fields.
    quint8 *stateByteOf(const savestate::Field &field);

    // Flag editing.
    void SSTab1_Click(int PreviousTab);
    void chkItem_Click(int Index);
    void chkItem1_Click(int Index);
    void chkMagic_Click(int Index);
    void chkMagic1_Click(int Index);
    // Runs a grant once a save state was chosen, then confirms it.
    void grant(const std::function<void()> &give);
    void cmdWeapons_Click();
    void cmdArmor_Click();
    void cmdMagic1_Click();
    void cmdMagic2_Click();
    void cmdSpecial_Click();

    // About window and exit.
    void mnuAbout_Click();
    void mnuExit_Click();

    EditorState state_;
    std::unique_ptr<DialogSeam> dialogs_;
    QPointer<frmAbout> about_;

    QAction *mnuFileLoad = nullptr;
    QAction *mnuSave = nullptr;
    QAction *mnuExit = nullptr;
    QAction *mnuAbout = nullptr;

    TabControl *SSTab1 = nullptr;
    QPushButton *cmdSave = nullptr;

    QLineEdit *txtMoney = nullptr;
    QLineEdit *txtExp = nullptr;
    std::array<QLineEdit *, 4> txtHP{};
    std::array<QLineEdit *, 6> txtMP{};
    std::array<QLineEdit *, 11> txtStat{};
    std::array<QLineEdit *, 4> txtQty{};
    std::array<QComboBox *, 2> cboWeapon{};
    std::array<QComboBox *, 4> cboItem{};

    std::array<QCheckBox *, 8> chkItem{};
    std::array<QCheckBox *, 8> chkItem1{};
    std::array<QCheckBox *, 12> chkMagic{};
    std::array<QCheckBox *, 12> chkMagic1{};

    QPushButton *cmdWeapons = nullptr;
    QPushButton *cmdArmor = nullptr;
    QPushButton *cmdSpecial = nullptr;
    QPushButton *cmdMagic1 = nullptr;
    QPushButton *cmdMagic2 = nullptr;
};
