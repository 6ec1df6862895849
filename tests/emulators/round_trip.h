#pragma once
// What every real-emulator round trip shares: the values the test ROM's
// pattern puts in the fields, the values a save puts instead, and the check
// that the library loaded the pattern.

#include "fields/field_map.h"
#include "file/save_state_file.h"

#include <QByteArray>
#include <QString>

namespace round_trip {

QByteArray readAll(const QString &path);
// The value the test ROM writes into `field`.
quint32 patternValue(const fields::Field &field);
// The bytes the test ROM writes from the first field on.
QByteArray patternBytes();
// Whether a field holds WRAM byte `at`; the run the fields span has gaps.
bool inField(qsizetype at);
// Every bit flipped: differs from the pattern in every byte.
fields::FieldValues flippedValues(const fields::FieldValues &values);
// Why `read` is not the pattern the ROM wrote, naming the emulator; empty where it is.
QString notThePattern(const file::ReadResult &read, const QString &emulator);
// The kind of file other than a save state that `bytes` are taken for by the
// table, and by libmagic where no format knows their header (a game image,
// text...); empty where none, as it must be for every state an emulator makes.
QString otherKindOf(const QByteArray &bytes);

} // namespace round_trip
