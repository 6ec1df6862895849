#include "savestate/entry_checks.h"

#include "savestate/number_entry.h"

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
    case Owner::txtMoney:
    case Owner::Experience:
    case Owner::txtHP:
    case Owner::txtMP:
    case Owner::txtStat:
    case Owner::txtQty:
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

EntryCheck checkEntry(const Field &field, const QString &text)
{
    EntryCheck check;
    Q_ASSERT(hasBox(field.owner));
    if (!hasBox(field.owner))
        return check;

    const std::optional<double> number = readNumber(text);
    if (!number) {
        check.refusal = QStringLiteral("Please enter a number for %1").arg(boxName(field));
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
                                        : QStringLiteral("Please set %1 to %2 or below").arg(boxName(field), grouped(field.max));
        return check;
    }
    if (rounded < double(field.min)) {
        check.refusal = QStringLiteral("Please set %1 to %2 or above").arg(boxName(field), grouped(field.min));
        return check;
    }
    check.value = qint64(rounded);
    return check;
}

} // namespace savestate
