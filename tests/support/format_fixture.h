#pragma once
// Save states of every format this editor knows, built by the tests from a
// WRAM image and seeded bytes, in the layouts the emulators write: the same
// WRAM always gives the same file, so a save's result can be built and
// compared byte for byte.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace fixture {

// A bsnes v115 state of a plain cartridge without cartridge RAM, as the core writes it.
inline constexpr qint64 kBsnesStateSize = 282231;

struct StateImage {
    QByteArray file;
    QByteArray content;       // unpacked: what holds WRAM (the file itself when uncompressed)
    qint64 wramInContent = 0;
    bool gzip = false;
    bool rzip = false;
    bool mesen2Packed = false;  // a Mesen2 state whose fields are compressed
    bool bsnesPacked = false;   // standalone bsnes's: a packed state, loose or in its archive
};

// Every kind buildState() knows, one per container and nesting.
QStringList stateKinds();
StateImage buildState(const QString &kind, const QByteArray &wram);
// A file name for a state of the kind: its words joined by dashes, ".state".
QString stateFileName(const QString &kind);
// A WRAM image of seeded bytes whose boxed fields hold values a save accepts.
QByteArray validWram(quint32 seed);

// Pieces, for files that are built wrong on purpose.
QByteArray snes9xSnapshot(const QByteArray &wram, qint64 ramAt = 68503, const QByteArray &version = "0012");
QByteArray bsnesBlob(const QByteArray &wram, const char *profile, qint64 cartridgeRam);
QByteArray bsnesState(const QByteArray &wram, qint64 cartridgeRam, const QByteArray &version = "115.1");
QByteArray snes9x2005State(const QByteArray &wram, bool plus = false);
// An ares state of the Super Famicom as ares writes it to a .bs1 file: the
// header (with the video processor's byte from "127" on), the random
// generator, the cartridge RAM, the processor with its clock for the NTSC or
// PAL console, WRAM, and as much after it as that version writes.
struct AresLayout {
    QByteArray version = "v146";
    qint64 cartridgeRam = 0;
    bool accurate = false;
    bool pal = false;
};
QByteArray aresState(const QByteArray &wram, const AresLayout &layout = {});
// Where an ares state of that layout keeps WRAM.
qint64 aresWram(const AresLayout &layout);
QByteArray zsnesState(const QByteArray &wram, bool header);
QByteArray rastate(const QByteArray &core, bool replay = false);
QByteArray rastateBlock(const QByteArray &name, const QByteArray &data);
QByteArray rzip(const QByteArray &content, quint32 chunkSize = 131072);
// A gzip header as standalone Snes9x's gzopen writes it: no name, no time, XFL
// 0 (zlib's default level), OS 3 (Unix).
inline const QByteArray kSnes9xGzipHeader("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
QByteArray gzip(const QByteArray &content, const QByteArray &header = kSnes9xGzipHeader, int level = 6);
// What standalone Snes9x writes after "TIM": the screenshot block, and while
// a movie records or plays its length and input, `frames` of 16 bytes.
QByteArray snes9xStandaloneBlocks(qint64 frames);
QByteArray le32Bytes(quint32 value);

// Mesen2's states of the SNES, as Mesen2 2.1.1 writes them: a field (`key\0`,
// size, bytes); a field list with WRAM among fields of the sizes Mesen2's
// own have; the state around a list: "MSS", the version, format version 4
// (or 3, with a SHA-1 text), console type 0, a screenshot and the ROM's name,
// then the fields packed at Mesen2's level 1 with both sizes, or stored.
QByteArray mesen2Field(const QByteArray &key, const QByteArray &value);
QByteArray mesen2Fields(const QByteArray &wram, bool wramLast = false);
QByteArray mesen2State(const QByteArray &fields, int format = 4, bool packed = true);
// Where a Mesen2 state's flag lies, past its header, screenshot and ROM
// name; -1 where the state ends sooner.
qint64 mesen2FlagAt(const QByteArray &file);
// A Mesen2 state's field list, unpacked or as stored; empty where it cannot be read.
QByteArray mesen2FieldsOf(const QByteArray &file);
// The state with `fields` in place of its own, packed at level 1 with both sizes set.
QByteArray withMesen2Fields(const QByteArray &file, const QByteArray &fields);
// The fields of a list in order: key, where the value starts, its length;
// stops at the first that is damaged.
struct Mesen2Field {
    QByteArray key;
    qint64 at = 0;
    qint64 size = 0;
};
QList<Mesen2Field> mesen2FieldList(const QByteArray &fields);

// Standalone bsnes's states: `data` packed with nall's RLE of words of
// `wordSize` bytes, as bsnes packs a state (1) and its preview (2); a state
// packed as a .bst file or an archive's entry holds it (signature, the two
// lengths, the state, a preview picture of 256 x 240 pixels, or none); the
// state the fixture packs for a standalone bsnes kind (a v115.1 state with
// stretches of zeros and long runs, as a real one has).
QByteArray nallRle(const QByteArray &data, int wordSize);
QByteArray bsnesPacked(const QByteArray &state, bool preview = true);
QByteArray bsnesStandaloneState(const QByteArray &wram);
// The state a packed one holds, unpacked; empty where it is damaged.
QByteArray bsnesUnpacked(const QByteArray &packed);
// An archive of states as bsnes's ZIP writer writes it: each entry stored,
// in the order given, under its MS-DOS date << 16 | time.
struct ZipEntry {
    QByteArray name;
    QByteArray data;
    quint32 stamp = 0;
};
QByteArray bsnesArchive(const QList<ZipEntry> &entries);
// The entries of an archive, read back through its central directory: each
// entry's data, and (in `records`) its local record with its data, then its
// central record, as the bytes stand in the file.
QList<ZipEntry> zipEntries(const QByteArray &archive, QList<QByteArray> *records = nullptr);
// A time bsnes's writer could give, for an entry: 2026-08-12, 18:32:00 + 2 s x `step`.
quint32 dosStamp(int step);

// The unpacked content of an RZIP or gzip file, for checks; empty where it is damaged.
QByteArray unpackRzip(const QByteArray &file);
QByteArray unpackGzip(const QByteArray &file);
// The compressed chunks of an RZIP file, each with its length field.
QList<QByteArray> rzipChunks(const QByteArray &file);

} // namespace fixture
