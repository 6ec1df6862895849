/*
 * Computes the values a state of the test ROM must hold, derives replacement values from them, and
 * judges what the library read. Expected values come from the test ROM's own byte function, so
 * they do not depend on the library under test. The functions share no mutable state and report
 * failure through their return value: an empty string means the check passed.
 */
#include "tests/emulators/round_trip.h"

#include "formats/bsnes_archive.h"
#include "formats/bsnes_packed_state.h"
#include "formats/byte_source.h"
#include "formats/foreign_files.h"
#include "formats/format_table.h"
#include "formats/gzip_stream.h"
#include "formats/mesen2_state.h"
#include "formats/rzip.h"
#include "formats/snes9x2005_state.h"
#include "rom/pattern.h"

#include <QFile>

#include <algorithm>

using fields::kFields;

namespace round_trip {

// A file that cannot be opened gives the same empty array as an empty file, so callers notice a
// failure only through their later checks.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

quint32 patternValue(const fields::Field &field)
{
    quint32 value = 0;
    const int at = field.offset - test_rom::kPatternWramOffset;
    // Little-endian, lowest address first: bytes 34 12 in a field of width 2 give 0x1234.
    for (int k = 0; k < field.width; ++k)
        value |= quint32(test_rom::patternByte(at + k)) << (8 * k);
    return value;
}

QByteArray patternBytes()
{
    QByteArray bytes(test_rom::kPatternLength, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(test_rom::patternByte(i));
    return bytes;
}

bool inField(qsizetype at)
{
    return std::any_of(kFields.begin(), kFields.end(),
                       [at](const fields::Field &f) { return at >= f.offset && at < f.offset + f.width; });
}

fields::FieldValues flippedValues(const fields::FieldValues &values)
{
    fields::FieldValues flipped{};
    // Width 4 has its own mask because shifting a 32-bit 1 by 32 is undefined. Width 2 gives
    // 0xFFFF, turning 0x1234 into 0xEDCB.
    for (size_t i = 0; i < kFields.size(); ++i)
        flipped[i] = values[i] ^ (kFields[i].width == 4 ? 0xFFFFFFFFu : (1u << (8 * kFields[i].width)) - 1);
    return flipped;
}

QString notThePattern(const file::ReadResult &read, const QString &emulator)
{
    if (!read.ok())
        return QStringLiteral("the library cannot read %1's state: %2").arg(emulator, read.error);
    // Stops at the first field that differs, so the message names one field even if several are
    // wrong.
    for (size_t i = 0; i < kFields.size(); ++i) {
        if (read.values[i] != patternValue(kFields[i])) {
            return QStringLiteral("%1: the library read %2 where the ROM wrote %3; does it know %4's format?")
                .arg(QLatin1String(kFields[i].name))
                .arg(read.values[i], 0, 16)
                .arg(patternValue(kFields[i]), 0, 16)
                .arg(emulator);
        }
    }
    return {};
}

QString otherKindOf(const QByteArray &bytes)
{
    const formats::MemorySource file(bytes);
    const QByteArray head = bytes.left(formats::kForeignHeadLength);
    if (QString first = formats::foreignFile(head, file); !first.isEmpty())
        return first;
    // As the loader does: libmagic (and a battery save's name) only where no
    // format knows the file's header. Snes9x 2005 has none.
    const formats::CoreFormat *format = formats::recognise(head.left(formats::kHeadLength), bytes.size(), formats::fileFormats());
    const bool header = bytes.startsWith("ZSNES Save State File") || formats::startsGzip(head) || formats::startsRzip(head)
                        || formats::startsMesen2(head) || formats::startsBsnesArchive(head)
                        || formats::startsPackedBsnesState(head) || (format && format != &formats::kSnes9x2005State);
    // The fixed name keeps a .srm ending from deciding the answer; only the content counts here.
    return header ? QString() : formats::headerlessForeignFile(head, QStringLiteral("made.state"));
}

} // namespace round_trip
