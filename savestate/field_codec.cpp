/*
 * Walks kFields to turn little-endian bytes into raw values and back, so entry i of a FieldValues
 * always belongs to kFields[i]. The image functions point at WRAM offset 0 and leave the work to
 * the run functions.
 */
#include "savestate/field_codec.h"

namespace savestate {

FieldValues fieldsAt(const char *bytes, int start)
{
    FieldValues values{};
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const Field &f = kFields[i];
        quint32 value = 0;
        // Bytes 34 12 of a two-byte field give 0x1234. Without the quint8 cast, a signed char from
        // 0x80 up would fill the higher bits with ones.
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

} // namespace savestate
