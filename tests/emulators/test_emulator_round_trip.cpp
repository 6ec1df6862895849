// The editor's library against real emulators: each emulator saves a state of
// the test ROM, the library reads the pattern the ROM wrote and saves new
// values into every field, and the emulator, loading the edited state, shows
// exactly those values in WRAM and every other byte as before.
//
// Every driver has the same command line:
//   DRIVER... make ROM OUT_STATE          the emulator's own state of the ROM
//   DRIVER... wram ROM STATE OUT_WRAM     the 131,072 bytes of WRAM after loading STATE

#include "rom/pattern.h"
#include "tests/emulators/round_trip.h"
#include "fields/field_map.h"
#include "file/save_state_file.h"
#include "tests/support/run_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

#include <algorithm>

using fields::FieldValues;
using fields::kFields;

using namespace round_trip;

namespace {

// What the core's own state is.
enum class CoreState {
    BsnesMercury,    // bsnes-mercury v094: "BST1", its profile's name, WRAM after cartridge RAM
    Snes9x12,        // "#!s9xsnp:0012", the npm package's Snes9x
    Snes9x14,        // "#!s9xsnp:0014", Snes9x 1.63
    Snes9x2010,      // "#!s9xsnp:0010"
    Snes9x2005,      // no header: a raw copy of the core's structures
    Snes9x2005Plus,  // the same with Blargg's sound processor
    Bsnes115,        // bsnes v115: "BST1", its size, "115.1", WRAM after cartridge RAM
};

// How the file on disk holds the core's state.
enum class Wrapping {
    Bare,            // the state itself
    Gzip,            // gzip-compressed by the test, as standalone Snes9x writes it
    RetroArchPlain,  // "RASTATE", the state in its "MEM " block, as the driver's RetroArch writes it
    RetroArchRzip,   // the same in RZIP chunks, written by RetroArch 1.14 itself
    TestRzip,        // "RASTATE" in RZIP chunks, written by the test as RetroArch 1.14 writes it
};

struct EmulatorRow {
    QByteArray name;
    QStringList driver;  // program and options, before "make" or "wram"
    const char *rom;     // file name in TEST_ROM_DIR
    CoreState core;
    Wrapping wrapping;
    const char *profile;    // bsnes-mercury profile
    int cartridgeRam;       // bytes the ROM's header asks for
    const char *builtCore;  // the core's file in LIBRETRO_CORES_DIR, built by the test command; or null
};

// WebAssembly RetroArch 1.21 with Snes9x; its own RetroArch file with --rastate.
QStringList snes9x(bool rastate)
{
    QStringList driver{"node", QStringLiteral(SNES9X_DRIVER), "--core", QStringLiteral(SNES9X_CORE_DIR)};
    if (rastate)
        driver << "--rastate";
    return driver;
}

QStringList bsnes(const char *profile) { return {QStringLiteral(LIBRETRO_HARNESS), "--core", profile}; }
QStringList retroArch(const char *profile, bool plain)
{
    QStringList driver{"bash", QStringLiteral(RETROARCH_DRIVER), "--core", profile};
    if (plain)
        driver << "--plain";
    return driver;
}
QStringList builtCore(const char *file)
{
    return {QStringLiteral(LIBRETRO_HARNESS), "--core", QDir(LIBRETRO_CORES_DIR).filePath(file)};
}

// Each core the test command builds, bare and in RZIP, with and without cartridge RAM.
void addBuiltCoreRows(QList<EmulatorRow> &rows, const char *name, CoreState core, const char *file)
{
    for (const Wrapping wrapping : {Wrapping::Bare, Wrapping::TestRzip}) {
        for (const bool cartridgeRam : {false, true}) {
            rows.append({QByteArray(wrapping == Wrapping::TestRzip ? "RZIP, " : "") + name
                             + (cartridgeRam ? ", cartridge RAM" : ""),
                         builtCore(file),
                         cartridgeRam ? "test_rom_sram.sfc" : "test_rom.sfc", core, wrapping, "",
                         cartridgeRam ? 8192 : 0, file});
        }
    }
}

const QList<EmulatorRow> &emulatorRows()
{
    static const QList<EmulatorRow> rows = [] {
        using C = CoreState;
        using W = Wrapping;
        QList<EmulatorRow> r{
            {"bsnes performance", bsnes("performance"), "test_rom.sfc", C::BsnesMercury, W::Bare, "Performance", 0, nullptr},
            {"bsnes performance, cartridge RAM", bsnes("performance"), "test_rom_sram.sfc", C::BsnesMercury, W::Bare, "Performance", 8192, nullptr},
            {"bsnes balanced", bsnes("balanced"), "test_rom.sfc", C::BsnesMercury, W::Bare, "Balanced", 0, nullptr},
            {"bsnes balanced, cartridge RAM", bsnes("balanced"), "test_rom_sram.sfc", C::BsnesMercury, W::Bare, "Balanced", 8192, nullptr},
            {"bsnes accuracy", bsnes("accuracy"), "test_rom.sfc", C::BsnesMercury, W::Bare, "Accuracy", 0, nullptr},
            {"bsnes accuracy, cartridge RAM", bsnes("accuracy"), "test_rom_sram.sfc", C::BsnesMercury, W::Bare, "Accuracy", 8192, nullptr},
            {"RetroArch RZIP, bsnes performance", retroArch("performance", false), "test_rom.sfc", C::BsnesMercury, W::RetroArchRzip, "Performance", 0, nullptr},
            {"RetroArch plain, bsnes performance", retroArch("performance", true), "test_rom.sfc", C::BsnesMercury, W::RetroArchPlain, "Performance", 0, nullptr},
            {"RetroArch RZIP, bsnes balanced, cartridge RAM", retroArch("balanced", false), "test_rom_sram.sfc", C::BsnesMercury, W::RetroArchRzip, "Balanced", 8192, nullptr},
            {"Snes9x", snes9x(false), "test_rom.sfc", C::Snes9x12, W::Bare, "", 0, nullptr},
            {"Snes9x, cartridge RAM", snes9x(false), "test_rom_sram.sfc", C::Snes9x12, W::Bare, "", 8192, nullptr},
            {"Snes9x gzip", snes9x(false), "test_rom.sfc", C::Snes9x12, W::Gzip, "", 0, nullptr},
            {"Snes9x gzip, cartridge RAM", snes9x(false), "test_rom_sram.sfc", C::Snes9x12, W::Gzip, "", 8192, nullptr},
            {"RetroArch 1.21 plain, Snes9x", snes9x(true), "test_rom.sfc", C::Snes9x12, W::RetroArchPlain, "", 0, nullptr},
        };
        addBuiltCoreRows(r, "Snes9x 1.63", C::Snes9x14, "snes9x_libretro.so");
        addBuiltCoreRows(r, "Snes9x 2010", C::Snes9x2010, "snes9x2010_libretro.so");
        addBuiltCoreRows(r, "Snes9x 2005", C::Snes9x2005, "snes9x2005_libretro.so");
        addBuiltCoreRows(r, "Snes9x 2005 Plus", C::Snes9x2005Plus, "snes9x2005_plus_libretro.so");
        addBuiltCoreRows(r, "bsnes v115", C::Bsnes115, "bsnes_libretro.so");
        return r;
    }();
    return rows;
}

// The bsnes-mercury v094 blob: its profile name at 584, WRAM at 10,915 + N
// after the cartridge RAM's N bytes, and its size per profile when N = 0.
constexpr int kBsnesWramBase = 10915;
constexpr int kBsnesProfileAt = 584;
int bsnesBlobSize(const QByteArray &profile)
{
    return profile == "Performance" ? 320941 : profile == "Balanced" ? 375848 : 289684;
}

// bsnes v115: "BST1", a 32-bit size, the version in 16 bytes, a 512-byte
// description, two flags, the random generator's state; WRAM at 644 + N.
constexpr int kBsnes115WramBase = 644;
constexpr int kBsnes115Size = 282231;

// A Snes9x snapshot: its header, and where its "RAM" block's data starts (with
// cartridge RAM or without: Snes9x keeps it in a block of fixed size after WRAM).
struct Snes9xLayout {
    const char *header;
    int ramAt;
};
Snes9xLayout snes9xLayout(CoreState core)
{
    switch (core) {
    case CoreState::Snes9x12: return {"#!s9xsnp:0012\n", 68503};
    case CoreState::Snes9x14: return {"#!s9xsnp:0014\n", 68503};
    case CoreState::Snes9x2010: return {"#!s9xsnp:0010\n", 68489};
    default: return {nullptr, 0};
    }
}

// Snes9x 2005 copies its C structures one after another, WRAM after the CPU's,
// the PPU's, DMA's and VRAM; the sizes are those of an x86-64 build.
constexpr int kSnes9x2005WramAt = 0x10C4C;

// The whole state's size where it is pinned: per core, and for the bsnes
// cores plus the cartridge RAM the state carries; 0 where it is not pinned.
qsizetype pinnedStateSize(const EmulatorRow &row)
{
    switch (row.core) {
    case CoreState::BsnesMercury: return bsnesBlobSize(row.profile) + row.cartridgeRam;
    case CoreState::Snes9x14: return 823407;
    case CoreState::Snes9x2010: return 826458;
    case CoreState::Snes9x2005: return 562192;
    case CoreState::Snes9x2005Plus: return 564544;
    case CoreState::Bsnes115: return kBsnes115Size + row.cartridgeRam;
    case CoreState::Snes9x12: return 0;
    }
    return 0;
}

constexpr qsizetype kMaxStateSize = 16 * 1024 * 1024;

quint32 le32(const QByteArray &bytes, qsizetype at)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at);
    return p[0] | p[1] << 8 | p[2] << 16 | quint32(p[3]) << 24;
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The first byte of `wram` that is neither the new value of a field nor, outside
// the fields, the baseline's byte; empty when there is none.
QString firstWrongByte(const QByteArray &wram, const QByteArray &baseline, const FieldValues &values)
{
    QByteArray expected = baseline;
    for (size_t i = 0; i < kFields.size(); ++i) {
        for (int k = 0; k < kFields[i].width; ++k)
            expected[kFields[i].offset + k] = char(values[i] >> (8 * k));
    }
    for (qsizetype at = 0; at < expected.size(); ++at) {
        if (wram.at(at) != expected.at(at))
            return QStringLiteral("WRAM byte $%1 is %2, expected %3")
                .arg(at, 4, 16, QLatin1Char('0'))
                .arg(uint(uchar(wram.at(at))), 2, 16, QLatin1Char('0'))
                .arg(uint(uchar(expected.at(at))), 2, 16, QLatin1Char('0'));
    }
    return {};
}

