// File > Load, the Save button and File > Save: moving the mapped fields
// between the save-state file and the window.

#include "ui/main_window.h"

#include "savestate/entry_checks.h"
#include "savestate/field_map.h"
#include "savestate/save_state_file.h"
#include "ui/dialog_seam.h"
#include "ui/messages.h"

#include <QComboBox>
#include <QLineEdit>

#include <optional>

using savestate::Field;
using savestate::Owner;

namespace {

const QString kSaved = QStringLiteral("Saved, Happy Gaming!");
// The experience box shows this until the user types a value of their own.
const QString kEnterAmount = QStringLiteral("Enter amount");

std::size_t fieldIndex(const Field &field)
{
    return static_cast<std::size_t>(&field - savestate::kFields.data());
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
        if (const auto code = savestate::weaponCodeOf(cboWeapon[i]->currentText()))
            state_.WeaponCode[i] = *code;
    }
    for (std::size_t i = 0; i < cboItem.size(); ++i) {
        if (const auto code = savestate::itemCodeOf(cboItem[i]->currentText()))
            state_.ItemCode[i] = *code;
    }
    state_.Money = txtMoney->text();

    // The shown value of every box field, filled as its check passes.
    std::array<qint64, savestate::kFieldCount> shown{};
    const auto accept = [this, &shown](const Field &field, const QString &text) {
        const savestate::EntryCheck check = savestate::checkEntry(field, text);
        if (!check.accepted()) {
            dialogs_->showMessage(check.refusal);
            return false;
        }
        shown[fieldIndex(field)] = check.value;
        return true;
    };

    if (!accept(savestate::fieldOf(Owner::txtMoney, 0), state_.Money))
        return;

    const Field &experience = savestate::fieldOf(Owner::Experience, 0);
    const QString typed = txtExp->text();
    const bool hasTyped = !typed.isEmpty() && typed != kEnterAmount;
    if (!accept(experience, hasTyped ? typed : QString::number(state_.Experience)))
        return;
    state_.Experience = static_cast<qint32>(shown[fieldIndex(experience)]);

    // Group by group in this order; within a group the lowest index decides.
    const auto acceptAll = [&accept](Owner group, const auto &boxes) {
        for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
            if (!accept(savestate::fieldOf(group, i), boxes[i]->text()))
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
