// The editor's library against standalone Snes9x 1.63's Linux program: it
// saves a state of the test ROM with Shift+F1, the library reads the pattern
// the ROM wrote and saves new values into every field, the program loads the
// edited state and saves again, and that state holds exactly the new values.
// While a movie records, the state holds the movie's blocks after its
// screenshot, and the edited state is loaded while that movie plays.
//
// The driver (snes9x_driver.sh) runs the program build_snes9x.sh built from
// the pinned source archive:
//   DRIVER make ROM OUT_STATE           the program's own state of the ROM
//   DRIVER reload ROM STATE OUT_STATE   STATE loaded, saved again
// with --movie FILE, make records a movie and reload plays it.

#include "fields/field_map.h"
#include "file/save_state_file.h"
#include "rom/pattern.h"
#include "tests/emulators/round_trip.h"
#include "tests/support/format_fixture.h"
#include "tests/support/run_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using fields::FieldValues;

using namespace round_trip;

namespace {

// What gzopen writes: no name, no time, XFL 0 for zlib's default level, OS 3 (Unix).
const QByteArray kHeader("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);

struct Block {
    QByteArray name;
    qsizetype at = 0;  // of its data
    qsizetype size = 0;
};

// A snapshot's blocks after "#!s9xsnp:0012\n": a 3-letter name, ":", six
// digits of length (or "------" and four big-endian bytes), ":" and the data.
// Empty where they do not fill the snapshot exactly.
QList<Block> blocksOf(const QByteArray &snapshot)
{
    QList<Block> blocks;
    for (qsizetype at = 14; at < snapshot.size();) {
        if (snapshot.size() - at < 11)
            return {};
        const QByteArray header = snapshot.mid(at, 11);
        qsizetype size = 0;
        if (header.mid(4, 2) == "--") {
            for (int i = 6; i < 10; ++i)
                size = size << 8 | uchar(header[i]);
        } else {
            bool number = false;
            size = header.mid(4, 6).toLongLong(&number);
            if (!number)
                return {};
        }
        blocks.append({header.left(3), at + 11, size});
        at += 11 + size;
        if (at > snapshot.size())
            return {};
    }
    return blocks;
}

QString listed(const QList<Block> &blocks)
{
    QStringList names;
    for (const Block &b : blocks)
        names << QStringLiteral("%1 %2").arg(QString::fromLatin1(b.name)).arg(b.size);
    return names.join(QStringLiteral(", "));
}

const Block *named(const QList<Block> &blocks, const char *name)
{
    const auto found = std::find_if(blocks.begin(), blocks.end(), [name](const Block &b) { return b.name == name; });
    return found == blocks.end() ? nullptr : &*found;
}

} // namespace

class TestSnes9xStandaloneRoundTrip final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void editedStateLoadsInSnes9x_data();
    void editedStateLoadsInSnes9x();

private:
    bool drive(const QStringList &arguments);

    QTemporaryDir dir_;
    QString error_;
};

void TestSnes9xStandaloneRoundTrip::initTestCase()
{
    QVERIFY(dir_.isValid());
    if (!QDir(QStringLiteral(EMULATOR_SOURCES)).exists())
        QSKIP("no " EMULATOR_SOURCES ": put snes9x-1.63-921f9f7b8366.tar.gz and its SHA256SUMS there to test against standalone Snes9x");
    QVERIFY2(QFile::exists(QStringLiteral(SNES9X_ARCHIVE)), "no " SNES9X_ARCHIVE);
    QVERIFY2(QFile::exists(QStringLiteral(SNES9X_PROGRAM)),
             "the snes9x_standalone_build test did not build " SNES9X_PROGRAM "; see build.log beside it");
}

bool TestSnes9xStandaloneRoundTrip::drive(const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", dir_.path());
    const QStringList all = QStringList{QStringLiteral(SNES9X_DRIVER), "--snes9x", QStringLiteral(SNES9X_PROGRAM)} + arguments;
    const ProcessRun run = runProcess("bash", all, environment, 300000);
    if (run.exitCode != 0)
        error_ = all.join(' ') + ":\n" + run.describe();
    return run.exitCode == 0;
}

void TestSnes9xStandaloneRoundTrip::editedStateLoadsInSnes9x_data()
{
    QTest::addColumn<QString>("rom");
    QTest::addColumn<bool>("movie");
    QTest::newRow("no cartridge RAM") << "test_rom.sfc" << false;
    QTest::newRow("8 KiB of cartridge RAM") << "test_rom_sram.sfc" << false;
    QTest::newRow("recording a movie") << "test_rom.sfc" << true;
}