// RZIP: "#RZIPv\x01#", 32-bit chunk size, 64-bit total size, then chunks of a
// 32-bit compressed length and an independent zlib stream.
QByteArray inflateRzip(const QByteArray &file, QString *why)
{
    if (!file.startsWith(QByteArray("#RZIPv\x01#", 8)) || file.size() < 20) {
        *why = QStringLiteral("no RZIP header");
        return {};
    }
    const quint32 chunkSize = le32(file, 8);
    const quint64 total = le32(file, 12) | quint64(le32(file, 16)) << 32;
    if (chunkSize != 131072 || total > 16 * 1024 * 1024) {
        *why = QStringLiteral("chunk size %1, total %2").arg(chunkSize).arg(total);
        return {};
    }
    QByteArray out;
    qsizetype at = 20;
    while (quint64(out.size()) < total) {
        if (file.size() - at < 4 || file.size() - at - 4 < qsizetype(le32(file, at))) {
            *why = QStringLiteral("chunk at %1 runs past the end").arg(at);
            return {};
        }
        const quint32 length = le32(file, at);
        QByteArray chunk(qsizetype(std::min<quint64>(chunkSize, total - out.size())), '\0');
        uLongf chunkLength = uLongf(chunk.size());
        if (uncompress(reinterpret_cast<Bytef *>(chunk.data()), &chunkLength,
                       reinterpret_cast<const Bytef *>(file.constData() + at + 4), length) != Z_OK
            || chunkLength != uLongf(chunk.size())) {
            *why = QStringLiteral("chunk at %1 does not inflate to %2 bytes").arg(at).arg(chunk.size());
            return {};
        }
        out += chunk;
        at += 4 + length;
    }
    if (at != file.size())
        *why = QStringLiteral("%1 bytes after the last chunk").arg(file.size() - at);
    return out;
}

