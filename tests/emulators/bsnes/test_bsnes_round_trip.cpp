// The editor's library against standalone bsnes itself, built from its
// pinned source by the test command and driven on an X server of its own:
// bsnes saves three quick slots of the test ROM and, quitting, Undo; the
// library reads the ROM's pattern in every state and packs each again
// unchanged as bsnes packed it, byte for byte; it saves new values into Undo,
// with every other entry of the archive as it was; bsnes starts the game
// again, loads that Undo, and saves it once more as it quits: the state it
// saved holds the new values, and the quick slots are still bsnes's own.

#include "fields/field_codec.h"
#include "fields/field_map.h"
#include "file/save_state_file.h"
#include "tests/emulators/round_trip.h"
#include "tests/support/format_fixture.h"
#include "tests/support/run_process.h"
#include "tests/support/save_state_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace round_trip;
using fields::FieldValues;

namespace {

const QByteArray kUndo = "Quick/Undo.bst";

// bsnes's names of the states the driver has it save, in the order it saves them.
const QList<QByteArray> kMade{"Quick/Slot 1.bst", "Quick/Slot 2.bst", "Quick/Slot 3.bst", kUndo};

QList<QByteArray> namesOf(const QList<fixture::ZipEntry> &entries)
{
    QList<QByteArray> names;
    for (const fixture::ZipEntry &e : entries)
        names << e.name;
    return names;
}

const fixture::ZipEntry &entryNamed(const QList<fixture::ZipEntry> &entries, const QByteArray &name)
{
    static const fixture::ZipEntry none;
    const auto found = std::find_if(entries.begin(), entries.end(), [&name](const fixture::ZipEntry &e) { return e.name == name; });
    return found == entries.end() ? none : *found;
}

std::optional<file::StoredState> stateAt(const QString &archive, const QString &path)
{
    for (const file::StoredState &state : file::readFields(archive).choices) {
        if (state.path == path)
            return state;
    }
    return std::nullopt;
}

} // namespace

class TestBsnesRoundTrip : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();

private:
    [[nodiscard]] bool drive(const QStringList &arguments);

    QTemporaryDir dir_;
    QString error_;
};

void TestBsnesRoundTrip::initTestCase()
{
    QVERIFY2(dir_.isValid(), "no temporary folder");
    // The test command builds bsnes from the pinned source beside the
    // project; a clone without it skips this test, and only this one.
    if (QString(BSNES_ARCHIVE).isEmpty()) {
        QSKIP(qPrintable(QStringLiteral("no bsnes source archive in %1: put bsnes-<commit>.tar.gz and its line of "
                                        "SHA256SUMS there, and configure again, to build standalone bsnes")
                             .arg(EMULATOR_SOURCES_DIR)));
    }
    QVERIFY2(QFileInfo::exists(BSNES_PROGRAM), BSNES_PROGRAM " was not built; the test bsnes_standalone_build says why");
}

bool TestBsnesRoundTrip::drive(const QStringList &arguments)
{
    const QStringList all = QStringList{QStringLiteral("--bsnes"), QStringLiteral(BSNES_PROGRAM)} + arguments;
    const ProcessRun run = runProcess(QStringLiteral(BSNES_DRIVER), all, environmentWithoutDisplay(), 240000);
    if (run.exitCode != 0)
        error_ = QStringLiteral("bsnes_driver %1:\n%2").arg(all.join(QLatin1Char(' ')), run.describe());
    return run.exitCode == 0;
}

void TestBsnesRoundTrip::roundTrip_data()
{
    QTest::addColumn<QString>("rom");
    QTest::newRow("test ROM") << QStringLiteral("test_rom.sfc");
    QTest::newRow("test ROM with 8 KiB of cartridge RAM") << QStringLiteral("test_rom_sram.sfc");
}

