// The editor's library against real emulators: each emulator saves a state of
// the test ROM, the library reads the pattern the ROM wrote and saves new
// values into every field, and the emulator, loading the edited state, shows
// exactly those values in WRAM and every other byte as before.
//
// Every driver has the same command line:
//   DRIVER... make ROM OUT_STATE          the emulator's own state of the ROM
//   DRIVER... wram ROM STATE OUT_WRAM     the 131,072 bytes of WRAM after loading STATE

#include "rom/pattern.h"
#include "savestate/field_map.h"
#include "savestate/save_state_file.h"
#include "tests/support/run_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

#include <algorithm>

using savestate::FieldValues;
using savestate::kFields;

namespace {

// How the emulator's state file holds the core's blob, for the layout checks.
enum class Container {
    BsnesBlob,       // the bsnes-mercury blob itself
    RetroArchPlain,  // "RASTATE", the blob in its "MEM " block
    RetroArchRzip,   // the same, in RZIP chunks
    Snes9x,          // a Snes9x snapshot itself
    Snes9xGzip,      // the same gzip-compressed, as standalone Snes9x writes it
    RetroArchSnes9x, // "RASTATE", a Snes9x snapshot in its "MEM " block
    Other,           // not a bsnes-mercury state: round trip only
};

bool isSnes9x(Container container)
{
    return container == Container::Snes9x || container == Container::Snes9xGzip
           || container == Container::RetroArchSnes9x;
}

struct EmulatorRow {
    const char *name;
    QStringList driver;  // program and options, before "make" or "wram"
    const char *rom;     // file name in TEST_ROM_DIR
    Container container;
    const char *profile;  // bsnes-mercury profile
    int cartridgeRam;     // bytes the ROM's header asks for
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

const QList<EmulatorRow> &emulatorRows()
{
    static const QList<EmulatorRow> rows{
        {"bsnes performance", bsnes("performance"), "test_rom.sfc", Container::BsnesBlob, "Performance", 0},
        {"bsnes performance, cartridge RAM", bsnes("performance"), "test_rom_sram.sfc", Container::BsnesBlob, "Performance", 8192},
        {"bsnes balanced", bsnes("balanced"), "test_rom.sfc", Container::BsnesBlob, "Balanced", 0},
        {"bsnes balanced, cartridge RAM", bsnes("balanced"), "test_rom_sram.sfc", Container::BsnesBlob, "Balanced", 8192},
        {"bsnes accuracy", bsnes("accuracy"), "test_rom.sfc", Container::BsnesBlob, "Accuracy", 0},
        {"bsnes accuracy, cartridge RAM", bsnes("accuracy"), "test_rom_sram.sfc", Container::BsnesBlob, "Accuracy", 8192},
        {"RetroArch RZIP, bsnes performance", retroArch("performance", false), "test_rom.sfc", Container::RetroArchRzip, "Performance", 0},
        {"RetroArch plain, bsnes performance", retroArch("performance", true), "test_rom.sfc", Container::RetroArchPlain, "Performance", 0},
        {"RetroArch RZIP, bsnes balanced, cartridge RAM", retroArch("balanced", false), "test_rom_sram.sfc", Container::RetroArchRzip, "Balanced", 8192},
        {"Snes9x", snes9x(false), "test_rom.sfc", Container::Snes9x, "", 0},
        {"Snes9x, cartridge RAM", snes9x(false), "test_rom_sram.sfc", Container::Snes9x, "", 8192},
        {"Snes9x gzip", snes9x(false), "test_rom.sfc", Container::Snes9xGzip, "", 0},
        {"Snes9x gzip, cartridge RAM", snes9x(false), "test_rom_sram.sfc", Container::Snes9xGzip, "", 8192},
        {"RetroArch 1.21 plain, Snes9x", snes9x(true), "test_rom.sfc", Container::RetroArchSnes9x, "", 0},
    };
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

// Where the snapshot (version 12) of the npm package's Snes9x holds WRAM, with
// cartridge RAM or without.
constexpr int kSnes9xRamAt = 68503;
constexpr qsizetype kMaxStateSize = 16 * 1024 * 1024;

quint32 le32(const QByteArray &bytes, qsizetype at)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at);
    return p[0] | p[1] << 8 | p[2] << 16 | quint32(p[3]) << 24;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The field table places fields by their WRAM offset, in every format.
int wramOffset(const savestate::Field &field)
{
    return field.offset;
}

quint32 patternValue(const savestate::Field &field)
{
    quint32 value = 0;
    const int at = wramOffset(field) - test_rom::kPatternWramOffset;
    for (int k = 0; k < field.width; ++k)
        value |= quint32(test_rom::patternByte(at + k)) << (8 * k);
    return value;
}

// Every bit flipped: differs from the pattern in every byte.
FieldValues flippedValues(const FieldValues &values)
{
    FieldValues flipped{};
    for (size_t i = 0; i < kFields.size(); ++i)
        flipped[i] = values[i] ^ (kFields[i].width == 4 ? 0xFFFFFFFFu : (1u << (8 * kFields[i].width)) - 1);
    return flipped;
}

// The first byte of `wram` that is neither the new value of a field nor, outside
// the fields, the baseline's byte; empty when there is none.
QString firstWrongByte(const QByteArray &wram, const QByteArray &baseline, const FieldValues &values)
{
    QByteArray expected = baseline;
    for (size_t i = 0; i < kFields.size(); ++i) {
        for (int k = 0; k < kFields[i].width; ++k)
            expected[wramOffset(kFields[i]) + k] = char(values[i] >> (8 * k));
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

// Snes9x: "#!s9xsnp:0012\n", then blocks of a 3-letter name, ":", six ASCII
// digits of length, ":" and the data. Returns where the "RAM" data starts.
qsizetype snes9xRamAt(const QByteArray &snapshot, QString *why)
{
    if (!snapshot.startsWith("#!s9xsnp:0012\n")) {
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

    void emulatorsKeepWramWhereMeasured_data() { addEmulatorRows(true); }
    void emulatorsKeepWramWhereMeasured();

    void editedStateLoadsInTheEmulator_data() { addEmulatorRows(false); }
    void editedStateLoadsInTheEmulator();

private:
    void addEmulatorRows(bool bsnesOnly);
    bool drive(const QStringList &arguments);
    bool makeState(const QString &state);
    // Has the row's emulator make `state` of its ROM; that state's WRAM, or empty with error_ set.
    QByteArray startRow(const EmulatorRow &emulator, const QString &state);
    QByteArray wramOf(const QString &state);

    QTemporaryDir dir_;
    QStringList driver_;
    QString rom_;
    bool gzip_ = false;  // the state on disk is gzip, the emulator's is not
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
}

void TestEmulatorRoundTrip::addEmulatorRows(bool bsnesOnly)
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < emulatorRows().size(); ++i) {
        if (!bsnesOnly || emulatorRows()[i].container != Container::Other)
            QTest::newRow(emulatorRows()[i].name) << i;
    }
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

bool TestEmulatorRoundTrip::makeState(const QString &state)
{
    QFile::remove(state);
    if (!drive({"make", rom_, state}))
        return false;
    if (gzip_ && !writeAll(state, gzip(readAll(state)))) {
        error_ = QStringLiteral("cannot gzip ") + state;
        return false;
    }
    return true;
}

QByteArray TestEmulatorRoundTrip::wramOf(const QString &state)
{
    const QString out = dir_.filePath("wram");
    QFile::remove(out);
    QString loaded = state;
    if (gzip_) {
        QString why;
        const QByteArray plain = gunzip(readAll(state), &why);
        loaded = dir_.filePath("gunzipped.state");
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
    gzip_ = emulator.container == Container::Snes9xGzip;
    return makeState(state) ? wramOf(state) : QByteArray();
}

// What the formats rely on, checked against the emulators: where the blob sits
// in each container, its header, its size per profile and cartridge RAM, and
// that WRAM starts at 10,915 + N in a bsnes-mercury blob and in the "RAM" block
// of a Snes9x snapshot: an edit of those bytes alone shows in the emulator's
// WRAM and nowhere else.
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
    if (emulator.container == Container::RetroArchRzip) {
        file = inflateRzip(file, &why);
        QVERIFY2(why.isEmpty(), qPrintable("RZIP: " + why));
    }
    if (gzip_) {
        file = gunzip(file, &why);
        QVERIFY2(why.isEmpty(), qPrintable("gzip: " + why));
    }
    qsizetype blobAt = 0;
    qsizetype blobLength = file.size();
    if (emulator.container == Container::RetroArchPlain || emulator.container == Container::RetroArchRzip
        || emulator.container == Container::RetroArchSnes9x) {
        blobAt = memBlockAt(file, &blobLength, &why);
        QVERIFY2(blobAt >= 0, qPrintable("RASTATE: " + why));
    }
    const QByteArray blob = file.mid(blobAt, blobLength);
    qsizetype wramAt = 0;
    if (isSnes9x(emulator.container)) {
        // Snes9x keeps cartridge RAM in a block of fixed size after WRAM.
        const qsizetype ramAt = snes9xRamAt(blob, &why);
        QVERIFY2(ramAt >= 0, qPrintable("Snes9x snapshot: " + why));
        QCOMPARE(ramAt, qsizetype(kSnes9xRamAt));
        wramAt = blobAt + ramAt;
    } else {
        QVERIFY2(blob.startsWith("BST1"), "the blob starts with BST1");
        QCOMPARE(le32(blob, 4), 27u);
        QCOMPARE(blob.mid(kBsnesProfileAt, 16), QByteArray(emulator.profile).leftJustified(16, '\0'));
        QCOMPARE(blob.size(), qsizetype(bsnesBlobSize(emulator.profile) + emulator.cartridgeRam));
        wramAt = blobAt + kBsnesWramBase + emulator.cartridgeRam;
    }
    QCOMPARE(file.mid(wramAt, test_rom::kWramSize), baseline);
    for (int i = 0; i < test_rom::kPatternLength; ++i) {
        const qsizetype at = wramAt + test_rom::kPatternWramOffset + i;
        QCOMPARE(uchar(file.at(at)), test_rom::patternByte(i));
        file[at] = char(~file.at(at));
    }
    // RetroArch loads a decompressed RZIP state as a plain RASTATE file.
    const QString edited = dir_.filePath("patched.state");
    QVERIFY(writeAll(edited, gzip_ ? gzip(file) : file));
    const QByteArray wram = wramOf(edited);
    QVERIFY2(!wram.isEmpty(), qPrintable(error_));
    for (qsizetype at = 0; at < wram.size(); ++at) {
        const bool inSpan = at >= test_rom::kPatternWramOffset
                            && at < test_rom::kPatternWramOffset + test_rom::kPatternLength;
        const char expected = inSpan ? char(~baseline.at(at)) : baseline.at(at);
        QVERIFY2(wram.at(at) == expected, qPrintable(QStringLiteral("WRAM byte $%1").arg(at, 4, 16)));
    }
    qInfo("%s: state %lld bytes, blob %lld bytes at %lld, WRAM at %lld of the %s; %lld ms", emulator.name,
          qint64(readAll(state).size()), qint64(blob.size()), qint64(blobAt), qint64(wramAt),
          emulator.container == Container::RetroArchRzip || gzip_ ? "decompressed file" : "file",
          qint64(timer.elapsed()));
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

    const savestate::ReadResult read = savestate::readFields(state);
    QVERIFY2(read.ok(), qPrintable("the library cannot read this emulator's state: " + read.error));
    for (size_t i = 0; i < kFields.size(); ++i) {
        QVERIFY2(read.values[i] == patternValue(kFields[i]),
                 qPrintable(QStringLiteral("%1: the library read %2 where the ROM wrote %3; does it know this format?")
                                .arg(kFields[i].name)
                                .arg(read.values[i], 0, 16)
                                .arg(patternValue(kFields[i]), 0, 16)));
    }

    const FieldValues edited = flippedValues(read.values);
    const QString saveError = savestate::writeFields(state, edited);
    QVERIFY2(saveError.isEmpty(), qPrintable(saveError));
    const savestate::ReadResult reread = savestate::readFields(state);
    QVERIFY2(reread.ok(), qPrintable(reread.error));
    QVERIFY(reread.values == edited);

    const QByteArray wram = wramOf(state);
    QVERIFY2(!wram.isEmpty(), qPrintable(error_));
    const QString wrong = firstWrongByte(wram, baseline, edited);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    qInfo("%s: %lld ms", emulator.name, qint64(timer.elapsed()));
}

QTEST_GUILESS_MAIN(TestEmulatorRoundTrip)
#include "test_emulator_round_trip.moc"
