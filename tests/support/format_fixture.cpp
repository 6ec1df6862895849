#include "tests/support/format_fixture.h"

#include "savestate/field_codec.h"
#include "savestate/field_map.h"
#include "tests/support/save_state_fixture.h"

#include <zlib.h>

#include <QList>

#include <cstdio>
#include <cstdlib>

namespace fixture {

namespace {

constexpr qint64 kBsnesWramBase = 10915;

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
    return QByteArray(name) + QStringLiteral(":%1:").arg(data.size(), 6, 10, QLatin1Char('0')).toLatin1() + data;
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "format fixture: %s\n", what);
    std::abort();
}

QByteArray zlibStream(const QByteArray &data)
{
    uLongf length = compressBound(uLong(data.size()));
    QByteArray out(int(length), '\0');
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &length, reinterpret_cast<const Bytef *>(data.constData()),
                  uLong(data.size()), 6) != Z_OK)
        fail("compress2 failed");
    out.resize(int(length));
    return out;
}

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
    QByteArray wram = randomBytes(savestate::kWramSize, seed);
    for (const savestate::Field &f : savestate::kFields) {
        if (f.min >= f.max)
            continue;
        const qint64 shown = f.min + qint64(getLE(wram, f.offset, f.width)) % (f.max - f.min + 1);
        putLE(wram, f.offset, f.width, savestate::storedValue(f, shown));
    }
    return wram;
}

// The blocks Snes9x 1.62 writes before and after "RAM", with their real
// lengths where they are fixed; the name block takes up the rest so that RAM
// starts at `ramAt`.
QByteArray snes9xSnapshot(const QByteArray &wram, qint64 ramAt, const QByteArray &version)
{
    QByteArray before;
    before += snes9xBlock("CPU", randomBytes(59, 21));
    before += snes9xBlock("REG", randomBytes(15, 22));
    before += snes9xBlock("PPU", randomBytes(2449, 23));
    before += snes9xBlock("DMA", randomBytes(208, 24));
    before += snes9xBlock("VRA", randomBytes(65536, 25));
    QByteArray state = "#!s9xsnp:" + version + "\n";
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
    return block + QByteArray((8 - data.size() % 8) % 8, '\0');
}

// As RetroArch 1.14 writes it: the core's state, achievements, the end.
QByteArray rastate(const QByteArray &core)
{
    return QByteArray("RASTATE\x01", 8) + rastateBlock("MEM ", core) + rastateBlock("ACHV", randomBytes(52, 50))
           + rastateBlock("END ", {});
}

QByteArray rzip(const QByteArray &content, quint32 chunkSize)
{
    QByteArray file = QByteArray("#RZIPv\x01#", 8) + le32Bytes(chunkSize) + le32Bytes(quint32(content.size()))
                      + le32Bytes(quint32(quint64(content.size()) >> 32));
    for (qint64 at = 0; at < content.size(); at += chunkSize) {
        const QByteArray packed = zlibStream(content.mid(int(at), int(chunkSize)));
        file += le32Bytes(quint32(packed.size())) + packed;
    }
    return file;
}

// As Snes9x's gzwrite writes it, with the file's name in the header.
QByteArray gzip(const QByteArray &content)
{
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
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
    return QByteArray("\x1f\x8b\x08\x08\x10\x32\x54\x76\x00\x03", 10) + QByteArray("Thalorim.000", 13) + packed
           + le32Bytes(crc) + le32Bytes(quint32(content.size()));
}

QByteArray unpackGzip(const QByteArray &file)
{
    return inflated(file.constData(), file.size(), 31, savestate::kWramSize * 16);
}

QList<QByteArray> rzipChunks(const QByteArray &file)
{
    QList<QByteArray> chunks;
    for (int at = 20; at + 4 <= file.size();) {
        const int length = int(getLE(file, at, 4));
        chunks << file.mid(at, 4 + length);
        at += 4 + length;
    }
    return chunks;
}

QByteArray unpackRzip(const QByteArray &file)
{
    QByteArray content;
    for (const QByteArray &chunk : rzipChunks(file)) {
        const QByteArray part = inflated(chunk.constData() + 4, chunk.size() - 4, 15, getLE(file, 8, 4));
        if (part.isEmpty())
            return {};
        content += part;
    }
    return content;
}

QStringList stateKinds()
{
    return {QStringLiteral("zsnes"),
            QStringLiteral("snes9x"),
            QStringLiteral("snes9x gzip"),
            QStringLiteral("bsnes performance"),
            QStringLiteral("bsnes balanced, 8 KiB cartridge RAM"),
            QStringLiteral("bsnes accuracy, 32 KiB cartridge RAM"),
            QStringLiteral("retroarch plain, snes9x"),
            QStringLiteral("retroarch plain, bsnes"),
            QStringLiteral("retroarch rzip, snes9x"),
            QStringLiteral("retroarch rzip, bsnes"),
            QStringLiteral("retroarch rzip, fields across a chunk border"),
            QStringLiteral("retroarch rzip, bare snes9x")};
}

StateImage buildState(const QString &kind, const QByteArray &wram)
{
    StateImage image;
    const qint64 rastateMem = 16;  // header and MEM's block header
    if (kind == QLatin1String("zsnes")) {
        image.content = randomBytes(kSaveStateSize, 60);
        image.content.replace(savestate::kZsnesWramOffset, wram.size(), wram);
        image.wramInContent = savestate::kZsnesWramOffset;
    } else if (kind.startsWith(QLatin1String("snes9x")) || kind.endsWith(QLatin1String("snes9x"))) {
        image.content = snes9xSnapshot(wram);
        image.wramInContent = 68503;
        if (kind.startsWith(QLatin1String("retroarch")) && !kind.contains(QLatin1String("bare"))) {
            image.content = rastate(image.content);
            image.wramInContent += rastateMem;
        }
    } else if (kind.contains(QLatin1String("chunk border"))) {
        // The run starts 100 bytes before the end of the first chunk.
        const qint64 ramAt = 131072 - 100 - savestate::kRunStart - rastateMem;
        image.content = rastate(snes9xSnapshot(wram, ramAt));
        image.wramInContent = ramAt + rastateMem;
    } else {
        const char *profile = kind.contains(QLatin1String("balanced")) ? "Balanced"
                              : kind.contains(QLatin1String("accuracy")) ? "Accuracy" : "Performance";
        const qint64 cartridgeRam = kind.contains(QLatin1String("8 KiB")) ? 8192 : kind.contains(QLatin1String("32 KiB")) ? 32768 : 0;
        image.content = bsnesBlob(wram, profile, cartridgeRam);
        image.wramInContent = kBsnesWramBase + cartridgeRam;
        if (kind.startsWith(QLatin1String("retroarch"))) {
            image.content = rastate(image.content);
            image.wramInContent += rastateMem;
        }
    }
    image.gzip = kind.contains(QLatin1String("gzip"));
    image.rzip = kind.contains(QLatin1String("rzip"));
    image.file = image.gzip ? gzip(image.content) : image.rzip ? rzip(image.content) : image.content;
    return image;
}

} // namespace fixture