// RASTATE: "RASTATE" + version 1, then blocks of a 4-byte name, a 32-bit
// length and the data padded to 8. Returns where the "MEM " data starts.
qsizetype memBlockAt(const QByteArray &file, qsizetype *length, QString *why)
{
    if (!file.startsWith(QByteArray("RASTATE\x01", 8))) {
        *why = QStringLiteral("no RASTATE header");
        return -1;
    }
    for (qsizetype at = 8; file.size() - at >= 8;) {
        const QByteArray name = file.mid(at, 4);
        const quint32 blockLength = le32(file, at + 4);
        if (file.size() - at - 8 < qsizetype(blockLength))
            break;
        if (name == "MEM ") {
            *length = blockLength;
            return at + 8;
        }
        if (name == "END ")
            break;
        at += 8 + ((qsizetype(blockLength) + 7) & ~qsizetype(7));
    }
    *why = QStringLiteral("no MEM block");
    return -1;
}

// The file RetroArch 1.14 writes of a core's state, as its driver shows it:
// "RASTATE" + version 1, a "MEM " block with the state padded to 8 bytes, an
// empty "END " block; in RZIP chunks of 128 KiB, each a zlib stream.
QByteArray rastate(const QByteArray &coreState)
{
    auto block = [](const char *name, const QByteArray &data) {
        QByteArray out(name, 4);
        const quint32 length = quint32(data.size());
        for (int k = 0; k < 4; ++k)
            out += char(length >> (8 * k));
        out += data;
        out += QByteArray((8 - data.size() % 8) % 8, '\0');
        return out;
    };
    return QByteArray("RASTATE\x01", 8) + block("MEM ", coreState) + block("END ", {});
}

