#include "savestate/entry_checks.h"

#include "savestate/number_entry.h"

#include <QLocale>
#include <QStringList>

namespace savestate {

namespace {

// One message per group of boxes, as the save has always worded them.
QString overBoundMessage(Owner owner)
{
    switch (owner) {
    case Owner::txtMoney:
        return QStringLiteral("Please set Money to 9,999,999 or below");
    case Owner::Experience:
        return QStringLiteral("Please set EXP to 9,999,999 or below");
    case Owner::txtQty:
        return QStringLiteral("Please set all items to 99 or below");
    case Owner::txtHP:
        return QStringLiteral("Please set all HP and Max HP to 65535 or below");
    case Owner::txtMP:
        return QStringLiteral("Please set all MP to 99 or below");
    case Owner::txtStat:
        return QStringLiteral("Please set all stats to 255 or below");
    default:
        return {};
    }
}

QString player(int number) { return QStringLiteral("Player %1 ").arg(number); }

QString nameAt(const QStringList &names, int index)
{
    return index >= 0 && index < names.size() ? names[index] : QString();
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
    static const QStringList magic{QStringLiteral("White Magic Points"), QStringLiteral("Black Magic Points"),
                                   QStringLiteral("Wizard Magic Points")};
    // Player 1 has no attack box: its stats start at defense.
    static const QStringList stats{QStringLiteral("Attack"), QStringLiteral("Defense"), QStringLiteral("Speed"),
                                   QStringLiteral("Magic"),  QStringLiteral("Accuracy"), QStringLiteral("Evade")};
    const int i = field.index;
    switch (field.owner) {
    case Owner::txtMoney:
        return QStringLiteral("Money");
    case Owner::Experience:
        return QStringLiteral("EXP");
    case Owner::txtHP:
        return player(i / 2 + 1) + (i % 2 == 0 ? QStringLiteral("Hit Points") : QStringLiteral("Max Hit Points"));
    case Owner::txtMP:
        return player(i / 3 + 1) + nameAt(magic, i % 3);
    case Owner::txtStat:
        return i < 5 ? player(1) + nameAt(stats, i + 1) : player(2) + nameAt(stats, i - 5);
    case Owner::txtQty:
        return QStringLiteral("Item %1 Quantity").arg(i + 1);
    case Owner::WeaponCode:
        return player(i + 1) + QStringLiteral("Weapon");
    case Owner::ItemCode:
        return QStringLiteral("Item %1").arg(i + 1);
    default:
        return QString::fromLatin1(field.name);
    }
}

QString notANumberMessage(const Field &field)
{
    return QStringLiteral("Please enter a number for %1").arg(boxName(field));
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
        check.refusal = overBoundMessage(field.owner);
        return check;
    }
    if (rounded < double(field.min)) {
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        check.refusal = QStringLiteral("Please set %1 to %2 or above").arg(boxName(field), english.toString(field.min));
        return check;
    }
    check.value = qint64(rounded);
    return check;
}

ListCheck checkListText(const Field &field, const QString &text)
{
    ListCheck check;
    Q_ASSERT(field.owner == Owner::WeaponCode || field.owner == Owner::ItemCode);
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
    check.index = field.owner == Owner::WeaponCode ? find(kWeapons) : find(kItems);
    if (!check.index)
        check.refusal = QStringLiteral("Please choose %1 from the list").arg(boxName(field));
    return check;
}

} // namespace savestate
