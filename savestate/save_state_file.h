#pragma once
// Reading and writing the mapped fields of a save-state file. Only the bytes
// of kFields are ever changed; a save replaces the file all at once.

#include "savestate/field_map.h"

#include <QString>

class QByteArray;

namespace savestate {

struct ReadResult {
    FieldValues values{};
    QString error;  // a message for the user, naming the file; empty on success
    bool ok() const { return error.isEmpty(); }
};

// Reads every field of a complete save state.
ReadResult readFields(const QString &path);

// Whether a save into `path` could go ahead: the file exists, is a file, can
// be read and written and is long enough. Returns the message that refuses
// it, or an empty string.
QString checkSaveTarget(const QString &path);

// Puts the fields into the file as it is now and replaces it atomically,
// keeping its length, every other byte and its permissions. Returns the
// message that reports a failure, or an empty string once the new content is
// committed.
QString writeFields(const QString &path, const FieldValues &values);

// The fields of a file image at least kMinimumFileSize long.
FieldValues fieldsFromBytes(const QByteArray &bytes);
// Lays the fields into a file image at least kMinimumFileSize long.
void putFields(QByteArray &bytes, const FieldValues &values);

} // namespace savestate