QByteArray rzip(const QByteArray &data)
{
    constexpr quint32 kChunk = 131072;
    auto le = [](quint64 value, int bytes) {
        QByteArray out;
        for (int k = 0; k < bytes; ++k)
            out += char(value >> (8 * k));
        return out;
    };
    QByteArray out = QByteArray("#RZIPv\x01#", 8) + le(kChunk, 4) + le(quint64(data.size()), 8);
    for (qsizetype at = 0; at < data.size(); at += kChunk) {
        const qsizetype length = std::min<qsizetype>(kChunk, data.size() - at);
        QByteArray chunk(qsizetype(compressBound(uLong(length))), '\0');
        uLongf chunkLength = uLongf(chunk.size());
        if (compress2(reinterpret_cast<Bytef *>(chunk.data()), &chunkLength,
                      reinterpret_cast<const Bytef *>(data.constData() + at), uLong(length), Z_DEFAULT_COMPRESSION)
            != Z_OK)
            return {};
        out += le(chunkLength, 4) + chunk.left(qsizetype(chunkLength));
    }
    return out;
}

// The gzip file standalone Snes9x writes, from the snapshot the core writes.
QByteArray gzip(const QByteArray &data)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

// One whole gzip member and nothing after it.
QByteArray gunzip(const QByteArray &file, QString *why)
{
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK) {
        *why = QStringLiteral("zlib");
        return {};
    }
    QByteArray out;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(file.constData()));
    stream.avail_in = uInt(file.size());
    int result = Z_OK;
    while (result == Z_OK && out.size() < kMaxStateSize) {
        out.resize(out.size() + 65536);
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + out.size() - 65536);
        stream.avail_out = 65536;
        result = inflate(&stream, Z_NO_FLUSH);
        out.resize(qsizetype(stream.total_out));
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        *why = QStringLiteral("the gzip stream does not end (zlib %1)").arg(result);
    else if (stream.avail_in != 0)
        *why = QStringLiteral("%1 bytes after the gzip stream").arg(stream.avail_in);
    return why->isEmpty() ? out : QByteArray();
}

// Snes9x: "#!s9xsnp:" and four digits of version, "\n", then blocks of a
// 3-letter name, ":", six ASCII digits of length, ":" and the data. Returns
// where the "RAM" data starts.
qsizetype snes9xRamAt(const QByteArray &snapshot, const char *header, QString *why)
{
    if (!snapshot.startsWith(header)) {
        *why = QStringLiteral("it starts %1").arg(QString::fromLatin1(snapshot.left(14).toPercentEncoding()));
        return -1;
    }
    for (qsizetype at = 14; snapshot.size() - at >= 11;) {
        const QByteArray name = snapshot.mid(at, 3);
        const QByteArray digits = snapshot.mid(at + 4, 6);
        const int length = digits.toInt();
        if (snapshot.at(at + 3) != ':' || snapshot.at(at + 10) != ':'
            || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })
            || snapshot.size() - at - 11 < length) {
            *why = QStringLiteral("block %1 at %2 is broken").arg(QString::fromLatin1(name)).arg(at);
            return -1;
        }
        if (name == "RAM") {
            if (length != test_rom::kWramSize)
                *why = QStringLiteral("the RAM block holds %1 bytes").arg(length);
            return why->isEmpty() ? at + 11 : -1;
        }
        at += 11 + length;
    }
    *why = QStringLiteral("no RAM block");
    return -1;
}

} // namespace

