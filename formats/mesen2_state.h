#pragma once
// Mesen2's save states (.mss), as its SaveStateManager and Serializer write
// them, every number little-endian and 32 bits wide: "MSS", the emulator's
// version (0x00020101 for 2.1.1), the format version (4; 3 has a 40-byte
// SHA-1 text after it), the console type (0 for the SNES), a screenshot (raw
// size, width, height, scale, compressed size, zlib data), the ROM's file
// name (length, text), then a one-byte flag: 1, then the unpacked and the
// packed size and one zlib stream of the fields; 0, then the fields as they
// are, to the end of the file. Each field is `key\0`, a size and the bytes.
// Mesen2 finds fields by key, so WRAM is the field "memoryManager.workRam" of
// 131,072 bytes wherever it lies in the list, never a position.

#include "formats/container.h"
#include "formats/core_format.h"

namespace formats {

bool startsMesen2(const QByteArray &head);

// A state whose fields are stored as they are (flag 0), read where they lie.
extern const CoreFormat kMesen2State;

// Walks the header, the screenshot, the ROM's name and every field of a
// state with flag 0, and gives where the work RAM field's bytes start.
Located findMesen2Wram(const ByteSource &state);

// A whole Mesen2 state file as a container. Compressed (flag 1), its content
// is the state as Mesen2 writes it uncompressed: the same header, flag 0 and
// the fields unpacked, which findMesen2Wram walks; a save packs the fields
// anew at Mesen2's own level and sets both sizes to match, keeping every
// byte before them. A state stored uncompressed is stored(): it is read and
// patched where it lies, as a plain file, and this container holds nothing.
class Mesen2File final : public Container {
public:
    // Check problem() before anything else.
    explicit Mesen2File(QByteArray file);

    const QString &problem() const { return problem_; }
    bool stored() const { return stored_; }
    const ByteSource &content() const override { return content_; }
    bool compressed() const override { return true; }
    QString rewritten(qint64 offset, const QByteArray &bytes, QByteArray &file) const override;

private:
    QByteArray file_;
    QString problem_;
    qint64 fieldsAt_ = 0;  // past the header and the flag: the fields in the content, their sizes in the file
    bool stored_ = false;
    MemorySource content_{QByteArray()};
};

} // namespace formats
