#include "savestate/entry_checks.h"

#include "savestate/number_entry.h"
#include "savestate/refusals.h"

#include <QLocale>

namespace savestate {

namespace {

// Bounds are grouped as an English reader writes them: "9,999,999".
QString grouped(qint64 value)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(value);
}

} // namespace

bool hasBox(Owner owner)
{
    switch (owner) {
    case Owner::Money:
    case Owner::Experience:
    case Owner::HitPoints:
    case Owner::MagicPoints:
    case Owner::Stat:
    case Owner::Quantity:
        return true;
    default:
        return false;
    }
}

QString boxName(const Field &field)
{
    return QString::fromLatin1(field.boxName ? field.boxName : field.name);
}

QString boxToolTip(const Field &field)
{
    return QStringLiteral("%1 max").arg(grouped(field.max));
}

QString notANumberMessage(const Field &field)
{
    return QString::fromLatin1(refusals::kNotANumber).arg(boxName(field));
}

EntryCheck checkEntry(const Field &field, const QString &text)
{
    EntryCheck check;
    Q_ASSERT(hasBox(field.owner));
    if (!hasBox(field.owner))
        return check;

    const std::optional<double> number = readNumber(text);
    if (!number) {
        check.refusal = notANumberMessage(field);
        return check;
    }
    const double rounded = roundHalfEven(*number);

    // Experience has always been made a whole number before its check; the
    // other boxes are checked as typed. All comparisons stay in double so
    // that no value overflows an integer before it is known to fit.
    const double checked = field.owner == Owner::Experience ? rounded : *number;
    if (checked > double(field.max)) {
        // A row without a wording of its own still refuses, naming its box.
        check.refusal = field.overBound ? QString::fromLatin1(field.overBound)
                                        : QString::fromLatin1(refusals::kAbove).arg(boxName(field), grouped(field.max));
        return check;
    }
    if (rounded < double(field.min)) {
        check.refusal = QString::fromLatin1(refusals::kBelow).arg(boxName(field), grouped(field.min));
        return check;
    }
    check.value = qint64(rounded);
    return check;
}

ListCheck checkListText(const Field &field, const QString &text)
{
    ListCheck check;
    Q_ASSERT(field.owner == Owner::Weapon || field.owner == Owner::Item);
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return check;

    // Case is ignored as the list itself ignores it when it loses the focus,
    // so that the outcome never depends on where the focus was.
    const auto find = [&typed](const auto &table) -> std::optional<int> {
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (typed.compare(QLatin1String(table[i].name), Qt::CaseInsensitive) == 0)
                return int(i);
        }
        return std::nullopt;
    };
    check.index = field.owner == Owner::Weapon ? find(kWeapons) : find(kItems);
    if (!check.index)
        check.refusal = QString::fromLatin1(refusals::kNotInList).arg(boxName(field));
    return check;
}

} // namespace savestate
