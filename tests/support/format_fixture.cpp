/*
 * Builds save states of several emulators around a given work RAM, and takes packed ones apart
 * again. buildState is the centre: it reads the words of a kind from stateKinds, calls the builder
 * for that emulator, then adds RetroArch's container, gzip or rzip as the words ask. At each step
 * it keeps the offset of the work RAM in the unpacked content in step with what was put before it.
 * The builders fill what they don't set with seeded bytes and abort the process if they can't do
 * their work. The readers mirror the builders' layouts, so a change to one side needs the same
 * change on the other.
 */
#include "tests/support/format_fixture.h"

#include "fields/field_codec.h"
#include "fields/field_map.h"
#include "tests/support/save_state_fixture.h"

#include <zlib.h>

#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fixture {

namespace {

// Both bsnes offsets are for a state without cartridge RAM. Its bytes lie before the work RAM, so
// their number is added wherever these are used.
constexpr qint64 kBsnesWramBase = 10915;
constexpr qint64 kBsnesStateWramBase = 644;
constexpr int kSnes9x2005Wram = 0x10C4C;
constexpr qint64 kRastateMem = 16;  // header and MEM's block header
// The 1000 bytes of data are a multiple of 8, so rastateBlock adds no padding and this is the
// block's full length. Another size would need its padding counted here.
constexpr qint64 kReplayBlock = 8 + 1000;

// Sizes without cartridge RAM. A name that isn't one of the first two gets the Accuracy size.
qint64 bsnesProfileSize(const QByteArray &profile)
{
    if (profile == "Performance")
        return 320941;
    if (profile == "Balanced")
        return 375848;
    return 289684;  // Accuracy
}

QByteArray snes9xBlock(const char *name, const QByteArray &data)
{
    // With a three-letter name the header is 11 bytes, as in "CPU:000059:". A length over 999999
    // would widen it, so blocks that long are put together by hand with a binary length.
    return QByteArray(name) + QStringLiteral(":%1:").arg(data.size(), 6, 10, QLatin1Char('0')).toLatin1() + data;
}

QByteArray be32Bytes(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(value >> (24 - 8 * i));
    return bytes;
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "format fixture: %s\n", what);
    std::abort();
}

QByteArray zlibStream(const QByteArray &data, int level = 6)
{
    // compress2 takes `length` as the room it has and gives back the bytes it used. compressBound
    // is the worst case, so the room can't run out.
    uLongf length = compressBound(uLong(data.size()));
    QByteArray out(int(length), '\0');
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &length, reinterpret_cast<const Bytef *>(data.constData()),
                  uLong(data.size()), level) != Z_OK)
        fail("compress2 failed");
    out.resize(int(length));
    return out;
}

// `windowBits` picks the wrapper zlib expects: 15 for a zlib stream, 31 for gzip. `limit` is the
// most the data may unpack to; a stream that is longer, cut short or damaged never reaches its end
// in the one call and gives an empty array. A shorter one comes back at its own length.
QByteArray inflated(const char *data, qint64 length, int windowBits, qint64 limit)
{
    z_stream z{};
    if (inflateInit2(&z, windowBits) != Z_OK)
        return {};
    QByteArray out(int(limit), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    z.avail_in = uInt(length);
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int status = inflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    inflateEnd(&z);
    return status == Z_STREAM_END ? out : QByteArray();
}

constexpr quint32 kMesen2Version = 0x00020101;  // 2.1.1
// Used both for building a state and for putting new fields into one, so the two pack alike.
constexpr int kMesen2Level = 1;

} // namespace

QByteArray le32Bytes(quint32 value)
{
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
    return bytes;
}

QByteArray validWram(quint32 seed)
{
    QByteArray wram = randomBytes(fields::kWramSize, seed);
    for (const fields::Field &f : fields::kFields) {
        // A field with no range to keep to retains its random bytes.
        if (f.min >= f.max)
            continue;
        // The random bytes already there choose the value. With a range of 1 to 99, a raw 250
        // gives 1 + 250 % 99 = 53. The result is the value as shown, which storedValue then turns
        // into the form kept in memory.
        const qint64 shown = f.min + qint64(getLE(wram, f.offset, f.width)) % (f.max - f.min + 1);
        putLE(wram, f.offset, f.width, fields::storedValue(f, shown));
    }
    return wram;
}

