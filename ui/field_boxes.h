#pragma once
// The boxes, lists and check boxes of every page, each bound where it is
// built to the field it shows. After a load the boxes and lists show what the
// editing model says; for a save they hand it what the user left in them. A
// check box owns one bit of a flag field and hands it to the model when asked.

#include "fields/field_map.h"
#include "editing/save_state_edit.h"

#include <array>
#include <vector>

class QCheckBox;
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
    // A check box that owns `bit` of a flag field; no load ever checks it.
    QCheckBox *addFlag(QWidget *page, const QString &name, std::size_t field, quint8 bit, const char *caption);

    // Shows the values of a file just loaded.
    void showLoaded(const editing::SaveStateEdit &edit);
    // Shows a list's entry.
    void choose(std::size_t field, int listIndex);
    editing::Entries entries() const;
    // Sets or clears the bit that a check box owns, as the box shows it now.
    // The bit is set outright, so a box whose state disagrees with its bit
    // (after a grant, a second Yes or a load) still changes only that bit.
    void takeFlag(const QCheckBox *box, editing::SaveStateEdit &edit) const;

    // The box or list of a field, or null where no page shows it.
    QWidget *boxOf(std::size_t field) const;

private:
    struct FlagBit {
        const QCheckBox *box;
        std::size_t field;
        quint8 bit;
    };

    std::array<QLineEdit *, fields::kFieldCount> boxes_{};
    std::array<QComboBox *, fields::kFieldCount> lists_{};
    std::vector<FlagBit> flags_;
};
