/*
 * Turns bytes into raw field values and back by walking kFields, and raw values into shown numbers
 * and back. The image functions step to where WRAM begins and pass start 0 to the run functions.
 * No range is checked here: a value too wide for its field loses its high bytes.
 */
#include "fields/field_codec.h"

namespace fields {

FieldValues fieldsAt(const char *bytes, int start)
{
    FieldValues values{};
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const Field &f = kFields[i];
        quint32 value = 0;
        // Lowest byte first: 0x10 then 0x27 in a two-byte field gives 0x2710, shown as 10,000.
        for (int b = 0; b < f.width; ++b)
            value |= quint32(quint8(bytes[f.offset - start + b])) << (8 * b);
        values[i] = value;
    }
    return values;
}

void putFieldsAt(char *bytes, int start, const FieldValues &values)
{
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const Field &f = kFields[i];
        for (int b = 0; b < f.width; ++b)
            bytes[f.offset - start + b] = char((values[i] >> (8 * b)) & 0xFFu);
    }
}

FieldValues fieldsFromBytes(const QByteArray &bytes, qint64 wramOffset)
{
    Q_ASSERT(wramOffset >= 0 && bytes.size() >= wramOffset + kRunStart + kRunLength);
    return fieldsAt(bytes.constData() + wramOffset, 0);
}

void putFields(QByteArray &bytes, const FieldValues &values, qint64 wramOffset)
{
    Q_ASSERT(wramOffset >= 0 && bytes.size() >= wramOffset + kRunStart + kRunLength);
    putFieldsAt(bytes.data() + wramOffset, 0, values);
}

qint64 shownValue(const Field &field, quint32 stored)
{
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
    // Shown 255 is stored as 235, and shown 20 as 0.
    if (field.encoding == Encoding::Attack)
        raw -= 20;
    // Shifting a 64-bit value by 64 is undefined, hence the separate case for width 8.
    const quint64 mask = field.width >= 8 ? ~quint64(0) : (quint64(1) << (8 * field.width)) - 1;
    return quint32(raw & mask);
}

} // namespace fields