class TestEmulatorRoundTrip final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void emulatorsKeepWramWhereMeasured_data() { addEmulatorRows(); }
    void emulatorsKeepWramWhereMeasured();

    void editedStateLoadsInTheEmulator_data() { addEmulatorRows(); }
    void editedStateLoadsInTheEmulator();

    void batterySaveIsRefusedByItsName_data();
    void batterySaveIsRefusedByItsName();
    void gameImageIsRefused();

private:
    void addEmulatorRows();
    bool drive(const QStringList &arguments);
    bool makeState(const QString &state);
    // Has the row's emulator make `state` of its ROM; that state's WRAM, or empty with error_ set.
    QByteArray startRow(const EmulatorRow &emulator, const QString &state);
    QByteArray wramOf(const QString &state);
    // The file as the test wraps the emulator's state (gzip, RZIP), and back.
    QByteArray wrapped(const QByteArray &state) const;
    QByteArray unwrapped(const QByteArray &file, QString *why) const;

    QTemporaryDir dir_;
    QStringList driver_;
    QString rom_;
    Wrapping wrapping_ = Wrapping::Bare;
    QString error_;
};

void TestEmulatorRoundTrip::initTestCase()
{
    QVERIFY(dir_.isValid());
    const auto &last = kFields.back();
    // The ROM writes its pattern over exactly the fields' span.
    QCOMPARE(kFields.front().offset, test_rom::kPatternWramOffset);
    QCOMPARE(test_rom::kPatternLength, last.offset + last.width - kFields.front().offset);
    for (const char *rom : {"test_rom.sfc", "test_rom_sram.sfc"})
        QVERIFY2(QFile::exists(QDir(TEST_ROM_DIR).filePath(rom)), rom);
}

void TestEmulatorRoundTrip::init()
{
    error_.clear();
    if (!QTest::currentDataTag())
        return;  // no emulator's row
    QFETCH(int, row);
    const EmulatorRow &emulator = emulatorRows()[row];
    if (!emulator.builtCore)
        return;
    // The test command builds these cores from the pinned sources beside the
    // project; a clone without them skips these rows, and only these.
    if (!QFileInfo::exists(EMULATOR_SOURCES_DIR))
        QSKIP(qPrintable(QStringLiteral("no emulator sources at %1: put the pinned core archives "
                                        "(snes9x-, snes9x2010-, snes9x2005-, bsnes-<commit>.tar.gz) and their "
                                        "SHA256SUMS there to build %2")
                             .arg(EMULATOR_SOURCES_DIR, emulator.builtCore)));
    const QString core = QDir(LIBRETRO_CORES_DIR).filePath(emulator.builtCore);
    QVERIFY2(QFileInfo::exists(core),
             qPrintable(core + " was not built; the test libretro_cores_build says why"));
}

void TestEmulatorRoundTrip::addEmulatorRows()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < emulatorRows().size(); ++i)
        QTest::newRow(emulatorRows()[i].name.constData()) << i;
}

bool TestEmulatorRoundTrip::drive(const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", dir_.path());
    QStringList all = driver_.mid(1) + arguments;
    const ProcessRun run = runProcess(driver_.first(), all, environment, 180000);
    if (run.exitCode != 0)
        error_ = driver_.join(' ') + ' ' + arguments.join(' ') + ":\n" + run.describe();
    return run.exitCode == 0;
}

QByteArray TestEmulatorRoundTrip::wrapped(const QByteArray &state) const
{
    switch (wrapping_) {
    case Wrapping::Gzip: return gzip(state);
    case Wrapping::TestRzip: return rzip(rastate(state));
    default: return state;
    }
}

QByteArray TestEmulatorRoundTrip::unwrapped(const QByteArray &file, QString *why) const
{
    switch (wrapping_) {
    case Wrapping::Gzip: return gunzip(file, why);
    // The harness takes a RASTATE file as RetroArch does; RZIP is RetroArch's own layer.
    case Wrapping::TestRzip: return inflateRzip(file, why);
    default: return file;
    }
}