void TestSnes9xStandaloneRoundTrip::editedStateLoadsInSnes9x()
{
    QFETCH(QString, rom);
    QFETCH(bool, movie);
    QElapsedTimer timer;
    timer.start();
    error_.clear();
    rom = QDir(TEST_ROM_DIR).filePath(rom);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
    const QString state = dir_.filePath(tag + ".000");
    QStringList options;
    if (movie)
        options << "--movie" << dir_.filePath(tag + ".smv");
    QVERIFY2(drive(options + QStringList{"make", rom, state}), qPrintable(error_));

    const QByteArray made = readAll(state);
    QCOMPARE(made.left(kHeader.size()), kHeader);
    QVERIFY2(otherKindOf(made).isEmpty(), qPrintable(otherKindOf(made)));
    const QByteArray snapshot = fixture::unpackGzip(made);
    QVERIFY2(snapshot.startsWith("#!s9xsnp:0012\n"), "no Snes9x snapshot of version 12 in the gzip stream");
    const QList<Block> blocks = blocksOf(snapshot);
    // The same blocks with cartridge RAM or without: SRA is the whole buffer Snes9x keeps for it.
    QString expected = QStringLiteral("NAM 8, CPU 48, REG 16, PPU 2652, DMA 152, VRA 65536, RAM 131072, SRA 524288, "
                                      "FIL 32768, SND 66560, CTL 91, TIM 70, SHO 734213");
    if (movie) {
        const Block *input = named(blocks, "MID");
        QVERIFY2(input, qPrintable(QStringLiteral("no movie in the blocks: %1").arg(listed(blocks))));
        // The movie's identifier, frame and sample numbers, then 16 bytes a frame.
        QCOMPARE((input->size - 20) % 16, 0);
        expected += QStringLiteral(", MOV 4, MID %1").arg(input->size);
    }
    QCOMPARE(listed(blocks), expected);
    const qsizetype wramAt = named(blocks, "RAM")->at;
    const qsizetype fieldsAt = wramAt + test_rom::kPatternWramOffset;
    QCOMPARE(snapshot.indexOf(patternBytes()), fieldsAt);

    const file::ReadResult read = file::readFields(state);
    const QString notPattern = notThePattern(read, QStringLiteral("standalone Snes9x"));
    QVERIFY2(notPattern.isEmpty(), qPrintable(notPattern));

    // zlib at Snes9x's level packs as Snes9x does: the values read, saved, give back its very file.
    const QString sameError = file::writeFields(state, read.values);
    QVERIFY2(sameError.isEmpty(), qPrintable(sameError));
    QVERIFY2(readAll(state) == made, "saving the values read did not give back the file Snes9x wrote");

    const FieldValues values = flippedValues(read.values);
    const QString saveError = file::writeFields(state, values);
    QVERIFY2(saveError.isEmpty(), qPrintable(saveError));
    const QByteArray edited = readAll(state);
    QCOMPARE(edited.left(kHeader.size()), kHeader);
    const QByteArray editedSnapshot = fixture::unpackGzip(edited);
    QCOMPARE(editedSnapshot.size(), snapshot.size());
    for (qsizetype at = 0; at < snapshot.size(); ++at) {
        const bool field = at >= wramAt && inField(at - wramAt);
        QVERIFY2((editedSnapshot.at(at) != snapshot.at(at)) == field,
                 qPrintable(QStringLiteral("the save %1 byte %2 of the unpacked state").arg(field ? "kept" : "changed").arg(at)));
    }

    const QString resaved = dir_.filePath(tag + ".resaved.000");
    QVERIFY2(drive(options + QStringList{"reload", rom, state, resaved}), qPrintable(error_));
    const QByteArray again = readAll(resaved);
    QCOMPARE(again.left(kHeader.size()), kHeader);
    const QByteArray againSnapshot = fixture::unpackGzip(again);
    const QList<Block> againBlocks = blocksOf(againSnapshot);
    // Saved while the movie played on: the load took the edited state as the movie's.
    QCOMPARE(named(againBlocks, "MID") != nullptr, movie);
    const Block *againRam = named(againBlocks, "RAM");
    QVERIFY2(againRam && againRam->size == test_rom::kWramSize, qPrintable(listed(againBlocks)));
    // Once the pattern is written the ROM spins and never writes WRAM again:
    // all of it is as loaded, the new values in the fields.
    for (qsizetype at = 0; at < test_rom::kWramSize; ++at) {
        QVERIFY2(againSnapshot.at(againRam->at + at) == editedSnapshot.at(wramAt + at),
                 qPrintable(QStringLiteral("WRAM byte $%1 differs after the load%2")
                                .arg(at, 4, 16, QLatin1Char('0'))
                                .arg(inField(at) ? QStringLiteral(" (a field: did Snes9x load the edited state?)") : QString())));
    }
    const file::ReadResult reread = file::readFields(resaved);
    QVERIFY2(reread.ok(), qPrintable(reread.error));
    QVERIFY(reread.values == values);

    qsizetype changedElsewhere = 0;
    for (qsizetype at = 0; at < std::min(againSnapshot.size(), editedSnapshot.size()); ++at)
        changedElsewhere += againSnapshot.at(at) != editedSnapshot.at(at);
    qInfo("%s: state %lld bytes (%lld unpacked), WRAM at %lld, fields at %lld; edited %lld bytes; saved after the "
          "load: %lld bytes (%lld unpacked), differing from the edited state in %lld unpacked bytes, none in WRAM; %lld ms",
          qPrintable(QString::fromLatin1(QTest::currentDataTag())), qint64(made.size()), qint64(snapshot.size()),
          qint64(wramAt), qint64(fieldsAt), qint64(edited.size()), qint64(again.size()), qint64(againSnapshot.size()),
          qint64(changedElsewhere), qint64(timer.elapsed()));
}

QTEST_GUILESS_MAIN(TestSnes9xStandaloneRoundTrip)
#include "test_snes9x_standalone_round_trip.moc"
