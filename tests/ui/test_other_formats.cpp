// The window is the same for every format: a Snes9x, Snes9x 2005, bsnes,
// bsnes-mercury, RetroArch or Mesen2 save state, compressed or not, loads into the
// boxes and saves back through the window's own commands, with the file
// compared byte for byte, and a bad one or another kind of file is refused
// in the message frame of every load.

#include "fields/field_map.h"
#include "tests/support/format_fixture.h"
#include "tests/support/save_state_fixture.h"
#include "tests/support/window_test.h"

#include <QDir>
#include <QLineEdit>
#include <QtTest>

class TestOtherFormats final : public WindowTest {
    Q_OBJECT

private slots:
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    void editedAndSaved_data();
    void editedAndSaved();
    void damagedFileIsRefused();
    void otherKindOfFileIsRefused();

private:
    QLineEdit *box(const char *name) const { return element<QLineEdit>(QLatin1String(name)); }
};

void TestOtherFormats::editedAndSaved_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"retroarch rzip, snes9x", "retroarch rzip, bsnes", "snes9x gzip", "bsnes balanced, 8 KiB cartridge RAM",
                             "retroarch plain, snes9x",
                             "retroarch rzip, snes9x v14", "snes9x 2005", "bsnes v115.1, 8 KiB cartridge RAM", "ares 125 (v126)", "mesen2",
                             "mesen2 stored"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestOtherFormats::editedAndSaved()
{
    QFETCH(QString, kind);
    QByteArray wram = fixture::validWram(21);
    const fields::Field &money = fields::fieldOf(fields::Owner::Money, 0);
    const fields::Field &hp = fields::fieldOf(fields::Owner::HitPoints, 0);
    fixture::putLE(wram, money.offset, money.width, 4321);
    const QString path = writeImage(QStringLiteral("slot.state"), fixture::buildState(kind, wram).file);
    load(path);
    QCOMPARE(box("txtMoney")->text(), QStringLiteral("4321"));

    box("txtMoney")->setText(QStringLiteral("1,234,567"));
    box("txtHP(0)")->setText(QStringLiteral("300"));
    save();
    QCOMPARE(dialogs_->messages(), QStringList{QStringLiteral("Saved, Happy Gaming!")});

    fixture::putLE(wram, money.offset, money.width, 1234567);
    fixture::putLE(wram, hp.offset, hp.width, 300);
    const QString difference = fixture::firstDifference(fixture::readFile(path), fixture::buildState(kind, wram).file);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestOtherFormats::damagedFileIsRefused()
{
    QByteArray file = fixture::buildState(QStringLiteral("retroarch rzip, snes9x"), fixture::validWram(22)).file;
    file.chop(10);
    const QString path = writeImage(QStringLiteral("slot.state"), file);
    load(path);
    const QString problem = QStringLiteral("it is a RetroArch compressed (RZIP) file, but chunk 4 of 4 runs past the end "
                                           "of the file; the file is cut short");
    QCOMPARE(dialogs_->messages(),
             QStringList{QStringLiteral("Could not load \"%1\": %2.").arg(QDir::toNativeSeparators(path), problem)});
    QCOMPARE(fixture::readFile(path), file);
}

// A Zstandard archive named as ZSNES names its states is never written into.
void TestOtherFormats::otherKindOfFileIsRefused()
{
    const QByteArray file = QByteArray("\x28\xb5\x2f\xfd\x24\x10", 6) + fixture::randomBytes(fixture::kSaveStateSize, 23);
    const QString path = writeImage(QStringLiteral("x.zst"), file);
    load(path);
    QCOMPARE(dialogs_->messages(),
             QStringList{QStringLiteral("Could not load \"%1\": it is Zstandard compressed data (v0.8+), not a save state.")
                             .arg(QDir::toNativeSeparators(path))});
    QVERIFY2(box("txtMoney")->text().isEmpty(), "a refused file's bytes were shown");
    QCOMPARE(fixture::readFile(path), file);
}

QTEST_MAIN(TestOtherFormats)
#include "test_other_formats.moc"
