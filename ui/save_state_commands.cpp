// File > Load, the Save button and File > Save: moving the mapped fields
// between the save-state file and the window.

#include "ui/main_window.h"

#include "savestate/entry_checks.h"
#include "savestate/field_map.h"
#include "savestate/number_entry.h"
#include "savestate/save_state_file.h"
#include "ui/dialog_seam.h"
#include "ui/messages.h"
#include "ui/tab_control.h"

#include <QComboBox>
#include <QLineEdit>

#include <limits>
#include <optional>

using savestate::Field;
using savestate::Owner;

namespace {

const QString kSaved = QStringLiteral("Saved, Happy Gaming!");
// The experience box shows this until the user types a value of their own.
const QString kEnterAmount = QStringLiteral("Enter amount");

// General, Player 1, Player 2 and Items hold every box; the pages after
// them ask before they show, so a refusal never brings them forward.
constexpr int kLastBoxPage = 3;

std::size_t fieldIndex(const Field &field)
{
    return static_cast<std::size_t>(&field - savestate::kFields.data());
}

// A line edit keeps only the first maxLength characters of a longer text, so
// a text that reached the limit may be cut: no number is read from it.
bool reachedLengthLimit(const QLineEdit *box)
{
    return box->text().size() >= box->maxLength();
}

// To the nearest 32-bit integer, a half going to the even neighbour; values
// beyond the range stay beyond the bound instead of wrapping below it.
qint32 toInt32(double number)
{
    const double rounded = savestate::roundHalfEven(number);
    if (rounded >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (rounded <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(rounded);
}

} // namespace

QLineEdit *frmThalorim::boxOf(const Field &field) const
{
    switch (field.owner) {
    case Owner::txtMoney: return txtMoney;
    case Owner::txtHP: return txtHP[field.index];
    case Owner::txtMP: return txtMP[field.index];
    case Owner::txtStat: return txtStat[field.index];
    case Owner::txtQty: return txtQty[field.index];
    default: return nullptr;
    }
}

quint8 *frmThalorim::stateByteOf(const Field &field)
{
    switch (field.owner) {
    case Owner::WeaponCode: return &state_.WeaponCode[field.index];
    case Owner::ItemCode: return &state_.ItemCode[field.index];
    case Owner::SpecialItemFlags: return &state_.SpecialItemFlags[field.index];
    case Owner::SpellFlags: return &state_.SpellFlags[field.index];
    case Owner::WeaponFlags: return &state_.WeaponFlags[field.index];
    case Owner::ArmorFlags: return &state_.ArmorFlags[field.index];
    default: return nullptr;
    }
}

void frmThalorim::mnuFileLoad_Click()
{
    const std::optional<QString> chosen = dialogs_->chooseFileToOpen();
    if (!chosen || chosen->isEmpty()) {
        // Cancelling after a load must not read the file again over unsaved edits.
        if (state_.SaveStatePath.isEmpty())
            dialogs_->showMessage(QString::fromLatin1(kPleaseLoadFile));
        return;
    }
    loadChosenFile(*chosen);
}

void frmThalorim::loadChosenFile(const QString &path)
{
    // A file that cannot be loaded leaves the window describing the previous one.
    if (LoadSaveState(path))
        state_.SaveStatePath = path;
}

bool frmThalorim::LoadSaveState(const QString &path)
{
    const savestate::ReadResult read = savestate::readFields(path);
    if (!read.ok()) {
        dialogs_->showMessage(read.error);
        return false;
    }

    for (const Field &field : savestate::kFields) {
        const quint32 stored = read.values[fieldIndex(field)];
        if (QLineEdit *box = boxOf(field))
            box->setText(QString::number(savestate::shownValue(field, stored)));
        else if (quint8 *byte = stateByteOf(field))
            *byte = static_cast<quint8>(stored);
        else if (field.owner == Owner::Experience)
            state_.Experience = static_cast<qint32>(stored);  // the entry box never shows it
    }

    SelectWeaponEntries();
    return true;
}

// A code outside its table clears the list, so that it never shows a name
// left over from an earlier file and a save writes back the code read.
void frmThalorim::SelectWeaponEntries()
{
    for (std::size_t i = 0; i < cboWeapon.size(); ++i)
        cboWeapon[i]->setCurrentIndex(savestate::weaponListIndex(state_.WeaponCode[i]).value_or(-1));
    SelectItemEntries();
}

void frmThalorim::SelectItemEntries()
{
    for (std::size_t i = 0; i < cboItem.size(); ++i)
        cboItem[i]->setCurrentIndex(savestate::itemListIndex(state_.ItemCode[i]).value_or(-1));
}

void frmThalorim::cmdSave_Click()
{
    if (state_.SaveStatePath.isEmpty()) {
        dialogs_->showMessage(QString::fromLatin1(kPleaseLoadFile));
        return;
    }
    WriteSaveState(state_.SaveStatePath);
}

void frmThalorim::mnuSave_Click()
{
    cmdSave_Click();
}

void frmThalorim::WriteSaveState(const QString &path)
{
    // Open and locked from here to the end of the save, so that the bytes
    // between the fields are taken as they are when the fields are written.
    savestate::SaveTarget target(path);
    if (!target.refusal().isEmpty()) {
        dialogs_->showMessage(target.refusal());
        return;
    }

    for (std::size_t i = 0; i < cboWeapon.size(); ++i) {
        if (!commitListText(cboWeapon[i], savestate::fieldOf(Owner::WeaponCode, int(i))))
            return;
        if (const auto code = savestate::weaponCodeOf(cboWeapon[i]->currentText()))
            state_.WeaponCode[i] = *code;
    }
    for (std::size_t i = 0; i < cboItem.size(); ++i) {
        if (!commitListText(cboItem[i], savestate::fieldOf(Owner::ItemCode, int(i))))
            return;
        if (const auto code = savestate::itemCodeOf(cboItem[i]->currentText()))
            state_.ItemCode[i] = *code;
    }
    state_.Money = txtMoney->text();

    // The shown value of every box field, filled as its check passes.
    std::array<qint64, savestate::kFieldCount> shown{};
    const auto accept = [this, &shown](const Field &field, QLineEdit *box, const QString &text) {
        savestate::EntryCheck check;
        if (reachedLengthLimit(box))
            check.refusal = savestate::notANumberMessage(field);
        else
            check = savestate::checkEntry(field, text);
        if (!check.accepted()) {
            refuseSave(check.refusal, box);
            return false;
        }
        shown[fieldIndex(field)] = check.value;
        return true;
    };

    if (!accept(savestate::fieldOf(Owner::txtMoney, 0), txtMoney, state_.Money))
        return;

    // A typed experience is taken before its check and stays taken when a
    // check refuses it, so clearing the box cannot slip past a refused value.
    const Field &experience = savestate::fieldOf(Owner::Experience, 0);
    const QString typed = txtExp->text();
    if (!typed.isEmpty() && typed != kEnterAmount) {
        const std::optional<double> number =
            reachedLengthLimit(txtExp) ? std::nullopt : savestate::readNumber(typed);
        if (!number) {
            refuseSave(savestate::notANumberMessage(experience), txtExp);
            return;
        }
        state_.Experience = toInt32(*number);
    }
    if (!accept(experience, txtExp, QString::number(state_.Experience)))
        return;

    // Group by group in this order; within a group the lowest index decides.
    const auto acceptAll = [&accept](Owner group, const auto &boxes) {
        for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
            if (!accept(savestate::fieldOf(group, i), boxes[i], boxes[i]->text()))
                return false;
        }
        return true;
    };
    if (!acceptAll(Owner::txtQty, txtQty) || !acceptAll(Owner::txtHP, txtHP)
        || !acceptAll(Owner::txtMP, txtMP) || !acceptAll(Owner::txtStat, txtStat))
        return;

    savestate::FieldValues values{};
    for (const Field &field : savestate::kFields) {
        const std::size_t i = fieldIndex(field);
        if (const quint8 *byte = stateByteOf(field))
            values[i] = *byte;
        else
            values[i] = savestate::storedValue(field, shown[i]);
    }

    if (const QString failure = target.write(values); !failure.isEmpty()) {
        dialogs_->showMessage(failure);
        return;
    }
    dialogs_->showMessage(kSaved, QString::fromLatin1(kApplicationTitle), DialogSeam::Icon::Exclamation);
}

bool frmThalorim::commitListText(QComboBox *list, const Field &field)
{
    // The list's own matching runs only when it loses the focus; doing it here
    // gives every way of saving the same outcome.
    const savestate::ListCheck check = savestate::checkListText(field, list->currentText());
    if (!check.accepted()) {
        refuseSave(check.refusal, list);
        return false;
    }
    if (check.index)
        list->setCurrentIndex(*check.index);
    return true;
}

void frmThalorim::refuseSave(const QString &message, QWidget *box)
{
    dialogs_->showMessage(message);

    // After OK, take the user to the box at fault with its text selected, so
    // that typing replaces it. Only the pages without a prompt come forward.
    for (int page = 0; page <= kLastBoxPage; ++page) {
        if (!SSTab1->page(page)->isAncestorOf(box))
            continue;
        SSTab1->setCurrentIndex(page);
        box->setFocus(Qt::OtherFocusReason);
        auto *list = qobject_cast<QComboBox *>(box);
        if (QLineEdit *edit = list ? list->lineEdit() : qobject_cast<QLineEdit *>(box))
            edit->selectAll();
        return;
    }
}