bool TestEmulatorRoundTrip::makeState(const QString &state)
{
    QFile::remove(state);
    if (!drive({"make", rom_, state}))
        return false;
    if (wrapping_ == Wrapping::Gzip || wrapping_ == Wrapping::TestRzip) {
        const QByteArray file = wrapped(readAll(state));
        if (file.isEmpty() || !writeAll(state, file)) {
            error_ = QStringLiteral("cannot wrap ") + state;
            return false;
        }
    }
    return true;
}

QByteArray TestEmulatorRoundTrip::wramOf(const QString &state)
{
    const QString out = dir_.filePath("wram");
    QFile::remove(out);
    QString loaded = state;
    if (wrapping_ == Wrapping::Gzip || wrapping_ == Wrapping::TestRzip) {
        QString why;
        const QByteArray plain = unwrapped(readAll(state), &why);
        loaded = dir_.filePath("unwrapped.state");
        if (!why.isEmpty() || !writeAll(loaded, plain)) {
            error_ = state + ": " + why;
            return {};
        }
    }
    if (!drive({"wram", rom_, loaded, out}))
        return {};
    const QByteArray wram = readAll(out);
    if (wram.size() != test_rom::kWramSize) {
        error_ = QStringLiteral("the driver wrote %1 bytes of WRAM").arg(wram.size());
        return {};
    }
    return wram;
}

QByteArray TestEmulatorRoundTrip::startRow(const EmulatorRow &emulator, const QString &state)
{
    driver_ = emulator.driver;
    rom_ = QDir(TEST_ROM_DIR).filePath(emulator.rom);
    wrapping_ = emulator.wrapping;
    return makeState(state) ? wramOf(state) : QByteArray();
}

