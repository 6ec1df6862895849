/*
 * Finds rows of kFields by owner and index, converts between stored and shown values, and looks up
 * weapons and items by code or name. shownValue and storedValue must change together, as each
 * undoes the other's encoding.
 */
#include "savestate/field_map.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace savestate {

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
    return fieldIndex(fieldOf(owner, index));
}

qint64 shownValue(const Field &field, quint32 stored)
{
    // Stored 0xFFFFFFFF shows as -1 under S32. Attack uses the low byte alone and adds 20, so 0 to
    // 255 show as 20 to 275.
    switch (field.encoding) {
    case Encoding::S32:
        return qint32(stored);
    case Encoding::Attack:
        return qint64(stored & 0xFFu) + 20;
    default:
        return stored;
    }
}

quint32 storedValue(const Field &field, qint64 shown)
{
    // Unsigned arithmetic wraps modulo 2^64, so its low bytes are the two's
    // complement bytes of any shown value, negative ones included.
    quint64 raw = quint64(shown);
    if (field.encoding == Encoding::Attack)
        raw -= 20;
    // The width test avoids a shift by 64 bits, which is undefined. A width of 1 gives the mask
    // 0xFF, so values out of range wrap instead of failing: a shown Attack of 19 would store 255.
    // Callers check the range first.
    const quint64 mask = field.width >= 8 ? ~quint64(0) : (quint64(1) << (8 * field.width)) - 1;
    return quint32(raw & mask);
}

namespace {

// Gives the position in the table, not the code; if a code occurred twice, the first entry would
// win.
template <std::size_t N>
std::optional<int> listIndexOf(const std::array<NamedCode, N> &table, quint32 code)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i].code == code)
            return int(i);
    }
    return std::nullopt;
}

// The name must match exactly, case and blanks included, unlike in checkListText, which ignores
// both.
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

} // namespace savestate
