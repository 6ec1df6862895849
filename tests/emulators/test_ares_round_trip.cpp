// The editor's library against ares' own Super Famicom core, v126 (Debian
// 12's) and v148, each built from its pinned source by the test command, and
// against Debian's ares program itself: ares saves a state of the test ROM,
// the library reads the pattern the ROM wrote where that version keeps WRAM
// and saves new values into every field, ares loads the edited state and
// saves again, and that state holds the edited WRAM. The cores save at once
// after the load, and their state is the edited one byte for byte: ares took
// every byte the library wrote, and the library wrote nothing but the fields.

#include "fields/field_codec.h"
#include "fields/field_map.h"
#include "file/save_state_file.h"
#include "rom/pattern.h"
#include "tests/emulators/round_trip.h"
#include "tests/support/run_process.h"
#include "tests/support/save_state_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace round_trip;
using fields::FieldValues;
using fields::kWramSize;

namespace {

struct Core {
    const char *archive;  // the pinned source archive it is built from; empty where it is missing
    QStringList driver;   // program and its first arguments
    QByteArray version;   // the version string its states carry
    qint64 wramWithoutCartridgeRam;
    // The cores save right after the load; the program runs a few frames
    // between its keys, which change its timing, but not WRAM.
    bool savesAsLoaded;
};

const Core kAres126{ARES126_ARCHIVE, {ARES126_DRIVER}, "125", 651, true};
// From v127 on the header ends with a byte saying which video processor wrote the state.
const Core kAres148{ARES148_ARCHIVE, {ARES148_DRIVER}, "v146", 652, true};
const Core kAresProgram{"", {"bash", ARES_PROGRAM_DRIVER}, "125", 651, false};

const Core &coreOf(int version)
{
    return version == 126 ? kAres126 : version == 148 ? kAres148 : kAresProgram;
}

} // namespace

class TestAresRoundTrip : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();

private:
    [[nodiscard]] bool drive(const Core &core, const QStringList &arguments);

    QTemporaryDir dir_;
    QString error_;
};

void TestAresRoundTrip::initTestCase()
{
    QVERIFY2(dir_.isValid(), "no temporary folder");
}

bool TestAresRoundTrip::drive(const Core &core, const QStringList &arguments)
{
    const QString home = dir_.filePath(QStringLiteral("home"));
    // mia, ares' game loader, makes a folder of its own in the user's data
    // folder, which ares takes from the password file unless this says otherwise.
    QProcessEnvironment environment = environmentWithoutDisplay();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    const QStringList all = core.driver.mid(1) + QStringList{home} + arguments;
    const ProcessRun run = runProcess(core.driver.first(), all, environment, 180000);
    if (run.exitCode != 0)
        error_ = QStringLiteral("%1 %2:\n%3").arg(core.driver.first(), all.join(QLatin1Char(' ')), run.describe());
    return run.exitCode == 0;
}

void TestAresRoundTrip::roundTrip_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("rom");
    QTest::addColumn<int>("cartridgeRam");
    QTest::addColumn<QStringList>("options");
    const QString plain = QStringLiteral("test_rom.sfc");
    const QString sram = QStringLiteral("test_rom_sram.sfc");
    const QStringList accurate{QStringLiteral("accurate")};
    const QStringList pal{QStringLiteral("pal")};

    QTest::newRow("v126") << 126 << plain << 0 << QStringList();
    QTest::newRow("v126, cartridge RAM") << 126 << sram << 8192 << QStringList();
    QTest::newRow("v126, PAL, cartridge RAM") << 126 << sram << 8192 << pal;
    QTest::newRow("v148") << 148 << plain << 0 << QStringList();
    QTest::newRow("v148, cartridge RAM") << 148 << sram << 8192 << QStringList();
    QTest::newRow("v148, accurate video processor") << 148 << plain << 0 << accurate;
    QTest::newRow("v148, accurate video processor, cartridge RAM") << 148 << sram << 8192 << accurate;
    QTest::newRow("v148, PAL") << 148 << plain << 0 << pal;
    QTest::newRow("Debian's ares program") << 0 << plain << 0 << QStringList();
    QTest::newRow("Debian's ares program, cartridge RAM") << 0 << sram << 8192 << QStringList();
}