// The blocks Snes9x writes before and after "RAM" (their lengths those of no
// one version: where RAM lies is what counts); the name block takes up the
// rest so that RAM starts at `ramAt`.
QByteArray snes9xSnapshot(const QByteArray &wram, qint64 ramAt, const QByteArray &version)
{
    QByteArray before;
    before += snes9xBlock("CPU", randomBytes(59, 21));
    before += snes9xBlock("REG", randomBytes(15, 22));
    before += snes9xBlock("PPU", randomBytes(2449, 23));
    before += snes9xBlock("DMA", randomBytes(208, 24));
    before += snes9xBlock("VRA", randomBytes(65536, 25));
    QByteArray state = "#!s9xsnp:" + version + "\n";
    // `ramAt` is where RAM's data starts, so the two 11s are the headers of RAM and of the name
    // block. With the 14-byte first line and 68322 bytes of blocks before RAM, 68503 leaves a name
    // of 145 bytes.
    const qint64 nameLength = ramAt - 11 - state.size() - 11 - before.size();
    if (nameLength < 0)
        fail("RAM cannot start that soon");
    state += snes9xBlock("NAM", QByteArray(int(nameLength), 'n'));
    state += before;
    state += snes9xBlock("RAM", wram);
    state += snes9xBlock("SRA", randomBytes(131072, 26));
    state += snes9xBlock("FIL", randomBytes(32768, 27));
    state += snes9xBlock("SND", randomBytes(66150, 28));
    state += snes9xBlock("CTL", randomBytes(7, 29));
    state += snes9xBlock("TIM", randomBytes(54, 30));
    return state;
}

QByteArray bsnesBlob(const QByteArray &wram, const char *profile, qint64 cartridgeRam)
{
    const qint64 size = bsnesProfileSize(profile) + cartridgeRam;
    // Everything starts out random and the known parts are written over it, each at its exact
    // length, so that the total size stays as computed.
    QByteArray blob = randomBytes(int(size), 40);
    blob.replace(0, 4, "BST1");
    blob.replace(4, 4, le32Bytes(27));
    blob.replace(8, 64, QByteArray(64, 'a'));
    QByteArray name(16, '\0');
    name.replace(0, int(qstrlen(profile)), profile);
    blob.replace(584, 16, name);
    blob.replace(int(kBsnesWramBase + cartridgeRam), wram.size(), wram);
    return blob;
}

QByteArray rastateBlock(const QByteArray &name, const QByteArray &data)
{
    QByteArray block = name + le32Bytes(quint32(data.size())) + data;
    // The length written before the data leaves the padding out: 52 bytes of data are recorded as
    // 52 and followed by 4 zeros. A reader has to round up to find the next block.
    return block + QByteArray((8 - data.size() % 8) % 8, '\0');
}

// As RetroArch 1.14 writes it: the core's state, achievements, the end;
// RetroArch 1.15 and later put a replay being recorded before the state.
QByteArray rastate(const QByteArray &core, bool replay)
{
    const QByteArray rply = replay ? rastateBlock("RPLY", randomBytes(kReplayBlock - 8, 51)) : QByteArray();
    // Without a replay the core's state starts at byte 16. The end block has no data and is the
    // last 8 bytes, which buildState counts on when it puts another block before it.
    return QByteArray("RASTATE\x01", 8) + rply + rastateBlock("MEM ", core) + rastateBlock("ACHV", randomBytes(52, 50))
           + rastateBlock("END ", {});
}

QByteArray rzip(const QByteArray &content, quint32 chunkSize)
{
    // The header is 20 bytes: the mark, the chunk size and the unpacked size as 64 bits, low half
    // first.
    QByteArray file = QByteArray("#RZIPv\x01#", 8) + le32Bytes(chunkSize) + le32Bytes(quint32(content.size()))
                      + le32Bytes(quint32(quint64(content.size()) >> 32));
    // Each chunk is a zlib stream of its own behind its packed length, and the last may be
    // shorter: 300000 bytes in chunks of 131072 make two full ones and one of 37856. A `chunkSize`
    // of 0 would never end.
    for (qint64 at = 0; at < content.size(); at += chunkSize) {
        const QByteArray packed = zlibStream(content.mid(int(at), int(chunkSize)));
        file += le32Bytes(quint32(packed.size())) + packed;
    }
    return file;
}

