// The editor's library against Mesen2's own core, built from its pinned
// source by the test command: Mesen2 saves a state of the test ROM, the
// library reads the pattern the ROM wrote and saves new values into every
// field, Mesen2 loads the edited state and saves again, and that state holds
// exactly the new values, with every other field byte for byte as Mesen2
// wrote it before.

#include "fields/field_map.h"
#include "file/save_state_file.h"
#include "tests/emulators/round_trip.h"
#include "tests/support/format_fixture.h"
#include "tests/support/run_process.h"
#include "tests/support/save_state_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace round_trip;
using fields::FieldValues;

namespace {

const QByteArray kWorkRam = "memoryManager.workRam";

// Fields by key; Mesen2 writes them in one order, but a list may have any.
QMap<QByteArray, QByteArray> fieldsByKey(const QByteArray &fields)
{
    QMap<QByteArray, QByteArray> map;
    for (const fixture::Mesen2Field &f : fixture::mesen2FieldList(fields))
        map.insert(f.key, fields.mid(int(f.at), int(f.size)));
    return map;
}

// Why the fields Mesen2 saved after loading the edited state are not those it
// saved first with the new values in WRAM; empty where they are.
QString notAsBefore(const QByteArray &first, const QByteArray &again, const FieldValues &values)
{
    const QMap<QByteArray, QByteArray> before = fieldsByKey(first);
    const QMap<QByteArray, QByteArray> after = fieldsByKey(again);
    if (before.keys() != after.keys()) {
        return QStringLiteral("the field list changed: %1 keys before, %2 after, not all the same")
            .arg(before.size()).arg(after.size());
    }
    QStringList differ;
    for (auto f = before.cbegin(); f != before.cend(); ++f) {
        QByteArray expected = f.value();
        if (f.key() == kWorkRam)
            fields::putFields(expected, values, 0);
        if (after.value(f.key()) != expected)
            differ << QString::fromLatin1(f.key()) + QStringLiteral(": ") + fixture::firstDifference(after.value(f.key()), expected);
    }
    return differ.join(QStringLiteral("; "));
}

} // namespace

class TestMesen2RoundTrip : public QObject {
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

void TestMesen2RoundTrip::initTestCase()
{
    QVERIFY2(dir_.isValid(), "no temporary folder");
    // The test command builds the core from the pinned source beside the
    // project; a clone without it skips this test, and only this one.
    if (QString(MESEN2_ARCHIVE).isEmpty()) {
        QSKIP(qPrintable(QStringLiteral("no Mesen2 source archive in %1: put mesen2-<commit>.tar.gz and its line of "
                                        "SHA256SUMS there, and configure again, to build Mesen2's core")
                             .arg(EMULATOR_SOURCES_DIR)));
    }
    QVERIFY2(QFileInfo::exists(MESEN2_CORE), MESEN2_CORE " was not built; the test mesen2_core_build says why");
}

bool TestMesen2RoundTrip::drive(const QStringList &arguments)
{
    const QStringList all = QStringList{QStringLiteral(MESEN2_CORE), dir_.filePath(QStringLiteral("home"))} + arguments;
    const ProcessRun run = runProcess(QStringLiteral(MESEN2_DRIVER), all, environmentWithoutDisplay(), 180000);
    if (run.exitCode != 0)
        error_ = QStringLiteral("mesen2_driver %1:\n%2").arg(all.join(QLatin1Char(' ')), run.describe());
    return run.exitCode == 0;
}

void TestMesen2RoundTrip::roundTrip_data()
{
    QTest::addColumn<bool>("stored");
    QTest::newRow("packed, as Mesen2 writes it") << false;
    QTest::newRow("stored: its fields unpacked by the test") << true;
}

void TestMesen2RoundTrip::roundTrip()
{
    QFETCH(bool, stored);
    const QString rom = QStringLiteral(TEST_ROM_DIR "/test_rom.sfc");
    const QString made = dir_.filePath(QStringLiteral("made.mss"));
    const QString edited = dir_.filePath(QStringLiteral("edited.mss"));
    const QString again = dir_.filePath(QStringLiteral("again.mss"));
    for (const QString &path : {made, edited, again})
        QFile::remove(path);

    QVERIFY2(drive({QStringLiteral("make"), rom, made}), qPrintable(error_));
    const QByteArray first = readAll(made);
    const QByteArray firstFields = fixture::mesen2FieldsOf(first);
    QVERIFY2(!firstFields.isEmpty(), "Mesen2's state does not unpack");
    QVERIFY2(first[int(fixture::mesen2FlagAt(first))] == 1, "Mesen2 stored its fields unpacked");
    const qint64 fieldsAt = fixture::mesen2FlagAt(first) + 1;
    QByteArray file = first;
    if (stored)
        file = first.left(int(fieldsAt - 1)) + '\0' + firstFields;
    fixture::writeFile(dir_.path(), QStringLiteral("edited.mss"), file);

    const file::ReadResult read = file::readFields(edited);
    const QString wrong = notThePattern(read, QStringLiteral("Mesen2"));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    const FieldValues values = flippedValues(read.values);
    const QString error = file::writeFields(edited, values);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QByteArray saved = readAll(edited);
    QVERIFY2(saved.left(int(fieldsAt)) == file.left(int(fieldsAt)), "the library changed the state's header");
    const QString editedWrong = notAsBefore(firstFields, fixture::mesen2FieldsOf(saved), values);
    QVERIFY2(editedWrong.isEmpty(), qPrintable(QStringLiteral("the library's save: ") + editedWrong));

    QVERIFY2(drive({QStringLiteral("resave"), rom, edited, again}), qPrintable(error_));
    const file::ReadResult reread = file::readFields(again);
    QVERIFY2(reread.ok(), qPrintable(reread.error));
    QVERIFY2(reread.values == values, "Mesen2 did not take the edited values (did it load the edited state?)");
    const QString differ = notAsBefore(firstFields, fixture::mesen2FieldsOf(readAll(again)), values);
    QVERIFY2(differ.isEmpty(), qPrintable(QStringLiteral("Mesen2's state after loading the edited one: ") + differ));
}

QTEST_GUILESS_MAIN(TestMesen2RoundTrip)
#include "test_mesen2_round_trip.moc"
