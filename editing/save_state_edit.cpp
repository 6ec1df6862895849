#include "editing/save_state_edit.h"

#include "fields/entry_checks.h"
#include "fields/field_codec.h"
#include "file/save_state_file.h"

#include <limits>

using namespace fields;
using namespace file;

namespace editing {

namespace {

quint8 codeAt(const Field &field, int listIndex)
{
    return field.owner == Owner::Weapon ? kWeapons[std::size_t(listIndex)].code
                                            : kItems[std::size_t(listIndex)].code;
}

// To the nearest 32-bit integer, a half going to the even neighbour; values
// beyond the range stay beyond the bound instead of wrapping below it.
qint32 toInt32(double number)
{
    const double rounded = roundHalfEven(number);
    if (rounded >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (rounded <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(rounded);
}

// The fields of one group of kEntryOrder, lowest index first.
std::vector<std::size_t> fieldsOf(Owner owner)
{
    std::vector<std::size_t> fields;
    for (int index = 0;; ++index) {
        bool found = false;
        for (const Field &f : kFields) {
            if (f.owner == owner && f.index == index) {
                fields.push_back(fieldIndex(f));
                found = true;
            }
        }
        if (!found)
            return fields;
    }
}

} // namespace

QStringList listEntries(const Field &field)
{
    QStringList names;
    if (field.owner == Owner::Weapon) {
        for (const NamedCode &weapon : kWeapons)
            names << QString::fromLatin1(weapon.name);
    } else if (field.owner == Owner::Item) {
        for (const NamedCode &item : kItems)
            names << QString::fromLatin1(item.name);
    }
    return names;
}

QString SaveStateEdit::load(const QString &path, const std::optional<StoredState> &state)
{
    const ReadResult read = readFields(path, state);
    loadNotice_ = read.notice;
    choices_ = read.choices;
    if (!read.ok())
        return read.error;
    values_ = read.values;
    path_ = path;
    state_ = read.state;
    return {};
}

void SaveStateEdit::setBit(std::size_t field, quint8 bit, bool on)
{
    values_[field] = on ? values_[field] | bit : values_[field] & ~quint32(bit);
}

void SaveStateEdit::fill(Owner owner, quint8 value)
{
    for (const Field &f : kFields) {
        if (f.owner == owner)
            values_[fieldIndex(f)] = value;
    }
}

std::optional<QString> SaveStateEdit::loadedText(std::size_t field) const
{
    const Field &f = kFields[field];
    if (f.input != Input::Number)
        return std::nullopt;
    return QString::number(shownValue(f, values_[field]));
}

std::optional<int> SaveStateEdit::listIndex(std::size_t field) const
{
    const Field &f = kFields[field];
    return f.owner == Owner::Weapon ? weaponListIndex(values_[field]) : itemListIndex(values_[field]);
}

SaveOutcome SaveStateEdit::save(const Entries &entries)
{
    SaveOutcome outcome;
    // Open and locked from here to the end of the write, so that the bytes
    // between the fields are taken as they are when the fields are written.
    SaveTarget target(path_, state_);
    outcome.notice = target.notice();
    if (!target.refusal().isEmpty()) {
        outcome.kind = SaveOutcome::Kind::FileRefused;
        outcome.message = target.refusal();
        return outcome;
    }

    FieldValues values{};
    if (const std::optional<Refusal> refusal = takeEntries(entries, values, outcome)) {
        // Returning closes the file: no other program waits on it while the user reads why.
        outcome.kind = SaveOutcome::Kind::EntryRefused;
        outcome.message = refusal->message;
        outcome.field = refusal->field;
        return outcome;
    }

    if (QString failure = target.write(values); !failure.isEmpty()) {
        outcome.kind = SaveOutcome::Kind::WriteFailed;
        outcome.message = failure;
        return outcome;
    }
    values_ = values;
    state_ = target.state();
    return outcome;
}

std::optional<SaveStateEdit::Refusal> SaveStateEdit::takeEntries(const Entries &entries, FieldValues &values,
                                                                 SaveOutcome &outcome)
{
    // The shown value of every box field, filled as its check passes.
    std::array<qint64, kFieldCount> shown{};

    for (const Owner group : kEntryOrder) {
        for (const std::size_t i : fieldsOf(group)) {
            const Field &field = kFields[i];
            const Entry &entry = entries[i];

            if (field.input == Input::Choice) {
                const ListCheck check = checkListText(field, entry.text);
                if (!check.accepted())
                    return Refusal{check.refusal, i};
                if (check.index) {
                    values_[i] = codeAt(field, *check.index);
                    outcome.chosenEntries.emplace_back(i, *check.index);
                }
                continue;
            }

            QString text = entry.text;
            if (field.input == Input::UnshownNumber) {
                // A typed number that no load shows is taken before its check
                // and stays taken when a check refuses it, so clearing the box
                // cannot slip past a refused value.
                if (!text.isEmpty() && text != QLatin1String(kEnterAmount)) {
                    const std::optional<double> number = entry.cut ? std::nullopt : readNumber(text);
                    if (!number)
                        return Refusal{notANumberMessage(field), i};
                    values_[i] = quint32(toInt32(*number));
                }
                text = QString::number(qint32(values_[i]));
            }

            const EntryCheck check = entry.cut ? EntryCheck{0, notANumberMessage(field)} : checkEntry(field, text);
            if (!check.accepted())
                return Refusal{check.refusal, i};
            shown[i] = check.value;
        }
    }

    for (const Field &field : kFields) {
        const std::size_t i = fieldIndex(field);
        values[i] = hasBox(field) ? storedValue(field, shown[i]) : values_[i];
    }
    return std::nullopt;
}

} // namespace editing
