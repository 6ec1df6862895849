#pragma once
// The fields' bytes: each field little-endian at its WRAM offset, `width`
// bytes wide. The one place that turns bytes into raw field values and back.

#include "savestate/field_map.h"

#include <QByteArray>

namespace savestate {

// The fields of a run of WRAM bytes whose first byte is WRAM offset `start`.
FieldValues fieldsAt(const char *bytes, int start);
// Lays the fields into such a run; the bytes between them stay.
void putFieldsAt(char *bytes, int start, const FieldValues &values);

// The fields of an image that holds WRAM from `wramOffset` on (by default a
// ZSNES save state at least kMinimumFileSize long).
FieldValues fieldsFromBytes(const QByteArray &bytes, qint64 wramOffset = kZsnesWramOffset);
// Lays the fields into such an image.
void putFields(QByteArray &bytes, const FieldValues &values, qint64 wramOffset = kZsnesWramOffset);

} // namespace savestate