void TestAresRoundTrip::roundTrip()
{
    QFETCH(int, version);
    const Core *core = &coreOf(version);
    // The test command builds the cores from the pinned sources beside the
    // project; a clone without them skips their rows, and only those.
    if (core != &kAresProgram && QString(core->archive).isEmpty()) {
        QSKIP(qPrintable(QStringLiteral("no ares source archive for v%1 in %2: put ares-%1-<commit>.tar.gz and its line of "
                                        "SHA256SUMS there, and configure again, to build ares' core").arg(version).arg(EMULATOR_SOURCES_DIR)));
    }
    if (core != &kAresProgram) {
        QVERIFY2(QFileInfo::exists(core->driver.first()),
                 qPrintable(QStringLiteral("%1 was not built; the test ares%2_core_build says why").arg(core->driver.first()).arg(version)));
    }
    QFETCH(QString, rom);
    QFETCH(int, cartridgeRam);
    QFETCH(QStringList, options);
    // Beside the state, as a player keeps it, and the pattern the program's driver waits for.
    const QString game = dir_.filePath(rom);
    for (const QString &name : {rom, QStringLiteral("pattern.bin")}) {
        QFile::remove(dir_.filePath(name));
        QVERIFY2(QFile::copy(QStringLiteral(TEST_ROM_DIR "/") + name, dir_.filePath(name)), "cannot copy the test ROM");
    }
    const QString made = dir_.filePath(QStringLiteral("made.bs1"));
    const QString edited = dir_.filePath(QStringLiteral("edited.bs1"));
    const QString again = dir_.filePath(QStringLiteral("again.bs1"));
    for (const QString &path : {made, edited, again})
        QFile::remove(path);

    QVERIFY2(drive(*core, QStringList{QStringLiteral("make"), game, made} + options), qPrintable(error_));
    const QByteArray first = readAll(made);
    QVERIFY2(first.startsWith(QByteArray("BST1\x01", 5) + core->version + '\0'),
             qPrintable(QStringLiteral("ares wrote another header: %1").arg(QString::fromLatin1(first.left(21).toHex()))));
    if (core == &kAres148)
        QCOMPARE(int(first[533]), options.contains(QStringLiteral("accurate")) ? 1 : 0);
    const qint64 wram = core->wramWithoutCartridgeRam + cartridgeRam;
    const QByteArray run = first.mid(int(wram + test_rom::kPatternWramOffset), test_rom::kPatternLength);
    QByteArray pattern;
    for (int i = 0; i < test_rom::kPatternLength; ++i)
        pattern += char(test_rom::patternByte(i));
    QVERIFY2(run == pattern, qPrintable(QStringLiteral("the pattern is not at byte %1 of ares' state").arg(wram + test_rom::kPatternWramOffset)));
    if (cartridgeRam > 0) {
        const QByteArray slot = first.mid(int(core->wramWithoutCartridgeRam - 98), 4);
        QVERIFY2(slot == QByteArray("\xa5\xa4\xa7\xa6", 4), "the cartridge RAM does not start where the ROM saved its slot");
    }
    const QString otherKind = otherKindOf(first);
    QVERIFY2(otherKind.isEmpty(), qPrintable(QStringLiteral("ares' state is taken for another kind of file: ") + otherKind));

    QVERIFY2(QFile::copy(made, edited), "cannot copy the state");
    const file::ReadResult read = file::readFields(edited);
    const QString wrong = notThePattern(read, QStringLiteral("ares"));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    const FieldValues values = flippedValues(read.values);
    const QString error = file::writeFields(edited, values);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QByteArray expected = first;
    fields::putFields(expected, values, wram);
    const QByteArray saved = readAll(edited);
    const QString differ = fixture::firstDifference(saved, expected);
    QVERIFY2(differ.isEmpty(), qPrintable(QStringLiteral("the library's save: ") + differ));

    QVERIFY2(drive(*core, QStringList{QStringLiteral("resave"), game, edited, again} + options), qPrintable(error_));
    const QByteArray last = readAll(again);
    const QString differAgain = core->savesAsLoaded
                                    ? fixture::firstDifference(last, saved)
                                    : fixture::firstDifference(last.mid(int(wram), kWramSize), saved.mid(int(wram), kWramSize));
    QVERIFY2(differAgain.isEmpty(), qPrintable(QStringLiteral("ares' state after loading the edited one: ") + differAgain));
    QCOMPARE(last.size(), saved.size());
    QCOMPARE(file::readFields(again).values, values);
}

QTEST_GUILESS_MAIN(TestAresRoundTrip)
#include "test_ares_round_trip.moc"