void TestBsnesRoundTrip::roundTrip()
{
    QFETCH(QString, rom);
    const QString romPath = QStringLiteral(TEST_ROM_DIR "/") + rom;
    const QString made = dir_.filePath(rom + QStringLiteral(".made.bsz"));
    const QString edited = dir_.filePath(rom + QStringLiteral(".edited.bsz"));
    const QString again = dir_.filePath(rom + QStringLiteral(".again.bsz"));

    QVERIFY2(drive({QStringLiteral("make"), romPath, made}), qPrintable(error_));
    const QByteArray first = readAll(made);
    QList<QByteArray> firstRecords;
    const QList<fixture::ZipEntry> firstEntries = fixture::zipEntries(first, &firstRecords);
    QCOMPARE(namesOf(firstEntries), kMade);
    QCOMPARE(otherKindOf(first), QString());

    const file::ReadResult unchosen = file::readFields(made);
    QStringList names;
    for (const file::StoredState &state : unchosen.choices) {
        names << state.name;
        QVERIFY2(state.saved.isValid(), qPrintable(state.name + QStringLiteral(" has no time")));
    }
    QCOMPARE(names, QStringList({"Undo", "Quick slot 3", "Quick slot 2", "Quick slot 1"}));
    for (const file::StoredState &state : unchosen.choices) {
        const file::ReadResult read = file::readFields(made, state);
        const QString wrong = notThePattern(read, QStringLiteral("bsnes (") + state.name + QLatin1Char(')'));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        // Packed again unchanged, every state is the bytes bsnes wrote.
        const QString copy = fixture::writeFile(dir_.path(), QStringLiteral("copy.bsz"), first);
        const QString error = file::writeFields(copy, read.values, state);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(readAll(copy) == first, qPrintable(state.name + QStringLiteral(" packed again is not as bsnes packed it: ")
                                                    + fixture::firstDifference(readAll(copy), first)));
    }

    fixture::writeFile(dir_.path(), QFileInfo(edited).fileName(), first);
    const std::optional<file::StoredState> undo = stateAt(edited, QString::fromLatin1(kUndo));
    QVERIFY2(undo, "no Undo to choose");
    const FieldValues values = flippedValues(file::readFields(edited, undo).values);
    const QString error = file::writeFields(edited, values, undo);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QList<QByteArray> editedRecords;
    const QList<fixture::ZipEntry> editedEntries = fixture::zipEntries(readAll(edited), &editedRecords);
    QCOMPARE(namesOf(editedEntries), kMade);
    for (int i = 0; i < kMade.size() - 1; ++i) {
        QVERIFY2(editedRecords[i] == firstRecords[i],
                 qPrintable(QStringLiteral("the library changed %1's records or data").arg(QLatin1String(kMade[i]))));
    }
    QByteArray expected = fixture::bsnesUnpacked(entryNamed(firstEntries, kUndo).data);
    const qint64 wram = qint64(expected.size()) - fixture::kBsnesStateSize + 644;
    fields::putFields(expected, values, wram);
    const QString unpacked = fixture::firstDifference(fixture::bsnesUnpacked(entryNamed(editedEntries, kUndo).data), expected);
    QVERIFY2(unpacked.isEmpty(), qPrintable(QStringLiteral("Undo unpacked, as the library saved it: ") + unpacked));

    QVERIFY2(drive({QStringLiteral("reload"), romPath, edited, again}), qPrintable(error_));
    const QList<fixture::ZipEntry> againEntries = fixture::zipEntries(readAll(again));
    QCOMPARE(namesOf(againEntries), (QList<QByteArray>{kMade[0], kMade[1], kMade[2], "Quick/Redo.bst", kUndo}));
    for (int i = 0; i < kMade.size() - 1; ++i) {
        const fixture::ZipEntry &now = againEntries[i];
        QVERIFY2(now.data == firstEntries[i].data && now.stamp == firstEntries[i].stamp,
                 qPrintable(QStringLiteral("%1 is no longer as bsnes first wrote it").arg(QLatin1String(kMade[i]))));
    }
    const file::ReadResult reread = file::readFields(again, stateAt(again, QString::fromLatin1(kUndo)));
    QVERIFY2(reread.ok(), qPrintable(reread.error));
    QVERIFY2(reread.values == values, "the Undo bsnes saved does not hold the edited values (did it load the edited Undo?)");
}

QTEST_GUILESS_MAIN(TestBsnesRoundTrip)
#include "test_bsnes_round_trip.moc"