// What the formats rely on, checked against the emulators: where the core's
// state sits in each container, its header, version and size, and where WRAM
// starts in it (a bsnes blob's 10,915 + N or 644 + N after N bytes of
// cartridge RAM, a Snes9x snapshot's "RAM" block, Snes9x 2005's fixed
// offset): an edit of those bytes alone shows in the emulator's WRAM and
// nowhere else.
void TestEmulatorRoundTrip::emulatorsKeepWramWhereMeasured()
{
    QFETCH(int, row);
    const EmulatorRow &emulator = emulatorRows()[row];
    QElapsedTimer timer;
    timer.start();
    const QString state = dir_.filePath("made.state");
    const QByteArray baseline = startRow(emulator, state);
    QVERIFY2(!baseline.isEmpty(), qPrintable(error_));

    QByteArray file = readAll(state);
    QString why;
    if (emulator.wrapping == Wrapping::RetroArchRzip || emulator.wrapping == Wrapping::TestRzip) {
        file = inflateRzip(file, &why);
        QVERIFY2(why.isEmpty(), qPrintable("RZIP: " + why));
    }
    if (emulator.wrapping == Wrapping::Gzip) {
        file = gunzip(file, &why);
        QVERIFY2(why.isEmpty(), qPrintable("gzip: " + why));
    }
    qsizetype blobAt = 0;
    qsizetype blobLength = file.size();
    if (emulator.wrapping == Wrapping::RetroArchPlain || emulator.wrapping == Wrapping::RetroArchRzip
        || emulator.wrapping == Wrapping::TestRzip) {
        blobAt = memBlockAt(file, &blobLength, &why);
        QVERIFY2(blobAt >= 0, qPrintable("RASTATE: " + why));
    }
    const QByteArray blob = file.mid(blobAt, blobLength);
    // Neither the file as made nor the core's state in it is taken for a game image, text or another kind.
    QVERIFY2(otherKindOf(readAll(state)).isEmpty(), qPrintable(otherKindOf(readAll(state))));
    QVERIFY2(otherKindOf(blob).isEmpty(), qPrintable(otherKindOf(blob)));
    // The files the test writes for the built cores are what RetroArch writes:
    // the same RASTATE around the core's state, the same RZIP, byte for byte.
    if (emulator.wrapping == Wrapping::RetroArchPlain || emulator.wrapping == Wrapping::RetroArchRzip)
        QVERIFY2(file == rastate(blob), "RetroArch's file is not the test's RASTATE of its MEM block");
    if (emulator.wrapping == Wrapping::RetroArchRzip)
        QVERIFY2(rzip(file) == readAll(state), "RetroArch's RZIP file is not the test's RZIP of its content");
    if (const qsizetype size = pinnedStateSize(emulator))
        QCOMPARE(blob.size(), size);
    qsizetype wramAt = 0;
    switch (emulator.core) {
    case CoreState::Snes9x12:
    case CoreState::Snes9x14:
    case CoreState::Snes9x2010: {
        const Snes9xLayout layout = snes9xLayout(emulator.core);
        const qsizetype ramAt = snes9xRamAt(blob, layout.header, &why);
        QVERIFY2(ramAt >= 0, qPrintable("Snes9x snapshot: " + why));
        QCOMPARE(ramAt, qsizetype(layout.ramAt));
        wramAt = blobAt + ramAt;
        break;
    }
    case CoreState::Snes9x2005:
    case CoreState::Snes9x2005Plus:
        wramAt = blobAt + kSnes9x2005WramAt;
        break;
    case CoreState::BsnesMercury:
        QVERIFY2(blob.startsWith("BST1"), "the blob starts with BST1");
        QCOMPARE(le32(blob, 4), 27u);
        QCOMPARE(blob.mid(kBsnesProfileAt, 16), QByteArray(emulator.profile).leftJustified(16, '\0'));
        wramAt = blobAt + kBsnesWramBase + emulator.cartridgeRam;
        break;
    case CoreState::Bsnes115:
        QVERIFY2(blob.startsWith("BST1"), "the blob starts with BST1");
        QCOMPARE(qsizetype(le32(blob, 4)), blob.size());
        QCOMPARE(blob.mid(8, 16), QByteArray("115.1").leftJustified(16, '\0'));
        wramAt = blobAt + kBsnes115WramBase + emulator.cartridgeRam;
        break;
    }
    QCOMPARE(file.mid(wramAt, test_rom::kWramSize), baseline);
    for (int i = 0; i < test_rom::kPatternLength; ++i) {
        const qsizetype at = wramAt + test_rom::kPatternWramOffset + i;
        QCOMPARE(uchar(file.at(at)), test_rom::patternByte(i));
        file[at] = char(~file.at(at));
    }
    // RetroArch loads a decompressed RZIP state as a plain RASTATE file; what
    // the test compressed, it compresses again.
    const QString edited = dir_.filePath("patched.state");
    QVERIFY(writeAll(edited, emulator.wrapping == Wrapping::Gzip       ? gzip(file)
                             : emulator.wrapping == Wrapping::TestRzip ? rzip(file)
                                                                       : file));
    const QByteArray wram = wramOf(edited);
    QVERIFY2(!wram.isEmpty(), qPrintable(error_));
    for (qsizetype at = 0; at < wram.size(); ++at) {
        const bool inSpan = at >= test_rom::kPatternWramOffset
                            && at < test_rom::kPatternWramOffset + test_rom::kPatternLength;
        const char expected = inSpan ? char(~baseline.at(at)) : baseline.at(at);
        QVERIFY2(wram.at(at) == expected, qPrintable(QStringLiteral("WRAM byte $%1").arg(at, 4, 16)));
    }
    const bool unpacked = emulator.wrapping == Wrapping::RetroArchRzip || emulator.wrapping == Wrapping::TestRzip
                          || emulator.wrapping == Wrapping::Gzip;
    qInfo("%s: state %lld bytes, blob %lld bytes at %lld, WRAM at %lld of the %s; %lld ms", emulator.name.constData(),
          qint64(readAll(state).size()), qint64(blob.size()), qint64(blobAt), qint64(wramAt),
          unpacked ? "decompressed file" : "file", qint64(timer.elapsed()));
}

