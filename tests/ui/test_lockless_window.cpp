// Load and save through the window on a file system that cannot lock, as an
// NFS mount without its lock service: the lock calls fail (through the
// preloaded fault shim) and the editor goes on without them.

#include "fields/field_map.h"
#include "tests/support/fault_injection.h"
#include "tests/support/save_state_fixture.h"
#include "tests/support/window_test.h"

#include <QLineEdit>
#include <QtTest>

class TestLocklessWindow final : public WindowTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { closeWindow(); }

    void loadsAndSavesWithoutLocks_data();
    void loadsAndSavesWithoutLocks();
};

void TestLocklessWindow::init()
{
    // Stops the row here with the reason when the shim is not active; otherwise the lock calls
    // could succeed and the row would show nothing about a missing lock service.
    const QString why = faults::whyNoShim();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    openWindow();
}

void TestLocklessWindow::loadsAndSavesWithoutLocks_data()
{
    QTest::addColumn<QString>("faults");
    QTest::newRow("flock fails, ENOLCK") << "flock@*=ENOLCK";
    QTest::newRow("record lock fails, ENOLCK") << "ofdlock@*=ENOLCK";
    QTest::newRow("both fail, EOPNOTSUPP") << "flock@*=EOPNOTSUPP,ofdlock@*=EOPNOTSUPP";
}

void TestLocklessWindow::loadsAndSavesWithoutLocks()
{
    QFETCH(QString, faults);
    const QByteArray before = fixture::validSaveState(91);
    const QString path = writeImage(QStringLiteral("state.zs1"), before);
    // Declared outside the block because the count has to be read while scope is alive, yet is
    // checked after scope has ended.
    int injected = 0;
    {
        const faults::Scope scope(path, faults);
        load(path);
        // Loading must raise no message, so the single one compared after the block can only come
        // from the save.
        QVERIFY2(dialogs_->messages().isEmpty(), qPrintable(dialogs_->messages().join("; ")));
        element<QLineEdit>(QStringLiteral("txtMoney"))->setText(QStringLiteral("1234"));
        save();
        injected = scope.injected();
    }

    QCOMPARE(dialogs_->messages(), QStringList{QStringLiteral("Saved, Happy Gaming!")});
    // A lower bound, since the row that fails both kinds of lock may count more than one failure
    // per operation.
    QVERIFY2(injected >= 2, qPrintable(QStringLiteral("%1 lock calls failed, expected one for the load and one for the save").arg(injected)));
    // Builds the wanted file from the original bytes, changing only the Money fields: 1234 is
    // 0x04D2, so a two-byte field holds D2 04. A stray change to another byte fails the comparison
    // too.
    QByteArray expected = before;
    for (const fields::Field &field : fields::kFields) {
        if (field.owner == fields::Owner::Money)
            fixture::putLE(expected, fields::zsnesOffset(field), field.width, 1234);
    }
    const QString differ = fixture::firstDifference(fixture::readFile(path), expected);
    QVERIFY2(differ.isEmpty(), qPrintable(differ));
    QCOMPARE(faults::descriptorsOn(path), 0);
    const QString locked = faults::lockedAgainstOthers(path);
    QVERIFY2(locked.isEmpty(), qPrintable(locked));
}

int main(int argc, char *argv[])
{
    // Comes before QApplication is built; init() checks the outcome through whyNoShim().
    faults::preloadShim(argv);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestLocklessWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_lockless_window.moc"
