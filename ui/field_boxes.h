#pragma once
// The boxes and lists of every page, each bound where it is built to the
// field it shows. After a load they show what the editing model says; for a
// save they hand it what the user left in them.

#include "savestate/field_map.h"
#include "savestate/save_state_edit.h"

#include <array>

class QComboBox;
class QLineEdit;
class QWidget;

class FieldBoxes final {
public:
    // A text box for the field, its tool tip stating the bound that saving
    // checks. The box of a number that no load shows asks for one instead of
    // starting with `text`.
    QLineEdit *addBox(QWidget *page, const QString &name, std::size_t field, const QString &text = {});
    // An editable list of the entries of a code field's table, none chosen.
    QComboBox *addList(QWidget *page, const QString &name, std::size_t field);

    // Shows the values of a file just loaded.
    void showLoaded(const savestate::SaveStateEdit &edit);
    // Shows a list's entry.
    void choose(std::size_t field, int listIndex);
    savestate::Entries entries() const;

    // The box or list of a field, or null where no page shows it.
    QWidget *boxOf(std::size_t field) const;

private:
    std::array<QLineEdit *, savestate::kFieldCount> boxes_{};
    std::array<QComboBox *, savestate::kFieldCount> lists_{};
};