QByteArray gzip(const QByteArray &content, const QByteArray &header, int level)
{
    z_stream z{};
    // The negative window size gives raw deflate data with no wrapper, because the header comes
    // from the caller and the trailer is written below.
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        fail("deflateInit2 failed");
    QByteArray packed(int(deflateBound(&z, uLong(content.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(content.constData()));
    z.avail_in = uInt(content.size());
    z.next_out = reinterpret_cast<Bytef *>(packed.data());
    z.avail_out = uInt(packed.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        fail("deflate failed");
    packed.resize(int(z.total_out));
    deflateEnd(&z);
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(content.constData()), uInt(content.size())));
    // The trailer holds the checksum and the length of the unpacked content, not of the packed
    // bytes. unpackGzip reads that length back from the last four bytes.
    return header + packed + le32Bytes(crc) + le32Bytes(quint32(content.size()));
}

// Snes9x 1.63's sizes: the screenshot 512 x 478 pixels of three bytes after
// its width, height (big-endian) and interlace flag, zero past the picture;
// the movie's identifier, frame and sample numbers before its input.
QByteArray snes9xStandaloneBlocks(qint64 frames)
{
    // The length is given because the literal holds zero bytes. It says 256 wide, 224 high, not
    // interlaced.
    QByteArray shot = QByteArray("\x01\x00\x00\xe0\x00", 5);
    // Runs that repeat, as a picture's do: zlib's levels pack them differently.
    for (const char c : randomBytes(4096, 33))
        shot += QByteArray::number(quint8(c) % 50 * 7919) + ' ';
    // 512 x 478 x 3 is 734208, and the five bytes before the picture make 734213. That still fits
    // in six digits, so snes9xBlock can write it.
    shot += QByteArray(734213 - int(shot.size()), '\0');
    QByteArray blocks = snes9xBlock("SHO", shot);
    if (frames == 0)
        return blocks;
    QByteArray input = le32Bytes(0x5eed) + le32Bytes(quint32(frames)) + le32Bytes(quint32(frames)) + le32Bytes(quint32(frames))
                       + le32Bytes(quint32(frames));
    // There is one record of 16 bytes more than there are frames. With 181 frames the input is 20
    // + 16 x 182 = 2932 bytes.
    input += QByteArray(int(16 * (frames + 1)), '\0');
    // Marks every 97th record with the low byte of its number, so that the input isn't all zeros.
    for (qint64 frame = 0; frame <= frames; frame += 97)
        input[int(20 + 16 * frame)] = char(frame);
    const quint32 length = quint32(input.size());
    // The same length is written here in binary, and again in the header of the input block. That
    // header stays 11 bytes in either form, since two dashes fill the places the four bytes leave.
    blocks += snes9xBlock("MOV", be32Bytes(length));
    // Past six digits Snes9x writes the length as four big-endian bytes in place of the digits.
    return blocks + (length <= 999999 ? snes9xBlock("MID", input) : "MID:--" + be32Bytes(length) + ':' + input);
}

// 18 bytes is the least a gzip file can have, a header of 10 and a trailer of 8. The trailer's
// length becomes the limit for unpacking, so one that is too small gives an empty result.
QByteArray unpackGzip(const QByteArray &file)
{
    // As long as its trailer says, which a check then compares.
    return file.size() < 18 ? QByteArray() : inflated(file.constData(), file.size(), 31, getLE(file, int(file.size()) - 4, 4));
}

QList<QByteArray> rzipChunks(const QByteArray &file)
{
    QList<QByteArray> chunks;
    for (int at = 20; at + 4 <= file.size();) {
        const int length = int(getLE(file, at, 4));
        // Each chunk keeps its four length bytes, so chunks can be compared or joined as they
        // stand in the file. Readers of the data have to skip them, as unpackRzip does.
        chunks << file.mid(at, 4 + length);
        at += 4 + length;
    }
    return chunks;
}

QByteArray unpackRzip(const QByteArray &file)
{
    QByteArray content;
    for (const QByteArray &chunk : rzipChunks(file)) {
        // No chunk may unpack to more than the chunk size in the header at byte 8. One that fails
        // makes the whole result empty, rather than content with a gap.
        const QByteArray part = inflated(chunk.constData() + 4, chunk.size() - 4, 15, getLE(file, 8, 4));
        if (part.isEmpty())
            return {};
        content += part;
    }
    return content;
}

QByteArray mesen2Field(const QByteArray &key, const QByteArray &value)
{
    // The key ends with a zero byte, so it can't hold one itself; the value may, because its
    // length is written.
    return key + '\0' + le32Bytes(quint32(value.size())) + value;
}

// Some of the 1,341 fields Mesen2 2.1.1 writes for the SNES, with their sizes.
QByteArray mesen2Fields(const QByteArray &wram, bool wramLast)
{
    QByteArray before;
    before += mesen2Field("cpu.a", randomBytes(2, 80));
    before += mesen2Field("cpu.cycleCount", randomBytes(8, 81));
    before += mesen2Field("memoryManager.masterClock", randomBytes(8, 82));
    before += mesen2Field("memoryManager.hClock", randomBytes(2, 83));
    QByteArray after;
    after += mesen2Field("ppu.frameCount", randomBytes(4, 84));
    after += mesen2Field("ppu.vram", randomBytes(65536, 85));
    after += mesen2Field("ppu.cgram", randomBytes(512, 86));
    after += mesen2Field("spc.ram", randomBytes(65536, 87));
    after += mesen2Field("spc.cycle", randomBytes(8, 88));
    const QByteArray ram = mesen2Field("memoryManager.workRam", wram);
    // Either way the same fields are there with the same bytes, and only the place of the work RAM
    // changes. As the last field it has nothing after it to stop a reader that runs on.
    return wramLast ? before + after + ram : before + ram + after;
}

QByteArray mesen2State(const QByteArray &fields, int format, bool packed)
{
    // These three parts take 11 bytes. mesen2FlagAt walks the same layout by fixed steps, so a
    // part added or resized here has to be followed there.
    QByteArray state = "MSS" + le32Bytes(kMesen2Version) + le32Bytes(quint32(format));
    if (format == 3)
        state += "0123456789abcdef0123456789abcdef01234567";  // the ROM's SHA-1, as text
    state += le32Bytes(0);  // the SNES
    const QByteArray frame = randomBytes(2048, 89) + QByteArray(2048, '\x20');
    const QByteArray shot = zlibStream(frame);
    // Five numbers, 20 bytes in all, the last being the packed length of the picture, which a
    // reader needs to step over it.
    state += le32Bytes(quint32(frame.size())) + le32Bytes(256) + le32Bytes(239) + le32Bytes(100) + le32Bytes(quint32(shot.size()))
             + shot;
    const QByteArray rom = "Thalorim (U).sfc";
    state += le32Bytes(quint32(rom.size())) + rom;
    if (!packed)
        return state + '\0' + fields;
    const QByteArray stream = zlibStream(fields, kMesen2Level);
    // A flag of 1 is followed by the unpacked and the packed length, then the stream. With a flag
    // of 0 the fields follow at once and run to the end of the file.
    return state + '\1' + le32Bytes(quint32(fields.size())) + le32Bytes(quint32(stream.size())) + stream;
}

qint64 mesen2FlagAt(const QByteArray &file)
{
    if (file.size() < 11)
        return -1;
    // The picture's numbers start at 15, or at 55 in format 3, where 40 characters of hash come
    // first.
    qint64 at = 11 + (getLE(file, 7, 4) == 3 ? 40 : 0) + 4;
    if (file.size() < at + 20)
        return -1;
    // Both steps add a length taken from the file, so the position is compared with the file's
    // size again before the next read. A file cut short anywhere before the flag gives -1.
    at += 20 + getLE(file, int(at) + 16, 4);
    if (file.size() < at + 4)
        return -1;
    at += 4 + getLE(file, int(at), 4);
    return at < file.size() ? at : -1;
}

QByteArray mesen2FieldsOf(const QByteArray &file)
{
    const qint64 flagAt = mesen2FlagAt(file);
    if (flagAt < 0)
        return {};
    if (file[int(flagAt)] == 0)
        return file.mid(int(flagAt) + 1);
    if (file.size() < flagAt + 9)
        return {};
    // The packed length is held to what the file still has, so a cut file hands zlib a stream
    // without its end, and the result is empty.
    const qint64 packed = std::min<qint64>(getLE(file, int(flagAt) + 5, 4), file.size() - flagAt - 9);
    return inflated(file.constData() + flagAt + 9, packed, 15, getLE(file, int(flagAt) + 1, 4));
}

QByteArray withMesen2Fields(const QByteArray &file, const QByteArray &fields)
{
    const qint64 flagAt = mesen2FlagAt(file);
    if (flagAt < 0)
        fail("no Mesen2 state to put fields into");
    const QByteArray stream = zlibStream(fields, kMesen2Level);
    // Keeps everything before the flag and always writes packed fields, even if the file had them
    // stored.
    return file.left(int(flagAt)) + '\1' + le32Bytes(quint32(fields.size())) + le32Bytes(quint32(stream.size())) + stream;
}

QList<Mesen2Field> mesen2FieldList(const QByteArray &fields)
{
    QList<Mesen2Field> list;
    for (int at = 0; at < fields.size();) {
        const int end = fields.indexOf('\0', at);
        // Ends the list at an empty key, at a key without its zero byte (indexOf gives -1), or
        // where the four length bytes don't fit. The fields read until then are still returned.
        if (end <= at || end + 5 > fields.size())
            break;
        const qint64 size = getLE(fields, end + 1, 4);
        if (size > fields.size() - (end + 5))
            break;
        // Holds where the value starts and its size, not the value. The offsets count from the
        // start of `fields`.
        list.append({fields.mid(at, end - at), end + 5, size});
        at = int(end + 5 + size);
    }
    return list;
}

QByteArray bsnesState(const QByteArray &wram, qint64 cartridgeRam, const QByteArray &version)
{
    const qint64 size = kBsnesStateSize + cartridgeRam;
    QByteArray state = randomBytes(int(size), 41);
    state.replace(0, 4, "BST1");
    // Here the second number is the size of the whole state, cartridge RAM included, where
    // bsnesBlob has a fixed 27 at the same place.
    state.replace(4, 4, le32Bytes(quint32(size)));
    state.replace(8, 16, version.leftJustified(16, '\0', true));
    state.replace(24, 512, QByteArray(512, '\0'));
    state.replace(int(kBsnesStateWramBase + cartridgeRam), wram.size(), wram);
    return state;
}

QByteArray snes9x2005State(const QByteArray &wram, bool plus)
{
    QByteArray state = randomBytes(plus ? 564544 : 562192, 42);
    state.replace(kSnes9x2005Wram, wram.size(), wram);
    return state;
}

// Has to follow aresState part by part: 5 + 16 + 512 bytes make the 533, then comes a flag byte
// that version 125 lacks, 20 bytes, the cartridge RAM, and 48 + 16 + 34 = 98. Version 125 with no
// cartridge RAM gives 651.
qint64 aresWram(const AresLayout &layout)
{
    return 533 + (layout.version == "125" ? 0 : 1) + 20 + layout.cartridgeRam + 98;
}

QByteArray aresState(const QByteArray &wram, const AresLayout &layout)
{
    QByteArray state = QByteArray("BST1\x01", 5) + layout.version.leftJustified(16, '\0', true) + QByteArray(512, '\0');
    if (layout.version != "125")
        state += char(layout.accurate ? 1 : 0);
    state += randomBytes(20, 43) + randomBytes(int(layout.cartridgeRam), 44);
    // The 65816's registers, then its thread: frequency, scalar, clock; then the video counter.
    const quint64 frequency = layout.pal ? 21281370 : 21477273;
    // The largest signed 64-bit number divided by the frequency and rounded down, so the two
    // values agree with each other as well as with the region.
    const quint64 scalar = (~quint64(0) >> 1) / frequency;
    state += randomBytes(48, 45) + le32Bytes(quint32(frequency)) + le32Bytes(0) + le32Bytes(quint32(scalar))
             + le32Bytes(quint32(scalar >> 32)) + randomBytes(8 + 26, 46);
    state += wram;
    // Measured: v126 and v148, with the fast video processor or the accurate one.
    const qint64 after = layout.version == "125" ? (layout.accurate ? 139633 : 134225) : (layout.accurate ? 139637 : 134229);
    return state + randomBytes(int(after), 47);
}

QByteArray zsnesState(const QByteArray &wram, bool header)
{
    QByteArray state = randomBytes(kSaveStateSize, 60);
    if (header)
        state.replace(0, 28, QByteArray("ZSNES Save State File V143\x1a\x8f", 28));
    state.replace(fields::kZsnesWramOffset, wram.size(), wram);
    return state;
}

// nall's Encode::RLE, said otherwise: at each word the run of its equals
// (at most 127 + M); a run of M or more goes out as one control byte and the
// word, a shorter one joins the literals, which go out 128 at the most.
QByteArray nallRle(const QByteArray &data, int wordSize)
{
    // The shortest run worth a control byte covers four bytes: 4 words of one byte, or 2 words of
    // two.
    const int shortest = 4 / wordSize;
    const qint64 words = (data.size() + wordSize - 1) / wordSize;
    const QByteArray padded = data + QByteArray(int(words * wordSize - data.size()), '\0');
    const char *word = padded.constData();
    const auto same = [word, wordSize](qint64 a, qint64 b) { return std::memcmp(word + a * wordSize, word + b * wordSize, std::size_t(wordSize)) == 0; };
    // The length is that of the data before it was padded to whole words, so an unpacker can tell
    // where the real bytes end.
    QByteArray out = le32Bytes(quint32(data.size())) + le32Bytes(0);
    qint64 literalsFrom = 0;
    qint64 literals = 0;
    // The control byte is the count less one, 0 to 127, leaving the top bit clear to tell literals
    // from runs. It also empties the count, so calling it with nothing waiting writes nothing.
    const auto putLiterals = [&] {
        if (literals > 0)
            out += char(literals - 1) + QByteArray(word + literalsFrom * wordSize, int(literals * wordSize));
        literals = 0;
    };
    for (qint64 i = 0; i < words;) {
        qint64 run = 1;
        while (i + run < words && run < 127 + shortest && same(i + run, i))
            ++run;
        if (run >= shortest) {
            putLiterals();
            // The literals waiting have to go out first or the order would be lost. For single
            // bytes, a run of 5 is written as 0x81 and the byte, and the longest run, 131, as
            // 0xFF.
            out += char(128 | (run - shortest)) + QByteArray(word + i * wordSize, wordSize);
            i += run;
            continue;
        }
        if (literals == 0)
            literalsFrom = i;
        ++literals;
        ++i;
        if (literals == 128)
            putLiterals();
    }
    putLiterals();
    return out;
}

QByteArray bsnesPacked(const QByteArray &state, bool preview)
{
    QByteArray picture;
    if (preview) {
        // A dark screen with a few bright rows, as a game's first frames are.
        picture = QByteArray(256 * 240 * 2, '\0');
        // Each pixel is a 16-bit word with its top bit clear. The bright rows change from pixel to
        // pixel and the rest is zero, so the packer meets both literals and long runs.
        for (int row = 100; row < 140; ++row) {
            for (int x = 0; x < 256; ++x)
                putLE(picture, (row * 256 + x) * 2, 2, quint32(row * 97 + x) & 0x7FFF);
        }
    }
    const QByteArray packedState = nallRle(state, 1);
    const QByteArray packedPreview = preview ? nallRle(picture, 2) : QByteArray();
    // The packed state starts at byte 12 with its own 8-byte length, which is why bsnesUnpacked
    // reads the size at 12 and the first control byte at 20. Without a preview the third number is
    // 0.
    return le32Bytes(0x5A220000) + le32Bytes(quint32(packedState.size())) + le32Bytes(quint32(packedPreview.size()))
           + packedState + packedPreview;
}

QByteArray bsnesStandaloneState(const QByteArray &wram)
{
    QByteArray state = bsnesState(wram, 0, "115.1");
    state.replace(140000, 40000, QByteArray(40000, '\0'));
    // 300 equal bytes are more than one run can hold, so they are split into 131, 131 and 38. The
    // two bytes after them are fewer than the shortest run and go out as literals.
    state.replace(200000, 300, QByteArray(300, '\x55'));
    state.replace(200300, 2, QByteArray(2, '\x56'));
    return state;
}

QByteArray bsnesUnpacked(const QByteArray &packed)
{
    if (packed.size() < 20 || getLE(packed, 0, 4) != 0x5A220000)
        return {};
    const qint64 size = getLE(packed, 12, 4);
    QByteArray state;
    // The size comes from the file, so at most 16 MiB is reserved ahead; a larger state still
    // grows as its bytes arrive.
    state.reserve(int(std::min<qint64>(size, 16 * 1024 * 1024)));
    for (int at = 20; state.size() < size;) {
        if (at >= packed.size())
            return {};
        const int control = quint8(packed[at++]);
        if (control < 128) {
            state += packed.mid(at, control + 1);
            at += control + 1;
        } else {
            state += QByteArray((control & 127) + 4, packed[at++]);
        }
    }
    // A last run or literal block that goes past the stated size makes the result empty too.
    return state.size() == size ? state : QByteArray();
}

namespace {

QByteArray le16Bytes(quint32 value) { return le32Bytes(value).left(2); }

quint32 crcOf(const QByteArray &data)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}

} // namespace

// nall's Encode::ZIP: version 2.0, no flags, stored, no extra field, no comment.
QByteArray bsnesArchive(const QList<ZipEntry> &entries)
{
    QByteArray archive;
    QByteArray directory;
    for (const ZipEntry &e : entries) {
        // The part that a local header and a directory record have in common, so the two can't
        // disagree. The stamp holds the date in its upper half and the time in its lower, and the
        // time is written first.
        const QByteArray common = le16Bytes(0) + le16Bytes(0) + le16Bytes(e.stamp & 0xFFFF) + le16Bytes(e.stamp >> 16)
                                  + le32Bytes(crcOf(e.data)) + le32Bytes(quint32(e.data.size()))
                                  + le32Bytes(quint32(e.data.size())) + le16Bytes(quint32(e.name.size())) + le16Bytes(0);
        // Must come before the entry is added to `archive`, whose size at this point is the offset
        // of the entry's local header.
        directory += le32Bytes(0x02014B50) + le16Bytes(0x14) + le16Bytes(0x14) + common + le16Bytes(0) + le16Bytes(0)
                     + le16Bytes(0) + le32Bytes(0) + le32Bytes(quint32(archive.size())) + e.name;
        archive += le32Bytes(0x04034B50) + le16Bytes(0x14) + common + e.name + e.data;
    }
    const quint32 count = quint32(entries.size());
    return archive + directory + le32Bytes(0x06054B50) + le16Bytes(0) + le16Bytes(0) + le16Bytes(count) + le16Bytes(count)
           + le32Bytes(quint32(directory.size())) + le32Bytes(quint32(archive.size())) + le16Bytes(0);
}

QList<ZipEntry> zipEntries(const QByteArray &archive, QList<QByteArray> *records)
{
    QList<ZipEntry> entries;
    if (archive.size() < 22)
        return entries;
    // Takes the end record to be the last 22 bytes, which holds only for an archive without a
    // comment, as bsnesArchive writes it.
    const int end = archive.size() - 22;
    const int count = int(getLE(archive, end + 10, 2));
    for (int at = int(getLE(archive, end + 16, 4)), i = 0; i < count && at + 46 <= end; ++i) {
        const int nameLength = int(getLE(archive, at + 28, 2));
        const int recordLength = 46 + nameLength + int(getLE(archive, at + 30, 2)) + int(getLE(archive, at + 32, 2));
        const int local = int(getLE(archive, at + 42, 4));
        const int size = int(getLE(archive, at + 20, 4));
        // The start of the data is worked out from the name and extra lengths in the local header,
        // since those in the directory may differ.
        const int dataAt = local + 30 + int(getLE(archive, local + 26, 2)) + int(getLE(archive, local + 28, 2));
        const quint32 stamp = getLE(archive, at + 14, 2) << 16 | getLE(archive, at + 12, 2);
        entries.append({archive.mid(at + 46, nameLength), archive.mid(dataAt, size), stamp});
        // If asked for, gives the raw bytes of each entry, its local header, name and data
        // followed by its directory record, so that entries can be compared byte for byte.
        if (records)
            records->append(archive.mid(local, dataAt + size - local) + archive.mid(at, recordLength));
        at += recordLength;
    }
    return entries;
}

quint32 dosStamp(int step)
{
    const quint32 date = (2026 - 1980) << 9 | 8 << 5 | 12;
    const int seconds = 18 * 3600 + 32 * 60 + 2 * step;
    // DOS time counts in units of two seconds, so each step raises the stamp by at least one: step
    // 0 is 18:32:00 and step 30 is 18:33:00. The steps must stay below 9840, where the hour would
    // reach 24.
    const quint32 time = quint32(seconds / 3600) << 11 | quint32(seconds / 60 % 60) << 5 | quint32(seconds % 60 / 2);
    return date << 16 | time;
}

QString stateFileName(const QString &kind)
{
    QString name = kind;
    // Each run of other characters becomes a single hyphen: "snes9x v10 (2010)" gives
    // "snes9x-v10-2010-.state".
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.]+")), QStringLiteral("-"));
    return name + QStringLiteral(".state");
}

