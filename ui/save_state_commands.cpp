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
    // Open and locked from here to the end of the write, so that the bytes
    // between the fields are taken as they are when the fields are written.
    std::optional<savestate::SaveTarget> target(std::in_place, path);
    if (const QString refusal = target->refusal(); !refusal.isEmpty()) {
        dialogs_->showMessage(refusal);
        return;
    }

    savestate::FieldValues values{};
    if (const std::optional<EntryRefusal> refusal = takeEntries(values)) {
        // No other program waits on the file while the user reads why.
        target.reset();
        refuseSave(*refusal);
        return;
    }

    if (const QString failure = target->write(values); !failure.isEmpty()) {
        dialogs_->showMessage(failure);
        return;
    }
    dialogs_->showMessage(kSaved, QString::fromLatin1(kApplicationTitle), DialogSeam::Icon::Exclamation);
}

std::optional<frmThalorim::EntryRefusal> frmThalorim::takeEntries(savestate::FieldValues &values)
{
    for (std::size_t i = 0; i < cboWeapon.size(); ++i) {
        if (auto refusal = commitListText(cboWeapon[i], savestate::fieldOf(Owner::WeaponCode, int(i))))
            return refusal;
        if (const auto code = savestate::weaponCodeOf(cboWeapon[i]->currentText()))
            state_.WeaponCode[i] = *code;
    }
    for (std::size_t i = 0; i < cboItem.size(); ++i) {
        if (auto refusal = commitListText(cboItem[i], savestate::fieldOf(Owner::ItemCode, int(i))))
            return refusal;
        if (const auto code = savestate::itemCodeOf(cboItem[i]->currentText()))
            state_.ItemCode[i] = *code;
    }
    state_.Money = txtMoney->text();

    // The shown value of every box field, filled as its check passes.
    std::array<qint64, savestate::kFieldCount> shown{};
    const auto check = [&shown](const Field &field, QLineEdit *box, const QString &text) -> std::optional<EntryRefusal> {
        savestate::EntryCheck entry;
        if (reachedLengthLimit(box))
            entry.refusal = savestate::notANumberMessage(field);
        else
            entry = savestate::checkEntry(field, text);
        if (!entry.accepted())
            return EntryRefusal{entry.refusal, box};
        shown[fieldIndex(field)] = entry.value;
        return std::nullopt;
    };

    if (auto refusal = check(savestate::fieldOf(Owner::txtMoney, 0), txtMoney, state_.Money))
        return refusal;

    // A typed experience is taken before its check and stays taken when a
    // check refuses it, so clearing the box cannot slip past a refused value.
    const Field &experience = savestate::fieldOf(Owner::Experience, 0);
    const QString typed = txtExp->text();
    if (!typed.isEmpty() && typed != kEnterAmount) {
        const std::optional<double> number =
            reachedLengthLimit(txtExp) ? std::nullopt : savestate::readNumber(typed);
        if (!number)
            return EntryRefusal{savestate::notANumberMessage(experience), txtExp};
        state_.Experience = toInt32(*number);
    }
    if (auto refusal = check(experience, txtExp, QString::number(state_.Experience)))
        return refusal;

    // Group by group in this order; within a group the lowest index decides.
    const auto checkAll = [&check](Owner group, const auto &boxes) -> std::optional<EntryRefusal> {
        for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
            if (auto refusal = check(savestate::fieldOf(group, i), boxes[i], boxes[i]->text()))
                return refusal;
        }
        return std::nullopt;
    };
    if (auto refusal = checkAll(Owner::txtQty, txtQty))
        return refusal;
    if (auto refusal = checkAll(Owner::txtHP, txtHP))
        return refusal;
    if (auto refusal = checkAll(Owner::txtMP, txtMP))
        return refusal;
    if (auto refusal = checkAll(Owner::txtStat, txtStat))
        return refusal;

    for (const Field &field : savestate::kFields) {
        const std::size_t i = fieldIndex(field);
        if (const quint8 *byte = stateByteOf(field))
            values[i] = *byte;
        else
            values[i] = savestate::storedValue(field, shown[i]);
    }
    return std::nullopt;
}

std::optional<frmThalorim::EntryRefusal> frmThalorim::commitListText(QComboBox *list, const Field &field)
{
    // The list's own matching runs only when it loses the focus; doing it here
    // gives every way of saving the same outcome.
    const savestate::ListCheck check = savestate::checkListText(field, list->currentText());
    if (!check.accepted())
        return EntryRefusal{check.refusal, list};
    if (check.index)
        list->setCurrentIndex(*check.index);
    return std::nullopt;
}

void frmThalorim::refuseSave(const EntryRefusal &refusal)
{
    dialogs_->showMessage(refusal.message);

    // After OK, take the user to the box at fault with its text selected, so
    // that typing replaces it. Only the pages without a prompt come forward.
    for (int page = GeneralPage; page <= ItemsPage; ++page) {
        if (!SSTab1->page(page)->isAncestorOf(refusal.box))
            continue;
        SSTab1->setCurrentIndex(page);
        refusal.box->setFocus(Qt::OtherFocusReason);
        auto *list = qobject_cast<QComboBox *>(refusal.box);
        if (QLineEdit *edit = list ? list->lineEdit() : qobject_cast<QLineEdit *>(refusal.box))
            edit->selectAll();
        return;
    }
}
