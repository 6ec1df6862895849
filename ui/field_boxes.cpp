#include "ui/field_boxes.h"

#include "fields/entry_checks.h"
#include "ui/elements.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

QLineEdit *FieldBoxes::addBox(QWidget *page, const QString &name, std::size_t field, const QString &text)
{
    const fields::Field &f = fields::kFields[field];
    // Saving reads these words as "keep the stored value".
    auto *box = new QLineEdit(f.input == fields::Input::UnshownNumber ? QString::fromLatin1(editing::kEnterAmount)
                                                                         : text,
                              page);
    box->setObjectName(name);
    box->setToolTip(fields::boxToolTip(f));
    boxes_[field] = box;
    return box;
}

QComboBox *FieldBoxes::addList(QWidget *page, const QString &name, std::size_t field)
{
    auto *list = new QComboBox(page);
    list->setObjectName(name);
    // Typing a name that is not in the list must neither add it nor reorder
    // the entries, whose indexes stand for codes.
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    list->addItems(editing::listEntries(fields::kFields[field]));
    // An editable list selects its first entry as soon as it has one; the
    // lists start empty until a save state names their entries.
    list->setCurrentIndex(-1);
    list->clearEditText();
    lists_[field] = list;
    return list;
}

QCheckBox *FieldBoxes::addFlag(QWidget *page, const QString &name, std::size_t field, quint8 bit,
                               const char *caption)
{
    QCheckBox *box = newCheckBox(page, name, caption);
    flags_.push_back({box, field, bit});
    return box;
}

void FieldBoxes::takeFlag(const QCheckBox *box, editing::SaveStateEdit &edit) const
{
    const auto flag = std::find_if(flags_.begin(), flags_.end(), [box](const FlagBit &f) { return f.box == box; });
    Q_ASSERT(flag != flags_.end());
    edit.setBit(flag->field, flag->bit, box->isChecked());
}

QWidget *FieldBoxes::boxOf(std::size_t field) const
{
    if (boxes_[field])
        return boxes_[field];
    return lists_[field];
}

void FieldBoxes::showLoaded(const editing::SaveStateEdit &edit)
{
    for (std::size_t i = 0; i < fields::kFieldCount; ++i) {
        if (QLineEdit *box = boxes_[i]) {
            if (const std::optional<QString> text = edit.loadedText(i))
                box->setText(*text);
        }
        // A code outside its table clears the list, so that it never shows a
        // name left over from an earlier file and a save writes back the code read.
        if (QComboBox *list = lists_[i])
            list->setCurrentIndex(edit.listIndex(i).value_or(-1));
    }
}

void FieldBoxes::choose(std::size_t field, int listIndex)
{
    lists_[field]->setCurrentIndex(listIndex);
}

editing::Entries FieldBoxes::entries() const
{
    editing::Entries entries;
    for (std::size_t i = 0; i < fields::kFieldCount; ++i) {
        if (const QLineEdit *box = boxes_[i]) {
            // A line edit keeps only the first maxLength characters of a
            // longer text, so a text that reached the limit may be cut.
            entries[i] = {box->text(), box->text().size() >= box->maxLength()};
        } else if (const QComboBox *list = lists_[i]) {
            entries[i] = {list->currentText(), false};
        }
    }
    return entries;
}
