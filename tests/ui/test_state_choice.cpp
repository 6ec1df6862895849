// A file of several states (standalone bsnes's archive) in the window: File >
// Load and a drop ask which state to open, with their names and times, most
// recent first; the state chosen fills the boxes, the title names it, and
// Save writes it alone. Cancel leaves the window as it was; an archive of
// one state opens without asking.

#include "fields/field_codec.h"
#include "fields/field_map.h"
#include "tests/support/format_fixture.h"
#include "tests/support/save_state_fixture.h"
#include "tests/support/window_test.h"

#include <QLineEdit>
#include <QtTest>

namespace {

QByteArray packedState(const QByteArray &wram) { return fixture::bsnesPacked(fixture::bsnesStandaloneState(wram)); }

QByteArray wramWithMoney(quint32 seed, quint32 money)
{
    QByteArray wram = fixture::validWram(seed);
    const fields::Field &f = fields::fieldOf(fields::Owner::Money, 0);
    fixture::putLE(wram, f.offset, f.width, money);
    return wram;
}

const QList<fixture::ZipEntry> kThree{
    {"Quick/Slot 1.bst", packedState(wramWithMoney(51, 111)), fixture::dosStamp(1)},
    {"Quick/Slot 2.bst", packedState(wramWithMoney(52, 222)), fixture::dosStamp(2)},
    {"Quick/Undo.bst", packedState(wramWithMoney(53, 333)), fixture::dosStamp(3)},
};

} // namespace

class TestStateChoice final : public WindowTest {
    Q_OBJECT

private slots:
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    void asksWhichStateAndSavesItAlone_data();
    void asksWhichStateAndSavesItAlone();
    void cancelLeavesTheWindowAsItWas();
    void oneStateOpensWithoutAsking();

private:
    QLineEdit *money() const { return element<QLineEdit>(QStringLiteral("txtMoney")); }
};

void TestStateChoice::asksWhichStateAndSavesItAlone_data()
{
    QTest::addColumn<bool>("dropped");
    QTest::newRow("File > Load") << false;
    QTest::newRow("dropped on the window") << true;
}

void TestStateChoice::asksWhichStateAndSavesItAlone()
{
    QFETCH(bool, dropped);
    const QString path = writeImage(QStringLiteral("Game.bsz"), fixture::bsnesArchive(kThree));
    dialogs_->stateChoices.append(1);
    if (dropped)
        QVERIFY(drop(QString(), {QUrl::fromLocalFile(path)}));
    else
        load(path);

    QCOMPARE(dialogs_->shown.last().kind, ScriptedDialogs::Shown::Kind::StateChoice);
    QCOMPARE(dialogs_->shown.last().text, QStringLiteral("Game.bsz"));
    QStringList rows;
    for (const DialogSeam::StateRow &row : dialogs_->shown.last().states)
        rows << row.name + QStringLiteral(" | ") + row.saved;
    QCOMPARE(rows, QStringList({"Undo | 2026-08-12 18:32:06", "Quick slot 2 | 2026-08-12 18:32:04",
                                "Quick slot 1 | 2026-08-12 18:32:02"}));
    QVERIFY2(dialogs_->messages().isEmpty(), qPrintable(dialogs_->messages().join(QLatin1Char('\n'))));
    QCOMPARE(money()->text(), QStringLiteral("222"));
    QCOMPARE(window_->windowTitle(), QStringLiteral("Thalorim - Quick slot 2"));
    QCOMPARE(window_->state().StateName, QStringLiteral("Quick slot 2"));

    money()->setText(QStringLiteral("4321"));
    save();
    QCOMPARE(dialogs_->messages(), QStringList{QStringLiteral("Saved, Happy Gaming!")});
    QList<fixture::ZipEntry> expected = kThree;
    expected[1].data = packedState(wramWithMoney(52, 4321));
    const QString differ = fixture::firstDifference(fixture::readFile(path), fixture::bsnesArchive(expected));
    QVERIFY2(differ.isEmpty(), qPrintable(differ));
}

// Asked which state while another file is open with a typed value, the user
// cancels: the boxes, the title and the file a save writes stay as they were.
void TestStateChoice::cancelLeavesTheWindowAsItWas()
{
    const QByteArray plain = fixture::validSaveState(54);
    const QString first = writeImage(QStringLiteral("slot.zs1"), plain);
    load(first);
    money()->setText(QStringLiteral("777"));
    const QStringList before = snapshot(window_.get());
    const QString title = window_->windowTitle();
    const QString archive = writeImage(QStringLiteral("Game.bsz"), fixture::bsnesArchive(kThree));

    dialogs_->stateChoices.append(std::nullopt);
    load(archive);
    QCOMPARE(snapshot(window_.get()), before);
    QCOMPARE(window_->windowTitle(), title);
    QCOMPARE(window_->state().SaveStatePath, first);
    QVERIFY2(dialogs_->messages().isEmpty(), qPrintable(dialogs_->messages().join(QLatin1Char('\n'))));

    save();
    QByteArray expected = plain;
    fixture::putLE(expected, fields::kZsnesWramOffset + fields::fieldOf(fields::Owner::Money, 0).offset, 4, 777);
    QVERIFY2(fixture::readFile(first) == expected, "the save did not go to the file open before");
    QVERIFY2(fixture::readFile(archive) == fixture::bsnesArchive(kThree), "the archive cancelled was written");
}

void TestStateChoice::oneStateOpensWithoutAsking()
{
    load(writeImage(QStringLiteral("Game.bsz"), fixture::bsnesArchive({kThree[0]})));
    QCOMPARE(money()->text(), QStringLiteral("111"));
    QCOMPARE(window_->windowTitle(), QStringLiteral("Thalorim - Quick slot 1"));

    // A file of one state of its own: the title names none.
    load(writeImage(QStringLiteral("slot.zs1"), fixture::validSaveState(55)));
    QCOMPARE(window_->windowTitle(), QStringLiteral("Thalorim"));
    QVERIFY2(dialogs_->messages().isEmpty(), qPrintable(dialogs_->messages().join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestStateChoice)
#include "test_state_choice.moc"