QStringList stateKinds()
{
    // These are input as well as labels: buildState searches them for words such as "gzip", "bare"
    // or "8 KiB". Rewording one can change the state that is built.
    return {QStringLiteral("zsnes"),
            QStringLiteral("zsnes with its header"),
            QStringLiteral("zsnes, random bytes starting with %"),
            QStringLiteral("snes9x"),
            QStringLiteral("snes9x gzip"),
            QStringLiteral("snes9x gzip, named and dated, as the gzip tool writes it"),
            QStringLiteral("snes9x gzip, packed at zlib's best"),
            QStringLiteral("snes9x gzip, recording a movie"),
            QStringLiteral("snes9x gzip, recording a movie past 16 MiB"),
            QStringLiteral("snes9x v10 (2010)"),
            QStringLiteral("snes9x v14"),
            QStringLiteral("snes9x v15, RAM block as before"),
            QStringLiteral("snes9x, a block of 1 MiB before RAM"),
            QStringLiteral("snes9x 2005"),
            QStringLiteral("snes9x 2005 plus"),
            QStringLiteral("bsnes performance"),
            QStringLiteral("bsnes balanced, 8 KiB cartridge RAM"),
            QStringLiteral("bsnes accuracy, 32 KiB cartridge RAM"),
            QStringLiteral("bsnes v115"),
            QStringLiteral("bsnes v115.1, 8 KiB cartridge RAM"),
            QStringLiteral("bsnes-hd 114.2"),
            QStringLiteral("ares 125 (v126)"),
            QStringLiteral("ares v131, 8 KiB cartridge RAM"),
            QStringLiteral("ares v146, accurate video processor, 32 KiB cartridge RAM"),
            QStringLiteral("ares v150, PAL, laid out as v146"),
            QStringLiteral("retroarch plain, snes9x"),
            QStringLiteral("retroarch plain, bsnes"),
            QStringLiteral("retroarch plain, bsnes v115.1"),
            QStringLiteral("retroarch plain, snes9x 2005"),
            QStringLiteral("retroarch rzip, snes9x"),
            QStringLiteral("retroarch rzip, snes9x v14"),
            QStringLiteral("retroarch rzip, snes9x v14 with a replay"),
            QStringLiteral("retroarch rzip, bsnes"),
            QStringLiteral("retroarch rzip, bsnes v115.1, 8 KiB cartridge RAM"),
            QStringLiteral("retroarch rzip, snes9x 2005 plus"),
            QStringLiteral("retroarch rzip, fields across a chunk border"),
            QStringLiteral("retroarch rzip, bare snes9x"),
            QStringLiteral("retroarch rzip, bare snes9x 2005"),
            QStringLiteral("retroarch rzip, bare bsnes v115.1"),
            QStringLiteral("retroarch rzip, snes9x, an exact number of chunks"),
            QStringLiteral("mesen2"),
            QStringLiteral("mesen2 format 3"),
            QStringLiteral("mesen2 2.0.0"),
            QStringLiteral("mesen2 stored"),
            QStringLiteral("mesen2, work RAM the last field"),
            QStringLiteral("bsnes standalone .bst"),
            QStringLiteral("bsnes standalone .bst, no preview"),
            QStringLiteral("bsnes standalone archive, one state")};
}

