#pragma once
// The fields' bytes: each field little-endian at its WRAM offset, `width`
// bytes wide. The one place that turns bytes into raw field values and raw
// values into the numbers the editor shows, and back.

#include "fields/field_map.h"

#include <QByteArray>

namespace fields {

// Stored value to the number the editor shows (money signed, attack + 20).
qint64 shownValue(const Field &field, quint32 stored);
// Shown number to the stored value: the low `width` bytes; attack is shown - 20, modulo 256.
quint32 storedValue(const Field &field, qint64 shown);


// The fields of a run of WRAM bytes whose first byte is WRAM offset `start`.
FieldValues fieldsAt(const char *bytes, int start);
// Lays the fields into such a run; the bytes between them stay.
void putFieldsAt(char *bytes, int start, const FieldValues &values);

// The fields of an image that holds WRAM from `wramOffset` on (by default a
// ZSNES save state at least kMinimumFileSize long).
FieldValues fieldsFromBytes(const QByteArray &bytes, qint64 wramOffset = kZsnesWramOffset);
// Lays the fields into such an image.
void putFields(QByteArray &bytes, const FieldValues &values, qint64 wramOffset = kZsnesWramOffset);

} // namespace fields
