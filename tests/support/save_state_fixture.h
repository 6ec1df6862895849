#pragma once
// Save-state files made by the tests themselves: seeded random bytes the size
// of a real save state, so that any stray write shows in a byte compare.

#include "fields/field_map.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace fixture {

inline constexpr int kSaveStateSize = 272 * 1024;

QByteArray randomBytes(int size = kSaveStateSize, quint32 seed = 1);
// Random bytes in which every field shown in a box holds a value that saving
// accepts, so a save without edits can succeed. Code and flag bytes stay random.
QByteArray validSaveState(quint32 seed = 1);
// Writes the file and returns its path; fails the process loudly if it cannot.
QString writeFile(const QString &dir, const QString &name, const QByteArray &bytes);
QByteArray readFile(const QString &path);
// A path as the editor's messages quote it.
QString quoted(const QString &path);
// Where two file images first differ, in words; empty when they are equal.
QString firstDifference(const QByteArray &actual, const QByteArray &expected);

// Little-endian helpers for building and checking images.
void putLE(QByteArray &bytes, int offset, int width, quint32 value);
quint32 getLE(const QByteArray &bytes, int offset, int width);

// The image with every field's bytes taken from `source`.
QByteArray withFieldsOf(QByteArray image, const QByteArray &source);
// The raw value of every field of an image, in kFields order.
fields::FieldValues valuesIn(const QByteArray &image);

} // namespace fixture
