/*
 * Searches the constant tables row by row: a field by owner and index, a list position by code, a
 * code by name. A missing field aborts the program, while an unknown code or name yields nothing
 * for the caller to handle.
 */
#include "fields/field_map.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace fields {

const Field &fieldOf(Owner owner, int index)
{
    for (const Field &f : kFields) {
        if (f.owner == owner && f.index == index)
            return f;
    }
    // Only a programming error can get here: every caller names a pair of the table.
    std::fprintf(stderr, "fieldOf: no field for owner %d, index %d\n", int(owner), index);
    std::abort();
}

std::size_t fieldIndexOf(Owner owner, int index)
{
    // Works because fieldOf returns a reference into kFields itself; fieldIndex subtracts
    // addresses, so a copied Field would break it.
    return fieldIndex(fieldOf(owner, index));
}

namespace {

template <std::size_t N>
std::optional<int> listIndexOf(const std::array<NamedCode, N> &table, quint32 code)
{
    // The position is the list index: weapon code 34 gives 2, and code 47 gives nothing.
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i].code == code)
            return int(i);
    }
    return std::nullopt;
}

template <std::size_t N>
std::optional<quint8> codeOf(const std::array<NamedCode, N> &table, const QString &text)
{
    for (const NamedCode &entry : table) {
        if (text == QLatin1String(entry.name))
            return entry.code;
    }
    return std::nullopt;
}

} // namespace

std::optional<int> weaponListIndex(quint32 code) { return listIndexOf(kWeapons, code); }
std::optional<int> itemListIndex(quint32 code) { return listIndexOf(kItems, code); }
std::optional<quint8> weaponCodeOf(const QString &text) { return codeOf(kWeapons, text); }
std::optional<quint8> itemCodeOf(const QString &text) { return codeOf(kItems, text); }

} // namespace fields
