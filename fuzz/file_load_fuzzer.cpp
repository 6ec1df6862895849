// Arbitrary bytes of any length offered as a save state. Without a header of
// another format, and when they are not text, they are a ZSNES state: loading
// either refuses the file or reads every field from its own bytes, and saving
// touches nothing but the fields. With one, or with the marks of another kind
// of file, a load and a save agree: both refuse, leaving the file as it was,
// or the save's values load back.

#include "formats/byte_source.h"
#include "formats/foreign_files.h"
#include "formats/mesen2_state.h"
#include "fuzz/fuzz_check.h"
#include "fields/field_map.h"
#include "file/save_state_file.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <vector>

using namespace fields;
using namespace file;

namespace {

const QString &statePath()
{
    static QTemporaryDir dir;
    FUZZ_CHECK(dir.isValid(), "no temporary folder for the save state");
    static const QString path = dir.filePath(QStringLiteral("state.zs1"));
    return path;
}

void writeWhole(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    FUZZ_CHECK(written, "cannot write the input to the temporary file");
}

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly), "cannot read the temporary file back");
    return file.readAll();
}

quint32 littleEndian(const QByteArray &bytes, int offset, int width)
{
    quint32 value = 0;
    for (int i = 0; i < width; ++i)
        value |= quint32(quint8(bytes[offset + i])) << (8 * i);
    return value;
}

// Which bytes of a complete image belong to some field.
std::vector<bool> fieldBytes(int size)
{
    std::vector<bool> covered(std::size_t(size), false);
    for (const Field &f : kFields) {
        for (int i = 0; i < f.width; ++i)
            covered[std::size_t(zsnesOffset(f) + i)] = true;
    }
    return covered;
}

void checkShortFile(const QString &path, const QByteArray &bytes)
{
    const ReadResult read = readFields(path);
    FUZZ_CHECK(!read.ok(), "a file shorter than a save state was loaded");

    FieldValues values{};
    values.fill(0xA5A5A5A5u);
    FUZZ_CHECK(!writeFields(path, values).isEmpty(), "a save into a file shorter than a save state went ahead");
    FUZZ_CHECK(readWhole(path) == bytes, "a refused save changed the file");
}

void checkCompleteFile(const QString &path, const QByteArray &bytes)
{
    const ReadResult read = readFields(path);
    FUZZ_CHECK(read.ok(), "a file long enough for a save state was refused");
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const Field &f = kFields[i];
        FUZZ_CHECK(read.values[i] == littleEndian(bytes, zsnesOffset(f), f.width),
                   "a loaded field is not the little-endian value of its bytes");
    }
    FUZZ_CHECK(fieldsFromBytes(bytes) == read.values, "the image and the file give different fields");

    QByteArray image = bytes;
    putFields(image, read.values);
    FUZZ_CHECK(image == bytes, "putting back the fields just read changed the image");

    // Every bit of every field flipped, and set above the field's width too:
    // nothing may spill into a neighbour or a gap.
    FieldValues flipped{};
    for (std::size_t i = 0; i < kFieldCount; ++i)
        flipped[i] = ~read.values[i];
    putFields(image, flipped);
    FUZZ_CHECK(image.size() == bytes.size(), "putFields changed the length of the image");
    const std::vector<bool> covered = fieldBytes(int(bytes.size()));
    for (qsizetype k = 0; k < bytes.size(); ++k) {
        const char expected = covered[std::size_t(k)] ? char(~bytes[k]) : bytes[k];
        FUZZ_CHECK(image[k] == expected, covered[std::size_t(k)] ? "putFields did not write a field byte"
                                                                  : "putFields changed a byte outside the fields");
    }

    FUZZ_CHECK(writeFields(path, flipped).isEmpty(), "a save into a complete file failed");
    FUZZ_CHECK(readWhole(path) == image, "the saved file is not the image with the new fields");
}

// Another emulator's header, Snes9x 2005's sizes, or another kind of file
// (without a header of a save state, also text): walked as that format or
// refused, not read as ZSNES.
bool notZsnes(const QByteArray &bytes)
{
    const bool header = bytes.startsWith("#RZIPv") || bytes.startsWith("\x1f\x8b") || bytes.startsWith("RASTATE")
                        || bytes.startsWith("#!s9xsnp") || bytes.startsWith("BST1")
                        || formats::startsMesen2(bytes.left(formats::kHeadLength));
    const bool sizeOnly = bytes.size() == 562192 || bytes.size() == 564544;
    const formats::MemorySource file(bytes);
    const QByteArray head = bytes.left(formats::kForeignHeadLength);
    if (header || !formats::foreignFile(head, file).isEmpty())
        return true;
    const bool zsnesHeader = bytes.startsWith("ZSNES Save State File");
    return sizeOnly || (!zsnesHeader && !formats::headerlessForeignFile(head, statePath()).isEmpty());
}

void checkOtherFormat(const QString &path, const QByteArray &bytes)
{
    const ReadResult read = readFields(path);
    FieldValues flipped{};
    for (std::size_t i = 0; i < kFieldCount; ++i)
        flipped[i] = ~read.values[i];
    const QString error = writeFields(path, flipped);
    FUZZ_CHECK(read.ok() == error.isEmpty(), "a load and a save disagree on whether the file is a save state");
    if (!read.ok()) {
        FUZZ_CHECK(readWhole(path) == bytes, "a refused save changed the file");
        return;
    }
    const ReadResult again = readFields(path);
    FUZZ_CHECK(again.ok(), "a saved file cannot be loaded");
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const quint64 mask = (quint64(1) << (8 * kFields[i].width)) - 1;
        FUZZ_CHECK(again.values[i] == (flipped[i] & mask), "a saved value does not load back");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString &path = statePath();
    writeWhole(path, bytes);
    if (notZsnes(bytes))
        checkOtherFormat(path, bytes);
    else if (bytes.size() < kMinimumFileSize)
        checkShortFile(path, bytes);
    else
        checkCompleteFile(path, bytes);
    return 0;
}
