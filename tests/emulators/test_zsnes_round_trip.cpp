// The editor's library against ZSNES itself: ZSNES saves a state of the test
// ROM, the library reads the pattern the ROM wrote and saves new values into
// every field, ZSNES loads the edited state with F4 and saves it again to
// slot 1, and that file holds exactly the new values.
//
// The driver (zsnes/zsnes_driver.sh) runs the ZSNES that zsnes/build_zsnes.sh
// built from the pinned source archive:
//   DRIVER make ROM OUT_STATE           ZSNES's own state of the ROM
//   DRIVER reload ROM STATE OUT_STATE   STATE loaded with F4, saved to slot 1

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

using fields::FieldValues;
using fields::kFields;

using namespace round_trip;

namespace {

// ZSNES 1.51's V143 state of a cartridge without special chips: the header,
// the processor and video state, work RAM from 3091 on; 274,267 bytes in all,
// and as many more as the cartridge has RAM.
const QByteArray kHeader("ZSNES Save State File V143\x1a\x8f", 28);
constexpr qsizetype kWramAt = 3091;
constexpr qsizetype kStateSize = 274267;

QString byteAt(qsizetype at, const QByteArray &bytes)
{
    return QStringLiteral("%1").arg(uint(uchar(bytes.at(at))), 2, 16, QLatin1Char('0'));
}

} // namespace

class TestZsnesRoundTrip final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void editedStateLoadsInZsnes_data();
    void editedStateLoadsInZsnes();

private:
    bool drive(const QStringList &arguments);

    QTemporaryDir dir_;
    QString error_;
};

void TestZsnesRoundTrip::initTestCase()
{
    QVERIFY(dir_.isValid());
    if (!QDir(QStringLiteral(EMULATOR_SOURCES)).exists())
        QSKIP("no " EMULATOR_SOURCES ": put " ZSNES_ARCHIVE " and its SHA256SUMS there to test against ZSNES");
    QVERIFY2(QFile::exists(QStringLiteral(ZSNES_DIR "/zsnes")),
             "the zsnes_build test did not build " ZSNES_DIR "/zsnes; see build.log there");
    const auto &last = kFields.back();
    QCOMPARE(kFields.front().offset, test_rom::kPatternWramOffset);
    QCOMPARE(test_rom::kPatternLength, last.offset + last.width - kFields.front().offset);
}

bool TestZsnesRoundTrip::drive(const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", dir_.path());
    const QStringList all = QStringList{QStringLiteral(ZSNES_DRIVER), "--zsnes", QStringLiteral(ZSNES_DIR)} + arguments;
    const ProcessRun run = runProcess("bash", all, environment, 300000);
    if (run.exitCode != 0)
        error_ = all.join(' ') + ":\n" + run.describe();
    return run.exitCode == 0;
}

void TestZsnesRoundTrip::editedStateLoadsInZsnes_data()
{
    QTest::addColumn<QString>("rom");
    QTest::addColumn<int>("cartridgeRam");  // bytes the ROM's header asks for
    QTest::newRow("no cartridge RAM") << "test_rom.sfc" << 0;
    QTest::newRow("8 KiB of cartridge RAM") << "test_rom_sram.sfc" << 8192;
}

void TestZsnesRoundTrip::editedStateLoadsInZsnes()
{
    QFETCH(QString, rom);
    QFETCH(int, cartridgeRam);
    QElapsedTimer timer;
    timer.start();
    error_.clear();
    rom = QDir(TEST_ROM_DIR).filePath(rom);
    const QString state = dir_.filePath("made.zst");
    QFile::remove(state);
    QVERIFY2(drive({"make", rom, state}), qPrintable(error_));

    const QByteArray made = readAll(state);
    QCOMPARE(made.size(), kStateSize + cartridgeRam);
    QCOMPARE(made.left(kHeader.size()), kHeader);
    // The pattern lies where WRAM from 3091 on puts it, and nowhere else.
    const qsizetype fieldsAt = kWramAt + test_rom::kPatternWramOffset;
    QCOMPARE(made.indexOf(patternBytes()), fieldsAt);
    QCOMPARE(made.indexOf(patternBytes(), fieldsAt + 1), qsizetype(-1));
    QVERIFY2(otherKindOf(made).isEmpty(), qPrintable(otherKindOf(made)));

    const file::ReadResult read = file::readFields(state);
    const QString notPattern = notThePattern(read, QStringLiteral("ZSNES"));
    QVERIFY2(notPattern.isEmpty(), qPrintable(notPattern));

    const FieldValues values = flippedValues(read.values);
    const QString saveError = file::writeFields(state, values);
    QVERIFY2(saveError.isEmpty(), qPrintable(saveError));
    const QByteArray edited = readAll(state);
    QCOMPARE(edited.size(), made.size());
    for (qsizetype at = 0; at < made.size(); ++at) {
        const bool field = inField(at - kWramAt);
        QVERIFY2((edited.at(at) != made.at(at)) == field,
                 qPrintable(QStringLiteral("the save %1 byte %2 (%3 -> %4)")
                                .arg(field ? "kept" : "changed")
                                .arg(at)
                                .arg(byteAt(at, made), byteAt(at, edited))));
    }

    const QString resaved = dir_.filePath("resaved.zs1");
    QFile::remove(resaved);
    QVERIFY2(drive({"reload", rom, state, resaved}), qPrintable(error_));
    const QByteArray again = readAll(resaved);
    QCOMPARE(again.size(), edited.size());
    QCOMPARE(again.left(kHeader.size()), kHeader);
    // Once the pattern is written the ROM spins with interrupts off and never
    // writes WRAM again, so the frames ZSNES runs between the load and the save
    // leave all of it as loaded: the new values in the fields, every other byte
    // as it was. The rest of the file holds timers and the like.
    for (qsizetype at = kWramAt; at < kWramAt + test_rom::kWramSize; ++at) {
        QVERIFY2(again.at(at) == edited.at(at),
                 qPrintable(QStringLiteral("WRAM byte $%1 is %2 after the load, the edited state holds %3%4")
                                .arg(at - kWramAt, 4, 16, QLatin1Char('0'))
                                .arg(byteAt(at, again), byteAt(at, edited))
                                .arg(inField(at - kWramAt) ? QStringLiteral(" (a field: did F4 load it?)")
                                                           : QString())));
    }
    const file::ReadResult reread = file::readFields(resaved);
    QVERIFY2(reread.ok(), qPrintable(reread.error));
    QVERIFY(reread.values == values);

    qsizetype changedElsewhere = 0;
    for (qsizetype at = 0; at < again.size(); ++at)
        changedElsewhere += again.at(at) != edited.at(at);
    qInfo("%s: state %lld bytes, WRAM at %lld, fields at %lld..%lld; the state saved after the load differs "
          "from the edited one in %lld bytes, none in WRAM; %lld ms",
          qPrintable(QFileInfo(rom).fileName()), qint64(made.size()), qint64(kWramAt), qint64(fieldsAt),
          qint64(fieldsAt + test_rom::kPatternLength - 1), qint64(changedElsewhere), qint64(timer.elapsed()));
}

QTEST_GUILESS_MAIN(TestZsnesRoundTrip)
#include "test_zsnes_round_trip.moc"