StateImage buildState(const QString &kind, const QByteArray &wram)
{
    StateImage image;
    // Matches a word anywhere in the kind, with its case, so the order of the tests below matters:
    // "snes9x 2005" also contains "snes9x", and has to be asked for first.
    const auto has = [&kind](const char *word) { return kind.contains(QLatin1String(word)); };
    if (has("ares")) {
        AresLayout layout;
        // The kind for v150 also names v146, so v150 is tested before the default is reached.
        layout.version = has("125") ? "125" : has("v131") ? "v131" : has("v150") ? "v150" : "v146";
        layout.cartridgeRam = has("8 KiB") ? 8192 : has("32 KiB") ? 32768 : 0;
        layout.accurate = has("accurate");
        layout.pal = has("PAL");
        image.content = image.file = aresState(wram, layout);
        image.wramInContent = aresWram(layout);
        return image;
    }
    if (has("standalone")) {
        image.content = bsnesStandaloneState(wram);
        image.wramInContent = kBsnesStateWramBase;
        image.bsnesPacked = true;
        image.file = bsnesPacked(image.content, !has("no preview"));
        if (has("archive"))
            image.file = bsnesArchive({{"Quick/Slot 1.bst", image.file, dosStamp(0)}});
        return image;
    }
    if (has("mesen2")) {
        const QByteArray fields = mesen2Fields(wram, has("last"));
        const int format = has("format 3") ? 3 : 4;
        image.content = mesen2State(fields, format, false);
        // The fields are the end of the stored content, so its size less theirs is where they
        // begin. The key's 21 characters and its zero byte make 22, and the value's length takes 4
        // more.
        image.wramInContent = image.content.size() - fields.size() + fields.indexOf("memoryManager.workRam") + 22 + 4;
        image.mesen2Packed = !has("stored");
        image.file = image.mesen2Packed ? mesen2State(fields, format, true) : image.content;
        if (has("2.0.0")) {
            // The first Mesen2 release: the oldest whose states this editor reads.
            image.content.replace(3, 4, le32Bytes(0x00020000));
            image.file.replace(3, 4, le32Bytes(0x00020000));
        }
        return image;
    }
    const qint64 cartridgeRam = has("8 KiB") ? 8192 : has("32 KiB") ? 32768 : 0;
    if (has("chunk border")) {
        // The run starts 100 bytes before the end of the first chunk.
        const qint64 ramAt = 131072 - 100 - fields::kRunStart - kRastateMem;
        // rastate later puts 16 bytes in front, so they are taken off here. The run then begins at
        // 130972 in the final content, with 100 bytes in the first chunk and the rest in the
        // second.
        image.content = snes9xSnapshot(wram, ramAt);
        image.wramInContent = ramAt;
    } else if (has("zsnes")) {
        image.content = zsnesState(wram, has("header"));
        // A weak rule of the shared MIME database takes any file starting so for a MATLAB file.
        if (has("%"))
            image.content[0] = '%';
        image.wramInContent = fields::kZsnesWramOffset;
    } else if (has("2005")) {
        image.content = snes9x2005State(wram, has("plus"));
        image.wramInContent = kSnes9x2005Wram;
    } else if (has("snes9x")) {
        const QByteArray version = has("v10") ? "0010" : has("v14") ? "0014" : has("v15") ? "0015" : "0012";
        const qint64 ramAt = has("v10") ? 68489 : 68503;
        image.content = snes9xSnapshot(wram, ramAt, version);
        image.wramInContent = ramAt;
        if (has("1 MiB")) {
            // Snes9x writes a length past six digits as four big-endian bytes in place of the digits.
            const qint64 length = 1 << 20;
            QByteArray big = QByteArray("BIG:------:") + randomBytes(int(length), 31);
            for (int i = 0; i < 4; ++i)
                big[6 + i] = char(length >> (24 - 8 * i));
            // Goes in right after the 14-byte first line, before the name block, so the work RAM
            // moves by the block and its header, 1048587 bytes.
            image.content.insert(14, big);
            image.wramInContent += big.size();
        }
    } else if (has("v115") || has("114.2")) {
        const QByteArray version = has("114.2") ? "114.2" : has("v115.1") ? "115.1" : "115";
        image.content = bsnesState(wram, cartridgeRam, version);
        image.wramInContent = kBsnesStateWramBase + cartridgeRam;
    } else {
        // "Performance" is also what a kind that names no profile gets, such as "retroarch plain,
        // bsnes".
        const char *profile = has("balanced") ? "Balanced" : has("accuracy") ? "Accuracy" : "Performance";
        image.content = bsnesBlob(wram, profile, cartridgeRam);
        image.wramInContent = kBsnesWramBase + cartridgeRam;
    }
    if (kind.startsWith(QLatin1String("retroarch")) && !has("bare")) {
        image.content = rastate(image.content, has("replay"));
        // Only what comes before the core's state moves the work RAM: 16 bytes, and with a replay
        // 1008 more. The achievements and the end block come after it.
        image.wramInContent += has("replay") ? kRastateMem + kReplayBlock : kRastateMem;
    }
    if (has("exact number of chunks")) {
        // A block of RetroArch's that this editor skips fills the content up to a chunk border.
        const qint64 end = image.content.size() - 8;  // before "END "
        // If the end of the content with both headers came to 400000, it would be 6784 past a
        // border, and 124288 bytes would fill it up. The blocks are padded to 8 bytes, so the fill
        // is a multiple of 8 and gets no padding of its own. The last modulo turns a full chunk of
        // fill into none.
        const qint64 fill = (131072 - (end + 16) % 131072) % 131072;  // the block's and END's headers
        image.content.insert(int(end), rastateBlock("XTRA", randomBytes(int(fill), 32)));
        if (image.content.size() % 131072 != 0)
            fail("the content is no whole number of chunks");
    }
    image.gzip = has("gzip");
    image.rzip = has("rzip");
    // The blocks added here go after the snapshot, so the work RAM's offset still holds. They have
    // to be added before packing, as the trailer covers them too.
    if (image.gzip) {
        // Standalone Snes9x: its screenshot, and a movie's input (16 MiB of it past 16 MiB in all).
        image.content += snes9xStandaloneBlocks(has("past 16 MiB") ? 1 << 20 : has("movie") ? 181 : 0);
        // The gzip tool keeps the file's name and time; at -9 it marks its best compression with XFL 2.
        const QByteArray header = has("gzip tool") ? QByteArray("\x1f\x8b\x08\x08\x10\x32\x54\x76\x00\x03", 10) + QByteArray("Thalorim.000", 13)
                                  : has("best") ? QByteArray(kSnes9xGzipHeader).replace(8, 1, "\x02")
                                                : kSnes9xGzipHeader;
        image.file = gzip(image.content, header, has("best") ? 9 : 6);
    } else {
        image.file = image.rzip ? rzip(image.content) : image.content;
    }
    return image;
}

} // namespace fixture