void TestEmulatorRoundTrip::editedStateLoadsInTheEmulator()
{
    QFETCH(int, row);
    const EmulatorRow &emulator = emulatorRows()[row];
    QElapsedTimer timer;
    timer.start();
    const QString state = dir_.filePath("round trip.state");
    const QByteArray baseline = startRow(emulator, state);
    QVERIFY2(!baseline.isEmpty(), qPrintable(error_));
    for (int i = 0; i < test_rom::kPatternLength; ++i)
        QCOMPARE(uchar(baseline.at(test_rom::kPatternWramOffset + i)), test_rom::patternByte(i));

    const file::ReadResult read = file::readFields(state);
    const QString notPattern = notThePattern(read, QString::fromLatin1(emulator.name));
    QVERIFY2(notPattern.isEmpty(), qPrintable(notPattern));

    const FieldValues edited = flippedValues(read.values);
    const QString saveError = file::writeFields(state, edited);
    QVERIFY2(saveError.isEmpty(), qPrintable(saveError));
    const file::ReadResult reread = file::readFields(state);
    QVERIFY2(reread.ok(), qPrintable(reread.error));
    QVERIFY(reread.values == edited);

    const QByteArray wram = wramOf(state);
    QVERIFY2(!wram.isEmpty(), qPrintable(error_));
    const QString wrong = firstWrongByte(wram, baseline, edited);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    qInfo("%s: %lld ms", emulator.name.constData(), qint64(timer.elapsed()));
}

// The cores that show their save RAM through the libretro API, as front ends
// write it to a battery save: every one the harness drives but bsnes v115,
// which shows none.
void TestEmulatorRoundTrip::batterySaveIsRefusedByItsName_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < emulatorRows().size(); ++i) {
        const EmulatorRow &r = emulatorRows()[i];
        if (r.driver.first() == QLatin1String(LIBRETRO_HARNESS) && r.wrapping == Wrapping::Bare && r.cartridgeRam
            && r.core != CoreState::Bsnes115)
            QTest::newRow(r.name.constData()) << i;
    }
}

// A battery save has no header to tell it by: named .srm it is refused, and
// named otherwise it is read as ZSNES's, as it always was.
void TestEmulatorRoundTrip::batterySaveIsRefusedByItsName()
{
    QFETCH(int, row);
    const EmulatorRow &emulator = emulatorRows()[row];
    driver_ = emulator.driver;
    const QString srm = dir_.filePath("Game.srm");
    QFile::remove(srm);
    QVERIFY2(drive({"sram", QDir(TEST_ROM_DIR).filePath(emulator.rom), srm}), qPrintable(error_));
    const QByteArray battery = readAll(srm);
    QCOMPARE(battery.size(), emulator.cartridgeRam);
    for (int i = 0; i < test_rom::kSaveSlotLength; ++i)
        QCOMPARE(uchar(battery.at(i)), test_rom::saveSlotByte(i));

    const QString refusal = QStringLiteral("it looks like a battery save (the game's own save slots), not a save state; "
                                           "the editor edits save states");
    QCOMPARE(file::readFields(srm).error, QStringLiteral("Could not load \"%1\": %2.").arg(srm, refusal));
    QCOMPARE(file::writeFields(srm, flippedValues(fields::FieldValues{})),
             QStringLiteral("Could not save \"%1\": %2.").arg(srm, refusal));
    QVERIFY2(readAll(srm) == battery, "a refused save changed the battery save");

    const QString bin = dir_.filePath("Game.bin");
    QFile::remove(bin);
    QVERIFY(QFile::rename(srm, bin));
    const file::ReadResult read = file::readFields(bin);
    QVERIFY2(read.ok(), qPrintable(read.error));
    QVERIFY2(read.values == fields::fieldsFromBytes(battery), "not read as a ZSNES state");
}

// The test ROM itself, as built and behind a copier's 512-byte header.
void TestEmulatorRoundTrip::gameImageIsRefused()
{
    const QString refusal = QStringLiteral("it is a SNES game image, not a save state");
    for (const char *rom : {"test_rom.sfc", "test_rom_sram.sfc"}) {
        const QByteArray image = readAll(QDir(TEST_ROM_DIR).filePath(rom));
        QCOMPARE(image.size(), 128 * 1024);
        for (const bool copier : {false, true}) {
            const QString path = dir_.filePath(copier ? "Game.smc" : "Game.sfc");
            const QByteArray file = copier ? QByteArray(512, '\0') + image : image;
            QVERIFY(writeAll(path, file));
            QCOMPARE(file::readFields(path).error, QStringLiteral("Could not load \"%1\": %2.").arg(path, refusal));
            QCOMPARE(file::writeFields(path, flippedValues(fields::FieldValues{})),
                     QStringLiteral("Could not save \"%1\": %2.").arg(path, refusal));
            QVERIFY2(readAll(path) == file, "a refused save changed the game image");
        }
    }
}

QTEST_GUILESS_MAIN(TestEmulatorRoundTrip)
#include "test_emulator_round_trip.moc"
