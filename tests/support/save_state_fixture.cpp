/*
 * Builds save-state images from seeded bytes, moves them to and from disk, and compares them.
 * Field access goes through getLE and putLE at the offsets that zsnesOffset gives for the entries
 * of kFields, so building, copying and reading fields agree on where each one lies. These two
 * helpers check no bounds: offset plus width must lie inside the image.
 */
#include "tests/support/save_state_fixture.h"

#include "fields/field_codec.h"
#include "fields/field_map.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <cstdio>
#include <random>

namespace fixture {

QByteArray randomBytes(int size, quint32 seed)
{
    // The standard fixes the sequence of mt19937, so a seed gives the same bytes with every
    // library.
    std::mt19937 gen(seed);
    QByteArray bytes(size, '\0');
    for (char &b : bytes)
        b = static_cast<char>(gen() & 0xFF);
    return bytes;
}

QByteArray validSaveState(quint32 seed)
{
    QByteArray bytes = randomBytes(kSaveStateSize, seed);
    for (const fields::Field &f : fields::kFields) {
        if (f.min >= f.max)
            continue;  // codes and flags: any value will do
        const qint64 span = f.max - f.min + 1;
        // Folds the random raw value into the field's range: with min 1 and max 99 the span is 99,
        // and a raw 250 becomes 1 + 250 % 99 = 53.
        const qint64 shown = f.min + qint64(getLE(bytes, fields::zsnesOffset(f), f.width)) % span;
        // The range holds for the shown value, so it is turned into its stored form before it is
        // written.
        putLE(bytes, fields::zsnesOffset(f), f.width, fields::storedValue(f, shown));
    }
    return bytes;
}

QString writeFile(const QString &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(dir).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fixture: cannot write %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

QByteArray readFile(const QString &path)
{
    // A file that cannot be opened gives the same empty result as an empty one.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString firstDifference(const QByteArray &actual, const QByteArray &expected)
{
    // Sizes are compared first, so the loop below can index both arrays by one length.
    if (actual.size() != expected.size())
        return QStringLiteral("the file is %1 bytes long, expected %2").arg(actual.size()).arg(expected.size());
    for (int i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i])
            return QStringLiteral("byte %1 is %2, expected %3")
                .arg(i).arg(quint8(actual[i])).arg(quint8(expected[i]));
    }
    return {};
}

void putLE(QByteArray &bytes, int offset, int width, quint32 value)
{
    // Lowest byte first: 0x1234 with width 2 at offset 10 puts 0x34 at 10 and 0x12 at 11. Bits
    // above the width are dropped.
    for (int i = 0; i < width; ++i)
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

quint32 getLE(const QByteArray &bytes, int offset, int width)
{
    quint32 value = 0;
    // The cast to quint8 keeps a byte such as 0x80 from being sign-extended into the higher bytes.
    // Width may be at most 4.
    for (int i = 0; i < width; ++i)
        value |= quint32(quint8(bytes[offset + i])) << (8 * i);
    return value;
}

QByteArray withFieldsOf(QByteArray image, const QByteArray &source)
{
    for (const fields::Field &f : fields::kFields)
        putLE(image, fields::zsnesOffset(f), f.width, getLE(source, fields::zsnesOffset(f), f.width));
    return image;
}

fields::FieldValues valuesIn(const QByteArray &image)
{
    fields::FieldValues values{};
    for (std::size_t i = 0; i < fields::kFieldCount; ++i)
        values[i] = getLE(image, fields::zsnesOffset(fields::kFields[i]), fields::kFields[i].width);
    return values;
}

QString quoted(const QString &path)
{
    return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
}

} // namespace fixture
