// The editor's library against ares' own Super Famicom core, v126 (Debian
// 12's) and v148, each built from its pinned source by the test command:
// ares saves a state of the test ROM, the library reads the pattern the ROM
// wrote where that version keeps WRAM and saves new values into every field,
// ares loads the edited state and saves again at once, and that state is the
// edited one byte for byte: ares took every byte the library wrote, and the
// library wrote nothing but the fields.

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

namespace {

struct Core {
    const char *archive;
    const char *driver;
    QByteArray version;  // the version string its states carry
    qint64 wramWithoutCartridgeRam;
};

const Core kAres126{ARES126_ARCHIVE, ARES126_DRIVER, "125", 651};
// From v127 on the header ends with a byte saying which video processor wrote the state.
const Core kAres148{ARES148_ARCHIVE, ARES148_DRIVER, "v146", 652};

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
    // The test command builds the cores from the pinned sources beside the
    // project; a clone without them skips this test, and only this one.
    for (const Core *core : {&kAres126, &kAres148}) {
        if (QString(core->archive).isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("no ares source archives in %1: put ares-126-<commit>.tar.gz and "
                                            "ares-148-<commit>.tar.gz and their lines of SHA256SUMS there, and configure "
                                            "again, to build ares' cores").arg(EMULATOR_SOURCES_DIR)));
        }
        QVERIFY2(QFileInfo::exists(core->driver),
                 qPrintable(QStringLiteral("%1 was not built; the tests ares126_core_build and ares148_core_build say why")
                                .arg(core->driver)));
    }
}

bool TestAresRoundTrip::drive(const Core &core, const QStringList &arguments)
{
    const QString home = dir_.filePath(QStringLiteral("home"));
    // mia, ares' game loader, keeps what it writes under the user's data folder.
    QProcessEnvironment environment = environmentWithoutDisplay();
    environment.insert(QStringLiteral("HOME"), home);
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    const QStringList all = QStringList{home} + arguments;
    const ProcessRun run = runProcess(QString::fromLatin1(core.driver), all, environment, 120000);
    if (run.exitCode != 0)
        error_ = QStringLiteral("%1 %2:\n%3").arg(QString::fromLatin1(core.driver), all.join(QLatin1Char(' ')), run.describe());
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
}

void TestAresRoundTrip::roundTrip()
{
    QFETCH(int, version);
    const Core *core = version == 126 ? &kAres126 : &kAres148;
    QFETCH(QString, rom);
    QFETCH(int, cartridgeRam);
    QFETCH(QStringList, options);
    // Beside the state, as a player keeps it; mia would write its battery save there.
    const QString game = dir_.filePath(rom);
    QFile::remove(game);
    QVERIFY2(QFile::copy(QStringLiteral(TEST_ROM_DIR "/") + rom, game), "cannot copy the test ROM");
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
    const QString differAgain = fixture::firstDifference(readAll(again), saved);
    QVERIFY2(differAgain.isEmpty(), qPrintable(QStringLiteral("ares' state after loading the edited one: ") + differAgain));
    QCOMPARE(file::readFields(again).values, values);
}

QTEST_GUILESS_MAIN(TestAresRoundTrip)
#include "test_ares_round_trip.moc"
